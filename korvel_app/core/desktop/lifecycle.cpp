#include "korvel_app/core/desktop/lifecycle.h"

#include <QMetaObject>
#include <QTimer>
#include <deque>
#include <optional>
#include <vector>

#include "korvel_app/common/print.h"
#include "korvel_app/core/desktop/connection_waiter.h"
#include "korvel_app/core/desktop/startup_diagnostic.h"
#include "korvel_app/core/desktop/transport.h"
#include "platform/async/completer.h"
#include "platform/async/microtask.h"
#include "platform/async/timeout.h"

namespace korvel::core {

namespace {

using common::commonPrint;
using common::LogLevel;

enum class Target { running, restarted, stopped, closed };
enum class Achievement { idle, runningExisting, runningFresh, closed };

struct Intent {
  int sequence = 0;
  Target target = Target::stopped;
};

struct PendingCommand {
  Intent intent;
  async::Completer<CoreLifecycleResult> completer;
};

bool isRunningTarget(Target target) { return target == Target::running || target == Target::restarted; }

bool satisfies(Achievement achievement, Target target) {
  switch (target) {
    case Target::running:
      return achievement == Achievement::runningExisting || achievement == Achievement::runningFresh;
    case Target::restarted:
      return achievement == Achievement::runningFresh;
    case Target::stopped:
      return achievement == Achievement::idle;
    case Target::closed:
      return achievement == Achievement::closed;
  }
  return false;
}

// The disconnect of one session's connection, once seen.
struct SessionDisconnect {
  std::string sessionId;
  int generation = 0;
  async::Completer<void> done;

