#include "korvel_app/core/desktop/lifecycle.h"

#include <utility>
#include <vector>

#include "korvel_app/common/print.h"
#include "korvel_app/core/desktop/lifecycle_impl.h"
#include "platform/async/microtask.h"
#include "platform/async/race.h"
#include "platform/base/soft_assert.h"

namespace korvel::core {

using common::commonPrint;
using common::LogLevel;

bool DesktopCoreLifecycle::Impl::satisfies(Achievement achievement, Target target) {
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

bool DesktopCoreLifecycle::Impl::isFailure(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const DesktopCoreFailure&) {
    return true;
  } catch (...) {
    return false;
  }
}

// ---- requests ----

QCoro::Task<CoreLifecycleResult> DesktopCoreLifecycle::Impl::request(Target target, async::Completer<CoreLifecycleResult> completer) {
  if (closeRequested) {
    completer.completeError(std::make_exception_ptr(
        DesktopCoreFailure({.code = DesktopCoreFailureCode::lifecycleClosed,
                            .phase = DesktopCorePhase::closed,
                            .revision = revision})));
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

void DesktopCoreLifecycle::Impl::startWorker() {
  if (workerRunning) return;
  workerRunning = true;
  // Started after the caller's own work, so that requests made together meet one worker.
  async::scheduleMicrotask([self = shared_from_this()] { runWorker(self); });
}

QCoro::Task<> DesktopCoreLifecycle::Impl::runWorker(std::shared_ptr<Impl> self) {
  co_await workerLoop(self);
  self->workerRunning = false;
  if (!self->pending.empty()) self->startWorker();
}

QCoro::Task<> DesktopCoreLifecycle::Impl::workerLoop(std::shared_ptr<Impl> self) {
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
          DesktopCoreFailure({.code = DesktopCoreFailureCode::lifecycleError,
                              .phase = self->state.phase(),
                              .revision = intent.sequence,
                              .cause = error}));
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

void DesktopCoreLifecycle::Impl::completeUpTo(const Intent& reached) {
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

void DesktopCoreLifecycle::Impl::failUpTo(int sequence, const std::exception_ptr& failure) {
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

void DesktopCoreLifecycle::Impl::setState(DesktopCoreState next) {
  state = std::move(next);
  if (!streamsClosed) stateController.add(state);
}

QCoro::Task<DesktopCoreLifecycle::Impl::Achievement> DesktopCoreLifecycle::Impl::step(std::shared_ptr<Impl> self, Intent intent) {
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
      commonPrint().log("Closing the core transport failed: " + describeError(closeFailure),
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

DesktopCoreLifecycle::Impl::Achievement DesktopCoreLifecycle::Impl::settleIdle() {
  if (latestIntent.target == Target::stopped) setState(DesktopCoreIdle{});
  return Achievement::idle;
}

// ---- stopping ----

QCoro::Task<> DesktopCoreLifecycle::Impl::stopSession(std::shared_ptr<Impl> self, DesktopCoreSession session, int sequence,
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
      throw DesktopCoreFailure({.code = DesktopCoreFailureCode::processExitUnconfirmed,
                                .phase = DesktopCorePhase::stopping,
                                .revision = sequence,
                                .session = &session});
    }
    if (!disconnect.isCompleted()) {
      // The disconnect usually follows the exit within the events already waiting.
      auto turnOrDisconnect = async::firstSettled(disconnect, async::settled(async::nextTurn(*self->clock)));
      co_await std::move(turnOrDisconnect);
    }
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
  throw DesktopCoreFailure({.code = DesktopCoreFailureCode::stopFailed,
                            .phase = DesktopCorePhase::stopping,
                            .revision = sequence,
                            .session = &session,
                            .cause = error});
}

void DesktopCoreLifecycle::Impl::forgetSession(const DesktopCoreSession& gone) {
  if (session && session->id == gone.id) session.reset();
  if (sessionDisconnect && sessionDisconnect->sessionId == gone.id) {
    // Nobody reads it any more; its watchers are let go.
    sessionDisconnect->done.complete();
    sessionDisconnect.reset();
  }
}

QCoro::Task<> DesktopCoreLifecycle::Impl::reapOrphan(std::shared_ptr<Impl> self, bool tolerant) {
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
  throw DesktopCoreFailure({.code = DesktopCoreFailureCode::processExitUnconfirmed,
                            .phase = DesktopCorePhase::stopping,
                            .revision = self->latestIntent.sequence,
                            .lease = lease.get()});
}

// ---- transport events and lost sessions ----

void DesktopCoreLifecycle::Impl::handleTransportEvent(const DesktopTransportEvent& event) {
  const auto* disconnected = std::get_if<TransportDisconnected>(&event);
  if (disconnected && sessionDisconnect) sessionDisconnect->notify(disconnected->generation);
  const DesktopCoreSession* running = state.session();
  if (!running) return;
  if (disconnected && disconnected->generation == running->generation) {
    loseSession(*running, DesktopCoreFailureCode::unexpectedDisconnect, disconnected->error);
  } else if (const auto* failed = std::get_if<TransportFailed>(&event)) {
    loseSession(*running, DesktopCoreFailureCode::transportFailed, failed->error);
  }
}

void DesktopCoreLifecycle::Impl::loseSession(DesktopCoreSession lost, DesktopCoreFailureCode code,
                                             std::exception_ptr cause) {
  if (lossCleanup || !session || session->id != lost.id) return;
  forgetSession(lost);
  const DesktopCoreFailure failure({.code = code,
                                    .phase = DesktopCorePhase::running,
                                    .revision = revision,
                                    .session = &lost,
                                    .cause = std::move(cause)});
  commonPrint().log(failure.what(), LogLevel::warning);
  setState(DesktopCoreFailed{});
  if (!streamsClosed) failureController.add(failure);
  lossCleanup.emplace();
  runLossCleanup(shared_from_this(), lost.lease, *lossCleanup, ++lossCleanupId);
}

QCoro::Task<> DesktopCoreLifecycle::Impl::runLossCleanup(std::shared_ptr<Impl> self, std::shared_ptr<CoreProcessLease> lease,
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

DesktopCoreLifecycle::~DesktopCoreLifecycle() {
  // Without a close the core process and the socket would outlive their owner.
  KORVEL_SOFT_ASSERT(_impl->closeRequested);
  QObject::disconnect(_impl->transportSubscription);
}

QCoro::Task<CoreLifecycleResult> DesktopCoreLifecycle::start() { return _impl->request(Impl::Target::running); }

QCoro::Task<CoreLifecycleResult> DesktopCoreLifecycle::restart() { return _impl->request(Impl::Target::restarted); }

QCoro::Task<CoreLifecycleResult> DesktopCoreLifecycle::close() {
  if (!_impl->closeFuture) {
    _impl->closeFuture.emplace();
    return _impl->request(Impl::Target::closed, *_impl->closeFuture);
  }
  return _impl->closeFuture->future();
}

DesktopCoreTransportBinding& DesktopCoreLifecycle::binding() { return *_impl->binding; }

async::Stream<DesktopCoreFailure> DesktopCoreLifecycle::failures() const { return _impl->failureController.stream(); }

async::Stream<DesktopCoreState> DesktopCoreLifecycle::states() const { return _impl->stateController.stream(); }

const DesktopCoreState& DesktopCoreLifecycle::state() const { return _impl->state; }

int DesktopCoreLifecycle::revision() const { return _impl->revision; }

}  // namespace korvel::core
