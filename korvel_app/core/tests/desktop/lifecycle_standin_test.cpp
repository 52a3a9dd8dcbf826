// The core service and its lifecycle with the stand-in core, started for real in its test
// modes, over the native library's socket server. Where a case waits for a limit to pass,
// the limit is shortened so that it takes seconds, not tens of seconds; a core that is
// expected to connect keeps the full ten seconds, however slowly the machine starts it.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QProcess>
#include <chrono>
#include <set>

#include "korvel_app/core/desktop/launcher.h"
#include "korvel_app/core/desktop/lifecycle.h"
#include "korvel_app/core/desktop/rpc_client.h"
#include "korvel_app/core/desktop/startup_diagnostic.h"
#include "korvel_app/core/desktop/transport.h"
#include "korvel_app/core/event.h"
#include "korvel_app/core/service.h"
#include "korvel_app/core/testsupport/outcomes.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/temp_dir.h"
#include "tarn_api/tests/impostor_peer.h"
#include "tarn_api/tests/tarn_test_support.h"

namespace korvel::core {
namespace {

using korvel::core::testing::CrashListener;
using korvel::core::testing::outcomeOf;
using korvel::testing::processEventsUntil;
using korvel::testing::runUntilComplete;
using korvel::testing::TaskProbe;
using namespace std::chrono_literals;

constexpr auto kShortLimit = 1500ms;

// Whether `pid` is a child of this process that has not ended. Asked of the kernel's record of
// our children, never by signalling: once an ended child is reaped its pid may be given to any
// other process (a parallel test's, say), and kill(pid, 0) would call that one alive.
bool alive(std::int64_t pid) {
  siginfo_t info{};
  // WNOWAIT leaves an ended child to the QProcess that reaps it.
  if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return false;
  return info.si_pid == 0;
}

// Counts the stops of every lease it hands out, so that a test sees a process being signalled
// again.
class CountingLease : public CoreProcessLease {
 public:
  explicit CountingLease(std::shared_ptr<CoreProcessLease> lease) : _lease(std::move(lease)) {}
  const std::string& sessionId() const override { return _lease->sessionId(); }
  CoreProcessOwner owner() const override { return _lease->owner(); }
  std::int64_t pid() const override { return _lease->pid(); }
  QCoro::Task<CoreProcessStopResult> stop(Duration limit) override {
    ++stops;
    return _lease->stop(limit);
  }
  std::optional<async::Completer<CoreProcessExit>> exited() override { return _lease->exited(); }
  int stops = 0;

 private:
  std::shared_ptr<CoreProcessLease> _lease;
};

class RecordingLauncher : public CoreProcessLauncher, public DesktopCoreLauncherResolver {
 public:
  CoreProcessOwner owner() const override { return CoreProcessOwner::direct; }
  QCoro::Task<std::shared_ptr<CoreProcessLauncher>> resolve() override { co_return _self.lock(); }
  QCoro::Task<std::shared_ptr<CoreProcessLease>> launch(std::string socketPath, std::string sessionId) override {
    if (raced) {
      // The core's own connection comes second, and its pid is known only once it runs.
      impostors.push_back(std::make_unique<tarn::testing::ImpostorPeer>(socketPath));
      if (!impostors.back()->waitConnected()) throw std::runtime_error("the impostor could not connect");
    }
    std::shared_ptr<CoreProcessLease> lease = co_await _direct.launch(std::move(socketPath), std::move(sessionId));
    pids.push_back(lease->pid());
    if (!countStops) co_return lease;
    auto counting = std::make_shared<CountingLease>(lease);
    leases.push_back(counting);
    co_return counting;
  }
  void setSelf(const std::shared_ptr<RecordingLauncher>& self) { _self = self; }

  // Off: the lifecycle gets the launcher's own leases, as it does in the application.
  bool countStops = true;
  // On: before each launch another process of this user connects to the socket.
  bool raced = false;
  std::vector<std::unique_ptr<tarn::testing::ImpostorPeer>> impostors;
  std::vector<std::shared_ptr<CountingLease>> leases;
  std::vector<std::int64_t> pids;

 private:
  DirectCoreLauncher _direct{startCoreProcess, corePath()};
  std::weak_ptr<RecordingLauncher> _self;
};

// The test modes the next launched cores run in.
class TestModes {
 public:
  explicit TestModes(const char* modes) { qputenv("KORVEL_CORE_TEST_MODE", modes); }
  ~TestModes() { qunsetenv("KORVEL_CORE_TEST_MODE"); }
};

class CoreLifecycleWithStandInTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tarn::testing::initTarnLib();
    launcher->setSelf(launcher);
    useTimeouts({});
  }