  void notify(int connection) {
    if (connection == generation) done.complete();
  }
  bool seen() const { return done.isCompleted(); }
};

template <class T>
QCoro::Task<> watch(async::Completer<T> source, async::Completer<bool> winner, bool value) {
  try {
    co_await source;
  } catch (...) {
  }
  winner.complete(value);
}

// True when `first` has ended by the time `second` has (both ended: `first`). Both must end
// some time, or their watchers stay suspended.
template <class T>
QCoro::Task<bool> firstOf(async::Completer<T> first, async::Completer<void> second) {
  if (first.isCompleted()) co_return true;
  if (second.isCompleted()) co_return false;
  async::Completer<bool> winner;
  watch(first, winner, true);
  watch(second, winner, false);
  const bool firstWon = co_await winner;
  co_return firstWon;
}

template <class T>
async::Completer<T> settled(QCoro::Task<T> task) {
  async::Completer<T> done;
  async::detail::settleFrom(std::move(task), done);
  return done;
}

// Ends after the events already waiting on the loop have been handled.
async::Completer<void> oneTurn() {
  async::Completer<void> turn;
  QTimer::singleShot(0, [turn]() mutable { turn.complete(); });
  return turn;
}

bool isFailure(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const DesktopCoreFailure&) {
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace

struct DesktopCoreLifecycle::Impl : std::enable_shared_from_this<Impl> {
  TransportFactory transportFactory;
  std::shared_ptr<DesktopCoreLauncherResolver> launcherResolver;
  DesktopCoreTimeouts timeouts;
  std::function<std::string()> sessionIdFactory;
  async::Clock* clock = nullptr;
  std::unique_ptr<DesktopCoreTransportBinding> binding;
  async::StreamController<DesktopCoreState> stateController;
  async::StreamController<DesktopCoreFailure> failureController;
  bool streamsClosed = false;
  std::deque<PendingCommand> pending;
  QMetaObject::Connection transportSubscription;
  DesktopCoreState state;
  std::optional<DesktopCoreSession> session;
  std::optional<SessionDisconnect> sessionDisconnect;
  bool workerRunning = false;
  std::optional<async::Completer<void>> lossCleanup;
  std::uint64_t lossCleanupId = 0;
  std::shared_ptr<CoreProcessLease> orphanLease;
  std::optional<async::Completer<CoreLifecycleResult>> closeFuture;
  int revision = 0;
  Intent latestIntent{0, Target::stopped};
  async::Completer<void> intentChanged;
  bool closeRequested = false;

  // ---- requests ----

  QCoro::Task<CoreLifecycleResult> request(Target target, async::Completer<CoreLifecycleResult> completer = {}) {
    if (closeRequested) {
      completer.completeError(std::make_exception_ptr(
          DesktopCoreFailure("lifecycle_closed", DesktopCorePhase::closed, revision)));
      return completer.future();
    }
    if (target == Target::closed) closeRequested = true;
    ++revision;
    const Intent intent{revision, target};
    pending.push_back({intent, completer});
    latestIntent = intent;
    std::exchange(intentChanged, {}).complete();
    startWorker();
    return completer.future();
  }

  void startWorker() {
    if (workerRunning) return;
    workerRunning = true;
    // Started after the caller's own work, so that requests made together meet one worker.
    async::scheduleMicrotask([self = shared_from_this()] { runWorker(self); });
  }

  static QCoro::Task<> runWorker(std::shared_ptr<Impl> self) {
    co_await workerLoop(self);
    self->workerRunning = false;
    if (!self->pending.empty()) self->startWorker();
  }

  static QCoro::Task<> workerLoop(std::shared_ptr<Impl> self) {
    while (!self->pending.empty()) {
      if (self->lossCleanup) {
        auto cleanup = *self->lossCleanup;
        co_await cleanup;
      }
      const Intent intent = self->latestIntent;
      std::optional<Achievement> achievement;
      std::exception_ptr error;
      try {
        achievement = co_await step(self, intent);
      } catch (...) {
        error = std::current_exception();
      }
      if (achievement) {
        const Intent newest = self->latestIntent;
        if (satisfies(*achievement, newest.target)) self->completeUpTo(newest);
        continue;
      }
      if (!isFailure(error)) {
        error = std::make_exception_ptr(
            DesktopCoreFailure("lifecycle_error", self->state.phase(), intent.sequence, nullptr, nullptr, error));
      }
      const Intent newest = self->latestIntent;
      if (newest.sequence == intent.sequence) {
        if (self->state.phase() != DesktopCorePhase::failed) self->setState(DesktopCoreFailed{});
        self->failUpTo(intent.sequence, error);
      } else if (newest.target != Target::closed) {
        self->failUpTo(intent.sequence, error);
      }
      // With a close waiting, the commands stay pending and the close completes them.
    }
  }

  void completeUpTo(const Intent& reached) {
    std::vector<PendingCommand> matched;
    for (auto it = pending.begin(); it != pending.end();) {
      if (it->intent.sequence <= reached.sequence) {
        matched.push_back(std::move(*it));
        it = pending.erase(it);
      } else {
        ++it;
      }
    }
    for (auto& command : matched) {
      CoreLifecycleOutcome outcome = CoreLifecycleOutcome::superseded;
      if (command.intent.sequence == reached.sequence) {
        outcome = CoreLifecycleOutcome::applied;
      } else if ((isRunningTarget(command.intent.target) && isRunningTarget(reached.target)) ||
                 command.intent.target == reached.target) {
        outcome = CoreLifecycleOutcome::coalesced;
      }
      command.completer.complete(CoreLifecycleResult{outcome});
    }
  }

  void failUpTo(int sequence, const std::exception_ptr& failure) {
    std::vector<PendingCommand> matched;
    for (auto it = pending.begin(); it != pending.end();) {
      if (it->intent.sequence <= sequence) {
        matched.push_back(std::move(*it));
        it = pending.erase(it);
      } else {
        ++it;
      }
    }
    for (auto& command : matched) command.completer.completeError(failure);
  }

  void setState(DesktopCoreState next) {
    state = std::move(next);
    if (!streamsClosed) stateController.add(state);
  }

  bool newestIsRunning() const { return isRunningTarget(latestIntent.target); }

  // ---- one step ----

  static QCoro::Task<Achievement> step(std::shared_ptr<Impl> self, Intent intent) {
    if (self->orphanLease) co_await reapOrphan(self, intent.target == Target::closed);
    if (intent.target == Target::closed) {
      if (self->session) co_await stopSession(self, *self->session, intent.sequence, true);
      QObject::disconnect(self->transportSubscription);
      std::exception_ptr closeFailure;
      try {
        co_await self->binding->close();
      } catch (...) {
        closeFailure = std::current_exception();
      }
      if (closeFailure) {
        // The lifecycle ends all the same; a second close would only meet the same failure.
        commonPrint().log("Closing the core transport failed: " + common::describeError(closeFailure),
                          LogLevel::warning);
      }
      self->setState(DesktopCoreClosed{});
      self->streamsClosed = true;
      self->stateController.close();
      self->failureController.close();
      // No request follows a close: whoever still watches for one is let go.
      self->intentChanged.complete();
      co_return Achievement::closed;
    }
    if (intent.target == Target::stopped) {
      if (self->session) co_await stopSession(self, *self->session, intent.sequence, false);
      if (self->latestIntent.target == Target::stopped) self->setState(DesktopCoreIdle{});
      co_return Achievement::idle;
    }
    if (self->session) {
      if (intent.target == Target::running && self->state.phase() == DesktopCorePhase::running) {
        co_return Achievement::runningExisting;
      }
      // A restart stops the running core; a start, one whose earlier stop was not confirmed.
      co_await stopSession(self, *self->session, intent.sequence, self->closeRequested);
      if (!self->newestIsRunning()) co_return self->settleIdle();
    }
    const bool started = co_await startProcedure(self, intent.sequence);
    co_return started ? Achievement::runningFresh : self->settleIdle();
  }

  Achievement settleIdle() {
    if (latestIntent.target == Target::stopped) setState(DesktopCoreIdle{});
    return Achievement::idle;
  }

  // ---- starting ----

  // The state of one start procedure, kept in its frame.
  struct StartRun {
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
        throw DesktopCoreFailure("session_mismatch", DesktopCorePhase::starting, sequence, nullptr, lease.get());
      }
      if (!self->newestIsRunning()) {
        co_await releaseLease();
        co_return false;
      }
      if (attempt) attempt->handshake();
      const std::optional<TransportConnected> connected = co_await waitForConnection();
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
          self->loseSession(session, "unexpected_disconnect", nullptr);
          throw DesktopCoreFailure("unexpected_disconnect", DesktopCorePhase::running, sequence, &session, nullptr);
        }
        co_return true;
      }
      co_await releaseLease();
      co_return false;
    }

