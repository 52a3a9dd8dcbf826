// The core lifecycle against a launcher and socket server that the test drives, on a clock
// that moves only when told to.

#include "korvel_app/core/desktop/lifecycle.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <cerrno>
#include <deque>

#include "korvel_app/common/tests/log_capture.h"
#include "korvel_app/core/desktop/startup_diagnostic.h"
#include "korvel_app/core/desktop/transport.h"
#include "korvel_app/core/testsupport/fake_ipc_server.h"
#include "korvel_app/core/testsupport/outcomes.h"
#include "platform/async/microtask.h"
#include "platform/process/command_runner.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/manual_clock.h"

namespace korvel::core {
namespace {

using korvel::core::testing::FakeIpcServer;
using korvel::core::testing::outcomeOf;
using korvel::testing::ManualClock;
using korvel::testing::TaskProbe;
using namespace std::chrono_literals;

// A process that ends when it is told to stop, unless the test holds or refuses the exit.
class FakeLease : public CoreProcessLease {
 public:
  FakeLease(std::string sessionId, std::int64_t pid) : _sessionId(std::move(sessionId)), _pid(pid) {}

  const std::string& sessionId() const override { return _sessionId; }
  CoreProcessOwner owner() const override { return CoreProcessOwner::direct; }
  std::int64_t pid() const override { return _pid; }
  QCoro::Task<CoreProcessStopResult> stop(Duration limit) override {
    ++stopCalls;
    limits.push_back(limit);
    if (hold) {
      auto gate = *hold;
      co_await gate;
    }
    co_return CoreProcessStopResult{true, exits};
  }

  bool exits = true;
  std::optional<async::Completer<void>> hold;
  int stopCalls = 0;
  std::vector<Duration> limits;

 private:
  std::string _sessionId;
  std::int64_t _pid;
};

class FakeLauncher : public CoreProcessLauncher {
 public:
  CoreProcessOwner owner() const override { return CoreProcessOwner::direct; }
  QCoro::Task<std::shared_ptr<CoreProcessLease>> launch(std::string socketPath, std::string sessionId) override {
    socketPaths.push_back(socketPath);
    if (gate) {
      auto wait = *gate;
      co_await wait;
    }
    if (failure) std::rethrow_exception(failure);
    auto lease = std::make_shared<FakeLease>(lieAboutSession ? "someone-else" : sessionId,
                                             1000 + static_cast<std::int64_t>(leases.size()));
    lease->exits = leasesExit;
    leases.push_back(lease);
    co_return lease;
  }

  std::vector<std::string> socketPaths;
  std::vector<std::shared_ptr<FakeLease>> leases;
  std::optional<async::Completer<void>> gate;
  std::exception_ptr failure;
  bool lieAboutSession = false;
  bool leasesExit = true;
};

class FakeResolver : public DesktopCoreLauncherResolver {
 public:
  explicit FakeResolver(std::shared_ptr<FakeLauncher> launcher) : _launcher(std::move(launcher)) {}
  QCoro::Task<std::shared_ptr<CoreProcessLauncher>> resolve() override {
    std::shared_ptr<CoreProcessLauncher> launcher = _launcher;
    co_return launcher;
  }

 private:
  std::shared_ptr<FakeLauncher> _launcher;
};

// Lets the event loop's own work run: microtasks and posted events, no timers of the clock.
void runLoopWork() {
  for (int i = 0; i < 20; ++i) {
    async::drainMicrotasks();
    QCoreApplication::processEvents();
  }
}

std::string causeOf(const TaskProbe<CoreLifecycleResult>& probe) {
  try {
    probe.get();
  } catch (const DesktopCoreFailure& failure) {
    try {
      if (failure.cause()) std::rethrow_exception(failure.cause());
    } catch (const std::exception& e) {
      return e.what();
    }
  }
  return "none";
}

class DesktopCoreLifecycleTest : public ::testing::Test {
 protected:
  DesktopCoreLifecycleTest() {
    _failureSubscription = lifecycle->failures().listen({.onData = [this](const DesktopCoreFailure& failure) {
      failures.push_back(failure.code());
      failureTexts.push_back(failure.what());
    }});
    _stateSubscription = lifecycle->states().listen({
        .onData = [this](const DesktopCoreState& state) { phases.push_back(state.phase()); },
        .onDone = [this] { statesEnded = true; },
    });
  }

  void TearDown() override {
    for (auto& lease : launcher->leases) {
      lease->exits = true;
      if (lease->hold) lease->hold->complete();
    }
    if (launcher->gate) launcher->gate->complete();
    TaskProbe<CoreLifecycleResult> closing(lifecycle->close());
    for (int i = 0; i < 5 && !closing.done(); ++i) {
      spin();
      clock.advance(10s);
    }
    EXPECT_TRUE(closing.done());
  }