  void useTimeouts(DesktopCoreTimeouts timeouts) {
    if (service) {
      runUntilComplete(service->close());
      events.removeListener(&crashes);
    }
    auto lifecycle = std::make_unique<DesktopCoreLifecycle>(
        launcher, [path = socketPath] { return std::make_shared<IpcCoreTransport>(path); },
        DesktopCoreLifecycle::Options{.timeouts = timeouts});
    auto client = std::make_unique<CoreRpcClient>(lifecycle->binding(), CoreRpcClient::Options{.events = &events});
    service = std::make_unique<CoreService>(std::move(lifecycle), std::move(client), events);
    events.addListener(&crashes);
  }

  void TearDown() override {
    runUntilComplete(service->close());
    events.removeListener(&crashes);
    service.reset();
    // Whatever ignored every SIGTERM is ended here, so that no test leaves a process behind.
    for (const auto pid : launcher->pids) {
      if (alive(pid)) ::kill(static_cast<pid_t>(pid), SIGKILL);
    }
    for (const auto pid : launcher->pids) EXPECT_TRUE(exits(pid)) << pid;
  }

  DesktopCoreLifecycle& lifecycle() { return service->lifecycle(); }
  CoreLifecycleResult await(QCoro::Task<CoreLifecycleResult> task) { return runUntilComplete(std::move(task)); }
  std::optional<DesktopCoreFailureCode> failureOf(QCoro::Task<CoreLifecycleResult> task) {
    try {
      runUntilComplete(std::move(task));
    } catch (const DesktopCoreFailure& failure) {
      return failure.code();
    }
    return std::nullopt;
  }
  bool exits(std::int64_t pid) { return processEventsUntil([&] { return !alive(pid); }, 5s); }

  korvel::testing::TempDir dir;
  const std::string socketPath = dir.filePath(QStringLiteral("core.sock")).toStdString();
  std::shared_ptr<RecordingLauncher> launcher = std::make_shared<RecordingLauncher>();
  CoreEventManager events;
  CrashListener crashes;
  std::unique_ptr<CoreService> service;
};

