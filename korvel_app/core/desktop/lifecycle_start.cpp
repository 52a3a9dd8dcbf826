// The start procedure of the core lifecycle: the socket server ready, the launch, and the wait
// for the core to connect back, each cut short by a newer request that no longer wants a
// running core.

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "korvel_app/core/desktop/connection_waiter.h"
#include "korvel_app/core/desktop/lifecycle_impl.h"
#include "korvel_app/core/desktop/startup_diagnostic.h"
#include "platform/async/race.h"
#include "platform/async/timeout.h"

namespace korvel::core {

// The state of one start procedure, kept in its frame.
struct DesktopCoreLifecycle::Impl::StartRun {
  std::shared_ptr<Impl> self;
  int sequence = 0;
  std::shared_ptr<CoreStartupAttempt> attempt;
  std::shared_ptr<CoreProcessLease> lease;
  bool released = false;
  std::unique_ptr<detail::TransportConnectionWaiter> waiter;

  void finishAttempt() {
    if (attempt) attempt->finish();
  }
  void cancelWaiter() {
    if (waiter) waiter->cancel();
  }

  QCoro::Task<> releaseLease() {
    if (!lease || released) co_return;
    released = true;
    finishAttempt();
    co_await releaseStartLease(self, lease, sequence);
  }

  QCoro::Task<bool> run(std::string sessionId) {
    const bool ready = co_await ensureServerReady(self);
    if (!ready) {
      finishAttempt();
      co_return false;
    }
    if (attempt) attempt->ipcReady();
    std::shared_ptr<CoreProcessLauncher> launcher = co_await self->launcherResolver->resolve();
    if (!self->newestIsRunning()) {
      finishAttempt();
      co_return false;
    }
    // Listening before the launch: a connection that comes early is not missed, and the
    // connect limit counts from here.
    std::function<void()> onPeer;
    if (attempt) onPeer = [attempt = attempt] { attempt->peerSeen(); };
    waiter = std::make_unique<detail::TransportConnectionWaiter>(*self->binding, std::move(onPeer), *self->clock,
                                                                 self->timeouts.connect);
    if (attempt) attempt->launcherChosen(launcher->owner());
    const std::string socketPath = self->binding->transport()->socketPath();
    lease = co_await launcher->launch(socketPath, sessionId);
    if (attempt) attempt->leaseAcquired(lease);
    // Only the process we started may take the socket.
    self->binding->expectPeer(static_cast<std::uint32_t>(lease->pid()));
    if (lease->sessionId() != sessionId) {
      co_await releaseLease();
      throw DesktopCoreFailure({.code = DesktopCoreFailureCode::sessionMismatch,
                                .phase = DesktopCorePhase::starting,
                                .revision = sequence,
                                .lease = lease.get()});
    }
    if (!self->newestIsRunning()) {
      co_await releaseLease();
      co_return false;
    }
    if (attempt) attempt->handshake();
    const std::optional<TransportConnected> connected = co_await waitForConnection(lease->exited());
    if (connected && self->newestIsRunning()) {
      DesktopCoreSession session{sessionId, lease, connected->generation};
      self->session = session;
      self->sessionDisconnect = SessionDisconnect{sessionId, session.generation, {}};
      released = true;  // the session keeps the process now
      self->setState(DesktopCoreRunning{session});
      finishAttempt();
      // The connection may have ended while this step waited for its turn: the session is
      // lost (published like any crash) and the start did not reach a running core.
      if (self->binding->state() != DesktopTransportState::connected) {
        self->loseSession(session, DesktopCoreFailureCode::unexpectedDisconnect, nullptr);
        throw DesktopCoreFailure({.code = DesktopCoreFailureCode::unexpectedDisconnect,
                                  .phase = DesktopCorePhase::running,
                                  .revision = sequence,
                                  .session = &session});
      }
      co_return true;
    }
    co_await releaseLease();
    co_return false;
  }

