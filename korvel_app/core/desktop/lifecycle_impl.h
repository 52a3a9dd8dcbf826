#pragma once

// The inside of DesktopCoreLifecycle, shared by its sources: the requests, worker and stopping
// in lifecycle.cpp, the start procedure in lifecycle_start.cpp. Not for other includers.

#include <QMetaObject>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "korvel_app/core/desktop/lifecycle.h"
#include "korvel_app/core/desktop/transport.h"
#include "platform/async/completer.h"

namespace korvel::core {

struct DesktopCoreLifecycle::Impl : std::enable_shared_from_this<Impl> {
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

  // The disconnect of one session's connection, once seen.
  struct SessionDisconnect {
    std::string sessionId;
    int generation = 0;
    async::Completer<void> done;

    void notify(int connection) {
      if (connection == generation) done.complete();
    }
  };

  struct StartRun;

  static bool isRunningTarget(Target target) { return target == Target::running || target == Target::restarted; }
  static bool satisfies(Achievement achievement, Target target);
  // Whether `error` is already the lifecycle's own failure, with its code.
  static bool isFailure(const std::exception_ptr& error);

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
  // Completed, and replaced, by every request.
  async::Completer<void> intentChanged;
  bool closeRequested = false;

  // ---- requests (lifecycle.cpp) ----
  QCoro::Task<CoreLifecycleResult> request(Target target, async::Completer<CoreLifecycleResult> completer = {});
  void startWorker();
  static QCoro::Task<> runWorker(std::shared_ptr<Impl> self);
  static QCoro::Task<> workerLoop(std::shared_ptr<Impl> self);
  void completeUpTo(const Intent& reached);
  void failUpTo(int sequence, const std::exception_ptr& failure);
  void setState(DesktopCoreState next);
  bool newestIsRunning() const { return isRunningTarget(latestIntent.target); }

  // ---- one step (lifecycle.cpp) ----
  static QCoro::Task<Achievement> step(std::shared_ptr<Impl> self, Intent intent);
  Achievement settleIdle();

  // ---- starting (lifecycle_start.cpp) ----
  // True when the start reached a running core; false when a newer request made it moot.
  static QCoro::Task<bool> startProcedure(std::shared_ptr<Impl> self, int sequence);
  static QCoro::Task<bool> ensureServerReady(std::shared_ptr<Impl> self);
  static QCoro::Task<> releaseStartLease(std::shared_ptr<Impl> self, std::shared_ptr<CoreProcessLease> lease,
                                         int sequence);

  // ---- stopping and lost sessions (lifecycle.cpp) ----
  static QCoro::Task<> stopSession(std::shared_ptr<Impl> self, DesktopCoreSession session, int sequence,
                                   bool tolerant);
  void forgetSession(const DesktopCoreSession& gone);
  static QCoro::Task<> reapOrphan(std::shared_ptr<Impl> self, bool tolerant);
  void handleTransportEvent(const DesktopTransportEvent& event);
  void loseSession(DesktopCoreSession lost, DesktopCoreFailureCode code, std::exception_ptr cause);
  static QCoro::Task<> runLossCleanup(std::shared_ptr<Impl> self, std::shared_ptr<CoreProcessLease> lease,
                                      async::Completer<void> done, std::uint64_t id);
};

}  // namespace korvel::core