  // Lets every piece of work that is due run: microtasks, posted events and the clock's zero
  // timers (the turns of the loop as the lifecycle counts them).
  void spin() {
    for (int i = 0; i < 5; ++i) {
      runLoopWork();
      clock.advance(0us);
    }
  }

  FakeIpcServer& server() { return *servers.back(); }
  // The core connects back on the current socket server.
  void connectCore() { server().push(tarn::IpcEventKind::connected); }
  std::shared_ptr<FakeLease> lease(std::size_t index) { return launcher->leases.at(index); }

  ManualClock clock;
  std::shared_ptr<FakeLauncher> launcher = std::make_shared<FakeLauncher>();
  std::vector<std::shared_ptr<FakeIpcServer>> servers;
  int sessions = 0;
  std::unique_ptr<DesktopCoreLifecycle> lifecycle = std::make_unique<DesktopCoreLifecycle>(
      std::make_shared<FakeResolver>(launcher),
      [this] {
        auto server = std::make_shared<FakeIpcServer>();
        servers.push_back(server);
        return std::make_shared<IpcCoreTransport>(
            "/run/korvel/core.sock",
            [server](std::string) -> QCoro::Task<std::shared_ptr<tarn::IpcServer>> { co_return server; }, clock);
      },
      DesktopCoreLifecycle::Options{.sessionIdFactory = [this] { return "session-" + std::to_string(++sessions); },
                                    .clock = &clock});
  std::vector<DesktopCoreFailureCode> failures;
  std::vector<std::string> failureTexts;
  std::vector<DesktopCorePhase> phases;
  bool statesEnded = false;