    QCoro::Task<std::optional<TransportConnected>> waitForConnection() {
      auto outcome = settled(waiter->wait());
      while (true) {
        if (!self->newestIsRunning()) co_return std::nullopt;
        const bool connectedFirst = co_await firstOf(outcome, self->intentChanged);
        if (connectedFirst) {
          const TransportConnected connected = co_await outcome;
          co_return connected;
        }
      }
    }
  };

  static QCoro::Task<bool> startProcedure(std::shared_ptr<Impl> self, int sequence) {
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
          DesktopCoreFailure("start_failed", DesktopCorePhase::starting, sequence, nullptr, nullptr, error));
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

  static QCoro::Task<bool> ensureServerReady(std::shared_ptr<Impl> self) {
    const auto state = self->binding->state();
    if (state == DesktopTransportState::failed || state == DesktopTransportState::closed ||
        (state == DesktopTransportState::connected && !self->session)) {
      co_await self->binding->replace(self->transportFactory());
    }
    const auto now = self->binding->state();
    if (now != DesktopTransportState::ready && now != DesktopTransportState::connected) {
      auto listening = settled(async::withTimeout(self->binding->listen(), self->timeouts.ipcReady, *self->clock));
      while (true) {
        if (!self->newestIsRunning()) co_return false;
        const bool readyFirst = co_await firstOf(listening, self->intentChanged);
        if (readyFirst) break;
      }
      co_await listening;
    }
    co_return true;
  }

  // Stops a lease whose start is being abandoned. The process must be seen to exit, or it
  // becomes the orphan the next step stops first.
  static QCoro::Task<> releaseStartLease(std::shared_ptr<Impl> self, std::shared_ptr<CoreProcessLease> lease,
                                         int sequence) {
    CoreProcessStopResult result;
    try {
      result = co_await lease->stop(self->timeouts.stop);
    } catch (...) {
      self->orphanLease = lease;
      throw DesktopCoreFailure("process_cleanup_failed", DesktopCorePhase::stopping, sequence, nullptr, lease.get(),
                               std::current_exception());
    }
    if (result.exitConfirmed) {
      if (self->orphanLease == lease) self->orphanLease.reset();
      co_return;
    }
    self->orphanLease = lease;
    throw DesktopCoreFailure("process_exit_unconfirmed", DesktopCorePhase::stopping, sequence, nullptr, lease.get());
  }

  // ---- stopping ----

  static QCoro::Task<> stopSession(std::shared_ptr<Impl> self, DesktopCoreSession session, int sequence,
                                   bool tolerant) {
    self->setState(DesktopCoreStopping{});
    if (!self->sessionDisconnect || self->sessionDisconnect->sessionId != session.id) {
      self->sessionDisconnect = SessionDisconnect{session.id, session.generation, {}};
    }
    auto disconnect = self->sessionDisconnect->done;
    std::exception_ptr error;
    try {
      const CoreProcessStopResult result = co_await session.lease->stop(self->timeouts.stop);
      if (!result.exitConfirmed) {
        if (tolerant) {
          self->forgetSession(session);
          co_return;
        }
        // The session stays recorded, so the next start stops it again first.
        throw DesktopCoreFailure("process_exit_unconfirmed", DesktopCorePhase::stopping, sequence, &session);
      }
      if (!disconnect.isCompleted()) co_await firstOf(disconnect, oneTurn());
      const bool seen = disconnect.isCompleted();
      self->forgetSession(session);
      // A disconnect that never came leaves a server that still counts the dead peer.
      if (!seen && !self->closeRequested) co_await self->binding->replace(self->transportFactory());
    } catch (...) {
      error = std::current_exception();
    }
    if (!error) co_return;
    if (isFailure(error)) std::rethrow_exception(error);
    self->forgetSession(session);
    if (tolerant) co_return;
    throw DesktopCoreFailure("stop_failed", DesktopCorePhase::stopping, sequence, &session, nullptr, error);
  }

  void forgetSession(const DesktopCoreSession& gone) {
    if (session && session->id == gone.id) session.reset();
    if (sessionDisconnect && sessionDisconnect->sessionId == gone.id) {
      // Nobody reads it any more; its watchers are let go.
      sessionDisconnect->done.complete();
      sessionDisconnect.reset();
    }
  }

  static QCoro::Task<> reapOrphan(std::shared_ptr<Impl> self, bool tolerant) {
    const auto lease = self->orphanLease;
    CoreProcessStopResult result;
    try {
      result = co_await lease->stop(self->timeouts.stop);
    } catch (...) {
      if (!tolerant) throw;
      if (self->orphanLease == lease) self->orphanLease.reset();
      co_return;
    }
    if (result.exitConfirmed || tolerant) {
      // Given up when tolerant: nothing more can be done without a stronger signal.
      if (self->orphanLease == lease) self->orphanLease.reset();
      co_return;
    }
    throw DesktopCoreFailure("process_exit_unconfirmed", DesktopCorePhase::stopping, self->latestIntent.sequence,
                             nullptr, lease.get());
  }

  // ---- transport events and lost sessions ----

  void handleTransportEvent(const DesktopTransportEvent& event) {
    const auto* disconnected = std::get_if<TransportDisconnected>(&event);
    if (disconnected && sessionDisconnect) sessionDisconnect->notify(disconnected->generation);
    const DesktopCoreSession* running = state.session();
    if (!running) return;
    if (disconnected && disconnected->generation == running->generation) {
      loseSession(*running, "unexpected_disconnect", disconnected->error);
    } else if (const auto* failed = std::get_if<TransportFailed>(&event)) {
      loseSession(*running, "transport_failed", failed->error);
    }
  }

  void loseSession(DesktopCoreSession lost, const std::string& code, std::exception_ptr cause) {
    if (lossCleanup || !session || session->id != lost.id) return;
    forgetSession(lost);
    const DesktopCoreFailure failure(code, DesktopCorePhase::running, revision, &lost, nullptr, std::move(cause));
    commonPrint().log(failure.what(), LogLevel::warning);
    setState(DesktopCoreFailed{});
    if (!streamsClosed) failureController.add(failure);
    lossCleanup.emplace();
    runLossCleanup(shared_from_this(), lost.lease, *lossCleanup, ++lossCleanupId);
  }

  static QCoro::Task<> runLossCleanup(std::shared_ptr<Impl> self, std::shared_ptr<CoreProcessLease> lease,
                                      async::Completer<void> done, std::uint64_t id) {
    try {
      const CoreProcessStopResult result = co_await lease->stop(self->timeouts.stop);
      if (!result.exitConfirmed) self->orphanLease = lease;
    } catch (...) {
      self->orphanLease = lease;
    }
    if (self->lossCleanupId == id) self->lossCleanup.reset();
    done.complete();
  }
};