// The clean-up after each test signals the cores still alive: a process that is no child of
// ours, as a reused pid would be, must never count.
TEST(CoreLifecycleWithStandInAlive, CountsOnlyChildrenThatHaveNotEnded) {
  EXPECT_FALSE(alive(::getppid()));
  QProcess child;
  child.start(QStringLiteral("sleep"), {QStringLiteral("30")});
  ASSERT_TRUE(child.waitForStarted(10'000));
  const qint64 pid = child.processId();
  EXPECT_TRUE(alive(pid));
  child.kill();
  ASSERT_TRUE(child.waitForFinished(10'000));
  EXPECT_FALSE(alive(pid));
}

TEST_F(CoreLifecycleWithStandInTest, StartsAnsweringAndStops) {
  EXPECT_EQ(await(lifecycle().start()).outcome, CoreLifecycleOutcome::applied);
  ASSERT_EQ(lifecycle().state().phase(), DesktopCorePhase::running);
  ASSERT_EQ(launcher->leases.size(), 1u);
  const auto pid = launcher->leases[0]->pid();
  EXPECT_EQ(lifecycle().state().session()->pid(), pid);
  EXPECT_FALSE(runUntilComplete(service->isInitialized()));

  runUntilComplete(service->close());
  EXPECT_EQ(lifecycle().state().phase(), DesktopCorePhase::closed);
  EXPECT_TRUE(exits(pid));
  EXPECT_EQ(launcher->leases[0]->stops, 1);
  EXPECT_TRUE(crashes.crashes.empty());
}

// Before every start another process of this user connects to the socket first: each of
// twenty starts holds the core it started, which answers, and the other process is refused.
TEST_F(CoreLifecycleWithStandInTest, AProcessRacingTheCoreToItsSocketIsRefusedAndTheCoreStarts) {
  launcher->raced = true;
  launcher->countStops = false;
  constexpr int kStarts = 20;
  int held = 0;
  for (int round = 0; round < kStarts; ++round) {
    SCOPED_TRACE("start " + std::to_string(round + 1));
    try {
      const auto result = await(round == 0 ? lifecycle().start() : lifecycle().restart());
      EXPECT_EQ(result.outcome, CoreLifecycleOutcome::applied);
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what();
      continue;
    }
    ASSERT_EQ(launcher->pids.size(), static_cast<std::size_t>(round + 1));
    const auto session = lifecycle().state().session();
    const bool holdsItsCore = lifecycle().state().phase() == DesktopCorePhase::running && session &&
                              session->pid() == launcher->pids.back();
    EXPECT_TRUE(holdsItsCore);
    EXPECT_EQ(launcher->impostors.back()->refused(), 1);
    try {
      EXPECT_FALSE(runUntilComplete(service->isInitialized()));  // only the real core answers
      if (holdsItsCore) ++held;
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what();
    }
  }
  EXPECT_EQ(held, kStarts);
  EXPECT_TRUE(crashes.crashes.empty());
}

TEST_F(CoreLifecycleWithStandInTest, ACoreThatNeverConnectsFailsAfterTheConnectLimitAndIsStopped) {
  useTimeouts({.connect = kShortLimit});
  TestModes modes("never-connect");
  const auto started = std::chrono::steady_clock::now();
  try {
    runUntilComplete(lifecycle().start());
    FAIL() << "must fail";
  } catch (const DesktopCoreFailure& failure) {
    EXPECT_EQ(failure.code(), DesktopCoreFailureCode::startFailed);
    EXPECT_EQ(failure.phase(), DesktopCorePhase::starting);
    try {
      std::rethrow_exception(failure.cause());
    } catch (const std::exception& cause) {
      EXPECT_STREQ(cause.what(), "Core transport connection timed out");
    }
  }
  EXPECT_GE(std::chrono::steady_clock::now() - started, kShortLimit);
  ASSERT_EQ(launcher->leases.size(), 1u);
  EXPECT_TRUE(exits(launcher->leases[0]->pid()));
  EXPECT_EQ(lifecycle().state().phase(), DesktopCorePhase::failed);
}

// A core that ends before it connects fails the start when it ends, with its exit code and
// what it last wrote to standard error, well within a connect limit that would take a minute.
TEST_F(CoreLifecycleWithStandInTest, ACoreThatExitsBeforeConnectingFailsAtOnceWithWhatItSaid) {
  useTimeouts({.connect = 60s});
  struct Case {
    const char* modes;
    int code;
    std::string errorOutput;
  };
  for (const Case& c : {Case{"exit-early=3", 3, ""},
                        Case{"no-such-mode", 64, "KorvelCore: unknown test mode: no-such-mode"}}) {
    SCOPED_TRACE(c.modes);
    std::vector<CoreStartupDiagnostic> diagnostics;
    const auto previous = setCoreStartupReporter([&](const CoreStartupDiagnostic& d) { diagnostics.push_back(d); });
    TestModes modes(c.modes);
    launcher->countStops = false;
    try {
      runUntilComplete(lifecycle().start(), 30s);
      ADD_FAILURE() << "must fail";
    } catch (const DesktopCoreFailure& failure) {
      EXPECT_EQ(failure.code(), DesktopCoreFailureCode::startFailed);
      try {
        std::rethrow_exception(failure.cause());
      } catch (const CoreExitedError& exited) {
        EXPECT_EQ(exited.exitCode(), c.code);
        EXPECT_EQ(exited.errorOutput(), c.errorOutput);
      } catch (const std::exception& other) {
        ADD_FAILURE() << "the cause is " << other.what();
      }
    }
    setCoreStartupReporter(previous);
    ASSERT_EQ(diagnostics.size(), 1u);
    EXPECT_EQ(diagnostics[0].reason, CoreStartupReason::exitedBeforeHandshake);
    EXPECT_EQ(diagnostics[0].exitCode, c.code);
    EXPECT_TRUE(diagnostics[0].leaseAcquired);
  }
}

TEST_F(CoreLifecycleWithStandInTest, ACoreThatIgnoresSigtermStaysAnOrphanAndIsSignalledAgain) {
  // The last start here must connect: its limit is left longer.
  useTimeouts({.connect = 3s, .stop = kShortLimit});
  std::int64_t pid = 0;
  {
    TestModes modes("never-connect,ignore-sigterm");
    EXPECT_EQ(failureOf(lifecycle().start()), DesktopCoreFailureCode::processExitUnconfirmed);
    ASSERT_EQ(launcher->leases.size(), 1u);
    pid = launcher->leases[0]->pid();
    EXPECT_TRUE(alive(pid));
    EXPECT_EQ(launcher->leases[0]->stops, 1);

    // The next step signals the orphan again first; it still stays, so the step fails.
    EXPECT_EQ(failureOf(lifecycle().start()), DesktopCoreFailureCode::processExitUnconfirmed);
    EXPECT_EQ(launcher->leases[0]->stops, 2);
    EXPECT_EQ(launcher->leases.size(), 1u);
  }
  // Once it is gone, the orphan's stop is confirmed and a new core starts.
  ::kill(static_cast<pid_t>(pid), SIGKILL);
  ASSERT_TRUE(exits(pid));
  EXPECT_EQ(await(lifecycle().start()).outcome, CoreLifecycleOutcome::applied);
  EXPECT_EQ(launcher->leases[0]->stops, 3);
  EXPECT_EQ(launcher->leases.size(), 2u);
}

TEST_F(CoreLifecycleWithStandInTest, ADroppedConnectionBecomesACrashEventAndNoRestart) {
  TestModes modes("drop-connection");
  std::vector<DesktopCoreFailureCode> failures;
  const auto subscription = lifecycle().failures().listen(
      {.onData = [&](const DesktopCoreFailure& failure) { failures.push_back(failure.code()); }});
  ASSERT_EQ(await(lifecycle().start()).outcome, CoreLifecycleOutcome::applied);
  const auto pid = launcher->leases[0]->pid();

  // The core drops the connection when the first request arrives.
  EXPECT_THROW(runUntilComplete(service->isInitialized()), CoreMethodException);
  ASSERT_TRUE(processEventsUntil([&] { return !crashes.crashes.empty(); }, 5s));
  EXPECT_EQ(crashes.crashes, std::vector<std::string>{"core done"});
  EXPECT_EQ(failures, std::vector{DesktopCoreFailureCode::unexpectedDisconnect});
  EXPECT_EQ(lifecycle().state().phase(), DesktopCorePhase::failed);
  // The lost core is stopped; no other is started.
  EXPECT_TRUE(exits(pid));
  processEventsUntil([] { return false; }, 300ms);
  EXPECT_EQ(launcher->leases.size(), 1u);
}

// The core answers the crash request, then dies of it: the same crash event as a lost core.
TEST_F(CoreLifecycleWithStandInTest, ACrashOnRequestBecomesACrashEventAndNoRestart) {
  ASSERT_EQ(await(lifecycle().start()).outcome, CoreLifecycleOutcome::applied);
  const auto pid = launcher->leases[0]->pid();
  runUntilComplete(service->crash());
  ASSERT_TRUE(processEventsUntil([&] { return !crashes.crashes.empty(); }, 5s));
  EXPECT_EQ(crashes.crashes, std::vector<std::string>{"core done"});
  EXPECT_EQ(lifecycle().state().phase(), DesktopCorePhase::failed);
  EXPECT_TRUE(exits(pid));
  EXPECT_EQ(launcher->leases.size(), 1u);
}

TEST_F(CoreLifecycleWithStandInTest, QuickRestartsMeetOneRestart) {
  ASSERT_EQ(await(lifecycle().start()).outcome, CoreLifecycleOutcome::applied);
  TaskProbe<CoreLifecycleResult> first(lifecycle().restart());
  TaskProbe<CoreLifecycleResult> second(lifecycle().restart());
  TaskProbe<CoreLifecycleResult> third(lifecycle().restart());
  ASSERT_TRUE(processEventsUntil([&] { return third.done(); }, 10s));
  EXPECT_EQ(outcomeOf(first), "coalesced");
  EXPECT_EQ(outcomeOf(second), "coalesced");
  EXPECT_EQ(outcomeOf(third), "applied");
  ASSERT_EQ(launcher->leases.size(), 2u);
  EXPECT_TRUE(exits(launcher->leases[0]->pid()));
  EXPECT_EQ(lifecycle().state().session()->pid(), launcher->leases[1]->pid());
  EXPECT_TRUE(runUntilComplete(service->isInitialized()) == false);
}

TEST_F(CoreLifecycleWithStandInTest, ClosingWhileStartingStopsTheNewCore) {
  TestModes modes("never-connect");
  TaskProbe<CoreLifecycleResult> start(lifecycle().start());
  ASSERT_TRUE(processEventsUntil([&] { return !launcher->leases.empty(); }, 5s));
  const auto pid = launcher->leases[0]->pid();
  TaskProbe<CoreLifecycleResult> close(lifecycle().close());
  ASSERT_TRUE(processEventsUntil([&] { return close.done(); }, 5s));
  EXPECT_EQ(outcomeOf(start), "superseded");
  EXPECT_EQ(outcomeOf(close), "applied");
  EXPECT_TRUE(exits(pid));
  EXPECT_EQ(failureOf(lifecycle().start()), DesktopCoreFailureCode::lifecycleClosed);
}

}  // namespace
}  // namespace korvel::core