  // A process that ends before it connects fails the start at once, with what it said.
  QCoro::Task<std::optional<TransportConnected>> waitForConnection(
      std::optional<async::Completer<CoreProcessExit>> exited) {
    auto outcome = async::settled(waiter->wait());
    while (true) {
      if (!self->newestIsRunning()) co_return std::nullopt;
      // A newer request is looked at before the wait goes on; a connection that came first wins.
      auto first = exited ? async::firstSettled(outcome, self->intentChanged, *exited)
                          : async::firstSettled(outcome, self->intentChanged);
      const std::size_t winner = co_await std::move(first);
      if (winner == 0) {
        const TransportConnected connected = co_await outcome;
        co_return connected;
      }
      if (winner == 2) {
        CoreProcessExit exit = co_await *exited;
        throw CoreExitedError(std::move(exit));
      }
    }
  }
};

QCoro::Task<bool> DesktopCoreLifecycle::Impl::startProcedure(std::shared_ptr<Impl> self, int sequence) {
  StartRun run{self, sequence};
  const CoreStartupReporter reporter = coreStartupReporter();
  if (reporter) run.attempt = std::make_shared<CoreStartupAttempt>(*self->clock);
  const std::string sessionId = self->sessionIdFactory();
  self->setState(DesktopCoreStarting{});

  std::exception_ptr error;
  bool established = false;
  try {
    established = co_await run.run(sessionId);
  } catch (...) {
    error = std::current_exception();
  }
  if (!error) {
    run.finishAttempt();
    run.cancelWaiter();
    co_return established;
  }

  std::optional<CoreStartupDiagnostic> diagnostic;
  if (run.attempt) diagnostic = run.attempt->classify(error);
  try {
    co_await run.releaseLease();
  } catch (const DesktopCoreFailure&) {
    error = std::current_exception();
  } catch (...) {
  }
  if (!isFailure(error)) {
    error = std::make_exception_ptr(
        DesktopCoreFailure({.code = DesktopCoreFailureCode::startFailed,
                            .phase = DesktopCorePhase::starting,
                            .revision = sequence,
                            .cause = error}));
  }
  run.finishAttempt();
  run.cancelWaiter();
  if (diagnostic && self->newestIsRunning() && self->latestIntent.sequence == sequence) {
    try {
      reporter(*diagnostic);
    } catch (...) {
      // A reporter's failure is not the start's.
    }
  }
  std::rethrow_exception(error);
}

QCoro::Task<bool> DesktopCoreLifecycle::Impl::ensureServerReady(std::shared_ptr<Impl> self) {
  const auto state = self->binding->state();
  // A server that was told to expect a core no session holds (one that died or was stopped)
  // would refuse the next core when it connects before its process id is known: a new one.
  const bool expectsGonePeer = !self->session && self->binding->transport()->expectsPeer();
  if (state == DesktopTransportState::failed || state == DesktopTransportState::closed ||
      (state == DesktopTransportState::connected && !self->session) || expectsGonePeer) {
    co_await self->binding->replace(self->transportFactory());
  }
  const auto now = self->binding->state();
  if (now != DesktopTransportState::ready && now != DesktopTransportState::connected) {
    auto listening =
        async::settled(async::withTimeout(self->binding->listen(), self->timeouts.ipcReady, *self->clock));
    while (true) {
      if (!self->newestIsRunning()) co_return false;
      auto first = async::firstSettled(listening, self->intentChanged);
      if (co_await std::move(first) == 0) break;
    }
    co_await listening;
  }
  co_return true;
}

// Stops a lease whose start is being abandoned. The process must be seen to exit, or it
// becomes the orphan the next step stops first.
QCoro::Task<> DesktopCoreLifecycle::Impl::releaseStartLease(std::shared_ptr<Impl> self,
                                                           std::shared_ptr<CoreProcessLease> lease, int sequence) {
  CoreProcessStopResult result;
  try {
    result = co_await lease->stop(self->timeouts.stop);
  } catch (...) {
    self->orphanLease = lease;
    throw DesktopCoreFailure({.code = DesktopCoreFailureCode::processCleanupFailed,
                              .phase = DesktopCorePhase::stopping,
                              .revision = sequence,
                              .lease = lease.get(),
                              .cause = std::current_exception()});
  }
  if (result.exitConfirmed) {
    if (self->orphanLease == lease) self->orphanLease.reset();
    co_return;
  }
  self->orphanLease = lease;
  throw DesktopCoreFailure({.code = DesktopCoreFailureCode::processExitUnconfirmed,
                            .phase = DesktopCorePhase::stopping,
                            .revision = sequence,
                            .lease = lease.get()});
}

}  // namespace korvel::core