DesktopCoreLifecycle::DesktopCoreLifecycle(std::shared_ptr<DesktopCoreLauncherResolver> launcherResolver,
                                           TransportFactory transportFactory)
    : DesktopCoreLifecycle(std::move(launcherResolver), std::move(transportFactory), Options{}) {}

DesktopCoreLifecycle::DesktopCoreLifecycle(std::shared_ptr<DesktopCoreLauncherResolver> launcherResolver,
                                           TransportFactory transportFactory, Options options)
    : _impl(std::make_shared<Impl>()) {
  _impl->launcherResolver = std::move(launcherResolver);
  _impl->transportFactory = std::move(transportFactory);
  _impl->timeouts = options.timeouts;
  _impl->sessionIdFactory = options.sessionIdFactory ? std::move(options.sessionIdFactory) : createCoreSessionId;
  _impl->clock = options.clock ? options.clock : &async::Clock::system();
  _impl->binding = std::make_unique<DesktopCoreTransportBinding>(_impl->transportFactory());
  std::weak_ptr<Impl> weak = _impl;
  _impl->transportSubscription = QObject::connect(
      _impl->binding.get(), &DesktopCoreTransportBinding::event, [weak](const DesktopTransportEvent& event) {
        if (auto impl = weak.lock()) impl->handleTransportEvent(event);
      });
}

DesktopCoreLifecycle::~DesktopCoreLifecycle() { QObject::disconnect(_impl->transportSubscription); }

QCoro::Task<CoreLifecycleResult> DesktopCoreLifecycle::start() { return _impl->request(Target::running); }

QCoro::Task<CoreLifecycleResult> DesktopCoreLifecycle::restart() { return _impl->request(Target::restarted); }

QCoro::Task<CoreLifecycleResult> DesktopCoreLifecycle::close() {
  if (!_impl->closeFuture) {
    _impl->closeFuture.emplace();
    return _impl->request(Target::closed, *_impl->closeFuture);
  }
  return _impl->closeFuture->future();
}

DesktopCoreTransportBinding& DesktopCoreLifecycle::binding() { return *_impl->binding; }

async::Stream<DesktopCoreFailure> DesktopCoreLifecycle::failures() const { return _impl->failureController.stream(); }

async::Stream<DesktopCoreState> DesktopCoreLifecycle::states() const { return _impl->stateController.stream(); }

const DesktopCoreState& DesktopCoreLifecycle::state() const { return _impl->state; }

int DesktopCoreLifecycle::revision() const { return _impl->revision; }

}  // namespace korvel::core