 private:
  Subscription _failureSubscription;
  Subscription _stateSubscription;
};

TEST_F(DesktopCoreLifecycleTest, StartsTheCoreOnceAndKeepsTheSession) {
  TaskProbe<CoreLifecycleResult> start(lifecycle->start());
  spin();
  EXPECT_EQ(launcher->socketPaths, std::vector<std::string>{"/run/korvel/core.sock"});
  EXPECT_EQ(lifecycle->state().phase(), DesktopCorePhase::starting);
  // Only the process that was started may take the socket.
  EXPECT_EQ(server().expectedPeers, std::vector<std::uint32_t>{1000});
  EXPECT_EQ(outcomeOf(start), "pending");

  connectCore();
  spin();
  EXPECT_EQ(outcomeOf(start), "applied");
  ASSERT_NE(lifecycle->state().session(), nullptr);
  EXPECT_EQ(lifecycle->state().session()->id, "session-1");
  EXPECT_EQ(lifecycle->state().session()->generation, 1);
  EXPECT_EQ(lifecycle->state().session()->pid(), 1000);

  TaskProbe<CoreLifecycleResult> again(lifecycle->start());
  spin();
  EXPECT_EQ(outcomeOf(again), "applied");
  EXPECT_EQ(launcher->leases.size(), 1u);
  EXPECT_EQ(lease(0)->stopCalls, 0);
  EXPECT_EQ(phases, (std::vector<DesktopCorePhase>{DesktopCorePhase::starting, DesktopCorePhase::running}));
}

TEST_F(DesktopCoreLifecycleTest, RequestsMadeTogetherMeetOneStart) {
  TaskProbe<CoreLifecycleResult> start(lifecycle->start());
  TaskProbe<CoreLifecycleResult> restart(lifecycle->restart());
  TaskProbe<CoreLifecycleResult> startAgain(lifecycle->start());
  spin();
  connectCore();
  spin();
  EXPECT_EQ(launcher->leases.size(), 1u);
  EXPECT_EQ(outcomeOf(start), "coalesced");
  EXPECT_EQ(outcomeOf(restart), "coalesced");
  EXPECT_EQ(outcomeOf(startAgain), "applied");
  EXPECT_EQ(lifecycle->revision(), 3);
}

TEST_F(DesktopCoreLifecycleTest, ARestartStopsTheRunningCoreAndStartsAFreshOne) {
  TaskProbe<CoreLifecycleResult> start(lifecycle->start());
  spin();
  connectCore();
  spin();
  lease(0)->hold.emplace();
  TaskProbe<CoreLifecycleResult> restart(lifecycle->restart());
  spin();
  EXPECT_EQ(lifecycle->state().phase(), DesktopCorePhase::stopping);
  EXPECT_EQ(lease(0)->stopCalls, 1);
  EXPECT_EQ(lease(0)->limits, std::vector<CoreProcessLease::Duration>{10s});
  // The core's connection closes as it exits: no failure. The server expected the stopped
  // core, and would refuse the new one if it connected before its process id is known: the
  // new core gets a server of its own.
  server().push(tarn::IpcEventKind::disconnected);
  lease(0)->hold->complete();
  spin();
  EXPECT_TRUE(failures.empty());
  EXPECT_EQ(servers.size(), 2u);
  ASSERT_EQ(launcher->leases.size(), 2u);
  connectCore();
  spin();
  EXPECT_EQ(outcomeOf(restart), "applied");
  EXPECT_EQ(lifecycle->state().session()->generation, 1);
  EXPECT_EQ(lifecycle->state().session()->id, "session-2");

  // An exit without a disconnect leaves a server that still counts the old peer: it is
  // replaced too.
  TaskProbe<CoreLifecycleResult> third(lifecycle->restart());
  spin();
  EXPECT_EQ(servers.size(), 3u);
  connectCore();
  spin();
  EXPECT_EQ(outcomeOf(third), "applied");
  EXPECT_EQ(lifecycle->state().session()->generation, 1);
}

// A core that exits without its connection closing is given one turn of the loop for the
// disconnect, counted on the lifecycle's clock like every other wait.
TEST_F(DesktopCoreLifecycleTest, AStopWaitsOneTurnOfTheInjectedClockForTheDisconnect) {
  TaskProbe<CoreLifecycleResult> start(lifecycle->start());
  spin();
  connectCore();
  spin();
  TaskProbe<CoreLifecycleResult> restart(lifecycle->restart());
  runLoopWork();
  EXPECT_EQ(lease(0)->stopCalls, 1);
  EXPECT_EQ(lifecycle->state().phase(), DesktopCorePhase::stopping) << "waiting for the turn";
  EXPECT_EQ(servers.size(), 1u);

  clock.advance(0us);
  runLoopWork();
  EXPECT_EQ(servers.size(), 2u) << "no disconnect came: the server is replaced";
  EXPECT_EQ(launcher->leases.size(), 2u);
}

TEST_F(DesktopCoreLifecycleTest, ACloseCutsAStartShort) {
  struct Case {
    const char* name;
    bool closeWhileLaunching;
  };
  for (const Case c : {Case{"while waiting for the connection", false}, Case{"while launching", true}}) {
    SCOPED_TRACE(c.name);
    // The lifecycle before is closed, as its owner must before letting it go.
    TaskProbe<CoreLifecycleResult> previous(lifecycle->close());
    spin();
    ASSERT_TRUE(previous.done());
    launcher = std::make_shared<FakeLauncher>();
    lifecycle = std::make_unique<DesktopCoreLifecycle>(
        std::make_shared<FakeResolver>(launcher),
        [this] {
          auto server = std::make_shared<FakeIpcServer>();
          servers.push_back(server);
          return std::make_shared<IpcCoreTransport>(
              "/run/korvel/core.sock",
              [server](std::string) -> QCoro::Task<std::shared_ptr<tarn::IpcServer>> { co_return server; }, clock);
        },
        DesktopCoreLifecycle::Options{.clock = &clock});
    if (c.closeWhileLaunching) launcher->gate.emplace();
    TaskProbe<CoreLifecycleResult> start(lifecycle->start());
    spin();
    TaskProbe<CoreLifecycleResult> close(lifecycle->close());
    spin();
    if (c.closeWhileLaunching) {
      // A launch is not interrupted; its process is stopped once it is there.
      EXPECT_EQ(outcomeOf(close), "pending");
      launcher->gate->complete();
      spin();
    }
    EXPECT_EQ(outcomeOf(start), "superseded");
    EXPECT_EQ(outcomeOf(close), "applied");
    ASSERT_EQ(launcher->leases.size(), 1u);
    EXPECT_EQ(lease(0)->stopCalls, 1);
    EXPECT_EQ(lifecycle->state().phase(), DesktopCorePhase::closed);

    const int revision = lifecycle->revision();
    TaskProbe<CoreLifecycleResult> late(lifecycle->start());
    TaskProbe<CoreLifecycleResult> secondClose(lifecycle->close());
    spin();
    EXPECT_EQ(outcomeOf(late), "failed: lifecycle_closed");
    EXPECT_EQ(outcomeOf(secondClose), "applied");
    EXPECT_EQ(lifecycle->revision(), revision);
  }
}

TEST_F(DesktopCoreLifecycleTest, AStartFailsWhenNoConnectionComesWithinTenSecondsOfTheLaunch) {
  struct Case {
    const char* name;
    bool exits;
    const char* outcome;
  };
  for (const Case c : {Case{"the process exits when told", true, "failed: start_failed"},
                       Case{"the process stays", false, "failed: process_exit_unconfirmed"}}) {
    SCOPED_TRACE(c.name);
    launcher->leases.clear();
    launcher->leasesExit = c.exits;
    launcher->gate.emplace();
    TaskProbe<CoreLifecycleResult> start(lifecycle->start());
    spin();
    // The launch takes four seconds; the limit counts from before it.
    clock.advance(4s);
    launcher->gate->complete();
    launcher->gate.reset();
    spin();
    clock.advance(6s - 1us);
    spin();
    EXPECT_EQ(outcomeOf(start), "pending");
    EXPECT_EQ(lease(0)->stopCalls, 0);
    clock.advance(1us);
    spin();
    EXPECT_EQ(lease(0)->stopCalls, 1);
    EXPECT_EQ(outcomeOf(start), c.outcome);
    if (c.exits) {
      EXPECT_EQ(causeOf(start), "Core transport connection timed out");
    }
    EXPECT_EQ(lifecycle->state().phase(), DesktopCorePhase::failed);
  }
  // The process that stayed is stopped again before the next start.
  auto orphan = lease(0);
  orphan->exits = true;
  TaskProbe<CoreLifecycleResult> next(lifecycle->start());
  spin();
  EXPECT_EQ(orphan->stopCalls, 2);
  ASSERT_EQ(launcher->leases.size(), 2u);
  connectCore();
  spin();
  EXPECT_EQ(outcomeOf(next), "applied");
}

TEST_F(DesktopCoreLifecycleTest, AnOrphanThatStillDoesNotExitFailsTheNextStep) {
  launcher->leasesExit = false;
  TaskProbe<CoreLifecycleResult> first(lifecycle->start());
  spin();
  clock.advance(10s);
  spin();
  EXPECT_EQ(outcomeOf(first), "failed: process_exit_unconfirmed");
  TaskProbe<CoreLifecycleResult> second(lifecycle->start());
  spin();
  EXPECT_EQ(outcomeOf(second), "failed: process_exit_unconfirmed");
  EXPECT_EQ(lease(0)->stopCalls, 2);
  EXPECT_EQ(launcher->leases.size(), 1u);
}

TEST_F(DesktopCoreLifecycleTest, ALeaseWithAnotherSessionIdIsStoppedAndRefused) {
  launcher->lieAboutSession = true;
  TaskProbe<CoreLifecycleResult> start(lifecycle->start());
  spin();
  EXPECT_EQ(outcomeOf(start), "failed: session_mismatch");
  EXPECT_EQ(lease(0)->stopCalls, 1);
}

TEST_F(DesktopCoreLifecycleTest, ALostSessionIsPublishedAndNotRestarted) {
  TaskProbe<CoreLifecycleResult> start(lifecycle->start());
  spin();
  connectCore();
  spin();
  ASSERT_EQ(outcomeOf(start), "applied");
  lease(0)->hold.emplace();

  server().push(tarn::IpcEventKind::disconnected);
  spin();
  EXPECT_EQ(failures, std::vector{DesktopCoreFailureCode::unexpectedDisconnect});
  EXPECT_EQ(lifecycle->state().phase(), DesktopCorePhase::failed);
  EXPECT_EQ(lease(0)->stopCalls, 1);
  ASSERT_EQ(failureTexts.size(), 1u);
  EXPECT_EQ(failureTexts[0],
            "DesktopCoreFailure(unexpected_disconnect, DesktopCorePhase.running, revision: 1, session: session-1, "
            "owner: CoreProcessOwner.direct, pid: 1000, generation: 1, cause: null)");

  // The next start waits for the clean-up of the lost process.
  TaskProbe<CoreLifecycleResult> next(lifecycle->start());
  spin();
  EXPECT_EQ(launcher->leases.size(), 1u);
  lease(0)->hold->complete();
  spin();
  ASSERT_EQ(launcher->leases.size(), 2u);
  connectCore();
  spin();
  EXPECT_EQ(outcomeOf(next), "applied");
  EXPECT_EQ(failures.size(), 1u);
}

TEST_F(DesktopCoreLifecycleTest, OnlyTheSessionsOwnConnectionCounts) {
  TaskProbe<CoreLifecycleResult> start(lifecycle->start());
  spin();
  connectCore();
  spin();
  ASSERT_EQ(lifecycle->state().session()->generation, 1);
  // Another connection (number 2) takes the socket and goes: not the session's.
  connectCore();
  server().push(tarn::IpcEventKind::disconnected);
  spin();
  EXPECT_TRUE(failures.empty());
  EXPECT_EQ(lifecycle->state().phase(), DesktopCorePhase::running);

  // A failing transport ends the session whatever the connection.
  server().push(tarn::IpcEventKind::failed, std::string("socket gone"));
  spin();
  EXPECT_EQ(failures, std::vector{DesktopCoreFailureCode::transportFailed});
  EXPECT_EQ(lease(0)->stopCalls, 1);
}

// The start never had a running core to report: it fails, and the loss is published like a
// crash so that the status shows it.
TEST_F(DesktopCoreLifecycleTest, AConnectionThatEndsBeforeTheStartResumesFailsTheStart) {
  TaskProbe<CoreLifecycleResult> start(lifecycle->start());
  spin();
  connectCore();
  server().push(tarn::IpcEventKind::disconnected);
  spin();
  EXPECT_EQ(outcomeOf(start), "failed: unexpected_disconnect");
  EXPECT_EQ(failures, std::vector{DesktopCoreFailureCode::unexpectedDisconnect});
  EXPECT_EQ(lifecycle->state().phase(), DesktopCorePhase::failed);
  EXPECT_EQ(lease(0)->stopCalls, 1);
}

TEST_F(DesktopCoreLifecycleTest, ARestartWhoseCoreDoesNotExitKeepsTheSessionForTheNextStep) {
  TaskProbe<CoreLifecycleResult> start(lifecycle->start());
  spin();
  connectCore();
  spin();
  lease(0)->exits = false;
  TaskProbe<CoreLifecycleResult> restart(lifecycle->restart());
  spin();
  EXPECT_EQ(outcomeOf(restart), "failed: process_exit_unconfirmed");
  EXPECT_EQ(lifecycle->state().phase(), DesktopCorePhase::failed);
  EXPECT_EQ(launcher->leases.size(), 1u);

  lease(0)->exits = true;
  TaskProbe<CoreLifecycleResult> next(lifecycle->start());
  spin();
  EXPECT_EQ(lease(0)->stopCalls, 2);
  ASSERT_EQ(launcher->leases.size(), 2u);
}

TEST_F(DesktopCoreLifecycleTest, AFailedStartIsDiagnosedForCrashReporting) {
  std::vector<CoreStartupDiagnostic> reported;
  const auto previous = setCoreStartupReporter([&](const CoreStartupDiagnostic& d) { reported.push_back(d); });

  TaskProbe<CoreLifecycleResult> timedOut(lifecycle->start());
  spin();
  clock.advance(10s);
  spin();
  ASSERT_EQ(outcomeOf(timedOut), "failed: start_failed");

  launcher->failure = std::make_exception_ptr(process::ProcessException("KorvelCore: no such file", ENOENT));
  TaskProbe<CoreLifecycleResult> notStarted(lifecycle->start());
  spin();
  ASSERT_EQ(outcomeOf(notStarted), "failed: start_failed");
  setCoreStartupReporter(previous);

  ASSERT_EQ(reported.size(), 2u);
  EXPECT_EQ(reported[0].reason, CoreStartupReason::handshakeTimeout);
  EXPECT_EQ(reported[0].stage, CoreStartupStage::handshake);
  EXPECT_TRUE(reported[0].leaseAcquired);
  EXPECT_EQ(reported[0].owner, CoreProcessOwner::direct);
  EXPECT_EQ(reported[0].ipcReadyMs, 0);
  EXPECT_EQ(reported[0].elapsedMs, 10'000);
  EXPECT_EQ(reported[0].ipcPeerSeenMs, std::nullopt);

  EXPECT_EQ(reported[1].reason, CoreStartupReason::processCreationFailed);
  EXPECT_EQ(reported[1].stage, CoreStartupStage::startProcess);
  EXPECT_FALSE(reported[1].leaseAcquired);
  EXPECT_EQ(reported[1].osError, ENOENT);
}

TEST_F(DesktopCoreLifecycleTest, CloseStopsTheCoreAndEndsTheStreams) {
  TaskProbe<CoreLifecycleResult> start(lifecycle->start());
  spin();
  connectCore();
  spin();
  TaskProbe<CoreLifecycleResult> close(lifecycle->close());
  spin();
  EXPECT_EQ(outcomeOf(close), "applied");
  EXPECT_EQ(lease(0)->stopCalls, 1);
  EXPECT_TRUE(statesEnded);
  EXPECT_EQ(phases.back(), DesktopCorePhase::closed);
  EXPECT_EQ(lifecycle->binding().state(), DesktopTransportState::closed);
  EXPECT_TRUE(failures.empty());
}

}  // namespace
}  // namespace korvel::core
