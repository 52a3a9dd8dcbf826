// Starting the core, its lease, and the diagnosis of failed starts.

#include "korvel_app/core/desktop/launcher.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <cerrno>
#include <fstream>
#include <regex>

#include <nlohmann/json.hpp>

#include "korvel_app/common/tests/log_capture.h"
#include "korvel_app/core/desktop/helper_client.h"
#include "korvel_app/core/desktop/launch_policy.h"
#include "korvel_app/core/desktop/startup_diagnostic.h"
#include "korvel_app/core/desktop/transport.h"
#include "platform/async/microtask.h"
#include "platform/process/command_runner.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/manual_clock.h"
#include "platform/testsupport/temp_dir.h"

namespace korvel::core {
namespace {

using common::LogLevel;
using common::testing::LogCapture;
using korvel::testing::ManualClock;
using korvel::testing::processEventsUntil;
using korvel::testing::runUntilComplete;
using korvel::testing::TaskProbe;
using namespace std::chrono_literals;

// A child that counts the terminations it gets and exits when the test says so.
class FakeChild : public CoreChildProcess {
 public:
  std::int64_t pid() const override { return 4242; }
  bool hasEnded() const override { return exit.isCompleted(); }
  bool hasStdio() const override { return stdio; }
  bool terminate() override {
    ++terminations;
    return true;
  }
  QCoro::Task<int> exitCode() override { return exit.future(); }

  async::Completer<int> exit;
  int terminations = 0;
  bool stdio = true;
};

std::string resultText(const TaskProbe<CoreProcessStopResult>& probe) {
  if (!probe.done()) return "pending";
  const auto r = probe.get();
  return std::string(r.signalSent ? "signalled" : "not signalled") + (r.exitConfirmed ? ", exited" : ", running");
}

TEST(DirectCoreLease, StopsInFlightShareOneSignalAndOneResult) {
  ManualClock clock;
  auto child = std::make_shared<FakeChild>();
  auto lease = std::make_shared<DirectCoreLease>("s", child, clock);
  TaskProbe<CoreProcessStopResult> first(lease->stop(10s));
  TaskProbe<CoreProcessStopResult> second(lease->stop(10s));
  async::drainMicrotasks();
  EXPECT_EQ(child->terminations, 1);
  child->exit.complete(0);
  clock.advance(0s);
  EXPECT_EQ(resultText(first), "signalled, exited");
  EXPECT_EQ(resultText(second), "signalled, exited");

  // A confirmed stop is the answer from now on, without another signal.
  TaskProbe<CoreProcessStopResult> later(lease->stop(10s));
  clock.advance(0s);
  EXPECT_EQ(resultText(later), "signalled, exited");
  EXPECT_EQ(child->terminations, 1);
}

TEST(DirectCoreLease, AStopThatDidNotSeeTheExitIsRepeatedWithANewSignal) {
  ManualClock clock;
  auto child = std::make_shared<FakeChild>();
  auto lease = std::make_shared<DirectCoreLease>("s", child, clock);
  TaskProbe<CoreProcessStopResult> first(lease->stop(10s));
  clock.advance(10s - 1us);
  EXPECT_EQ(resultText(first), "pending");
  clock.advance(1us);
  EXPECT_EQ(resultText(first), "signalled, running");

  TaskProbe<CoreProcessStopResult> second(lease->stop(10s));
  clock.advance(1s);
  EXPECT_EQ(child->terminations, 2);
  child->exit.complete(143);
  clock.advance(0s);
  EXPECT_EQ(resultText(second), "signalled, exited");
}

TEST(DirectCoreLease, AnEndedProcessIsNotSignalled) {
  ManualClock clock;
  auto child = std::make_shared<FakeChild>();
  child->exit.complete(0);
  auto lease = std::make_shared<DirectCoreLease>("s", child, clock);
  TaskProbe<CoreProcessStopResult> stop(lease->stop(10s));
  clock.advance(0s);
  EXPECT_EQ(resultText(stop), "not signalled, exited");
  EXPECT_EQ(child->terminations, 0);
}

TEST(DirectCoreLauncher, PassesTheSocketPathAsTheOnlyArgument) {
  auto child = std::make_shared<FakeChild>();
  QString program;
  QStringList arguments;
  DirectCoreLauncher launcher(
      [&](QString p, QStringList a) -> QCoro::Task<std::shared_ptr<CoreChildProcess>> {
        program = p;
        arguments = a;
        std::shared_ptr<CoreChildProcess> started = child;
        co_return started;
      },
      QStringLiteral("/opt/korvel/KorvelCore"));
  auto lease = runUntilComplete(launcher.launch("/run/korvel/core.sock", "abc"));
  EXPECT_EQ(program, QStringLiteral("/opt/korvel/KorvelCore"));
  EXPECT_EQ(arguments, QStringList{QStringLiteral("/run/korvel/core.sock")});
  EXPECT_EQ(lease->sessionId(), "abc");
  EXPECT_EQ(lease->pid(), 4242);
  EXPECT_EQ(lease->owner(), CoreProcessOwner::direct);

  child->stdio = false;
  try {
    runUntilComplete(launcher.launch("/run/korvel/core.sock", "abc"));
    FAIL() << "must refuse a child without its streams";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "stdio is not connected");
  }
}

TEST(StartCoreProcess, LogsTheCoresErrorOutputAndReportsItsExit) {
  LogCapture capture;
  // Two arguments: the core prints its usage on standard error and exits.
  auto child = runUntilComplete(startCoreProcess(QStringLiteral(KORVEL_CORE_EXECUTABLE),
                                                 {QStringLiteral("one"), QStringLiteral("two")}));
  EXPECT_GT(child->pid(), 0);
  EXPECT_EQ(runUntilComplete(child->exitCode()), 64);
  EXPECT_TRUE(child->hasEnded());
  EXPECT_FALSE(child->terminate());
  ASSERT_TRUE(processEventsUntil([&] { return !capture.lines().empty(); }, 5s));
  EXPECT_EQ(capture.lines().front(), (LogCapture::Line{LogLevel::warning, "[APP] usage: KorvelCore <socket path>\n"}));
}

TEST(StartCoreProcess, DropsStandardOutputAndSkipsErrorChunksThatAreNotUtf8) {
  LogCapture capture;
  // A shell stands in for a core that writes to both streams, the second error chunk broken.
  auto child = runUntilComplete(startCoreProcess(
      QStringLiteral("/bin/sh"),
      {QStringLiteral("-c"), QStringLiteral("echo to-stdout; echo to-stderr >&2; sleep 0.2; printf '\\377' >&2")}));
  EXPECT_EQ(runUntilComplete(child->exitCode()), 0);
  ASSERT_TRUE(processEventsUntil([&] { return capture.lines().size() >= 2; }, 5s));
  EXPECT_EQ(capture.lines(), (std::vector<LogCapture::Line>{
                                 {LogLevel::warning, "[APP] to-stderr\n"},
                                 {LogLevel::error, "[APP] Core standard error output is not valid UTF-8 (1 bytes)"}}));
}

TEST(StartCoreProcess, AMissingExecutableFailsWithTheSystemsCode) {
  try {
    runUntilComplete(startCoreProcess(QStringLiteral("/nonexistent/KorvelCore"), {QStringLiteral("x")}));
    FAIL() << "must not start";
  } catch (const process::ProcessException& e) {
    EXPECT_EQ(e.errorCode(), ENOENT);
  }
}

TEST(CorePath, IsBesideTheRunningExecutable) {
  // The build puts the tests beside the stand-in core.
  EXPECT_EQ(QFileInfo(corePath()).canonicalFilePath(),
            QFileInfo(QStringLiteral(KORVEL_CORE_EXECUTABLE)).canonicalFilePath());
  EXPECT_TRUE(corePath().endsWith(QStringLiteral("/KorvelCore")));
}

TEST(ReadCoreChecksum, AcceptsOnlySixtyFourLowercaseHexDigits) {
  const std::string digest(64, 'a');
  struct Case {
    const char* name;
    std::optional<std::string> manifest;
    std::string checksum;
  };
  const Case cases[] = {
      {"a valid checksum", R"({"coreSha256":")" + digest + R"(","version":"1"})", digest},
      {"upper case", R"({"coreSha256":")" + std::string(64, 'A') + R"("})", ""},
      {"too short", R"({"coreSha256":")" + std::string(63, 'a') + R"("})", ""},
      {"a trailing line feed", R"({"coreSha256":")" + digest + R"(\n"})", ""},
      {"not a text", R"({"coreSha256":12})", ""},
      {"not a map", R"([")" + digest + R"("])", ""},
      {"not JSON", "coreSha256=" + digest, ""},
      {"no file", std::nullopt, ""},
  };
  for (const auto& c : cases) {
    korvel::testing::TempDir dir;
    if (c.manifest) std::ofstream(dir.filePath(QStringLiteral("manifest.json")).toStdString()) << *c.manifest;
    EXPECT_EQ(readCoreChecksum(dir.path()), c.checksum) << c.name;
  }
}

TEST(HelperClient, PointsAtLoopbackAndBesideTheExecutable) {
  HelperClient& client = helperClient();
  EXPECT_EQ(client.baseUrl().toString(), QStringLiteral("http://127.0.0.1:47890"));
  EXPECT_TRUE(client.helperPath().endsWith(QStringLiteral("/KorvelHelperService")));
  EXPECT_EQ(&client, &helperClient());
}

TEST(CreateCoreSessionId, ThirtyTwoLowercaseHexDigitsEachTime) {
  const std::string a = createCoreSessionId();
  const std::string b = createCoreSessionId();
  EXPECT_TRUE(std::regex_match(a, std::regex("[0-9a-f]{32}"))) << a;
  EXPECT_NE(a, b);
}

// ---- diagnosis of a failed start ----

std::exception_ptr timeoutError() {
  return std::make_exception_ptr(TransportTimeoutError("Core transport connection timed out", 10s));
}

TEST(CoreStartupAttempt, ClassifiesByStageAndError) {
  using Reason = CoreStartupReason;
  struct Case {
    const char* name;
    std::function<void(CoreStartupAttempt&)> steps;
    std::exception_ptr error;
    Reason reason;
  };
  const auto toHandshake = [](CoreStartupAttempt& a) {
    a.ipcReady();
    a.launcherChosen(CoreProcessOwner::direct);
    a.handshake();
  };
  const Case cases[] = {
      {"session mismatch", toHandshake,
       std::make_exception_ptr(DesktopCoreFailure(
           {.code = DesktopCoreFailureCode::sessionMismatch, .phase = DesktopCorePhase::starting, .revision = 1})),
       Reason::sessionMismatch},
      {"peer pid mismatch", {},
       std::make_exception_ptr(DesktopCoreFailure(
           {.code = DesktopCoreFailureCode::peerPidMismatch, .phase = DesktopCorePhase::starting, .revision = 1})),
       Reason::peerPidMismatch},
      {"bind time-out", {}, std::make_exception_ptr(async::TimeoutError(10s)), Reason::ipcBindTimeout},
      {"bind failure", {}, std::make_exception_ptr(std::runtime_error("address in use")), Reason::ipcBindFailed},
      {"resolving", [](CoreStartupAttempt& a) { a.ipcReady(); }, std::make_exception_ptr(std::runtime_error("x")),
       Reason::launcherResolutionFailed},
      {"process creation",
       [](CoreStartupAttempt& a) {
         a.ipcReady();
         a.launcherChosen(CoreProcessOwner::direct);
       },
       std::make_exception_ptr(process::ProcessException("denied", EACCES)), Reason::processCreationFailed},
      {"helper start",
       [](CoreStartupAttempt& a) {
         a.ipcReady();
         a.launcherChosen(CoreProcessOwner::helper);
       },
       std::make_exception_ptr(HelperServiceException(HelperServiceErrorCode::processLaunchFailed, "os error 5")),
       Reason::helperStartFailed},
      {"another start error",
       [](CoreStartupAttempt& a) {
         a.ipcReady();
         a.launcherChosen(CoreProcessOwner::direct);
       },
       std::make_exception_ptr(std::runtime_error("x")), Reason::unexpected},
      {"handshake time-out", toHandshake, timeoutError(), Reason::handshakeTimeout},
      {"handshake failure", toHandshake,
       std::make_exception_ptr(TransportStateError("Core transport closed before connection")),
       Reason::ipcHandshakeFailed},
  };
  for (const auto& c : cases) {
    ManualClock clock;
    auto attempt = std::make_shared<CoreStartupAttempt>(clock);
    if (c.steps) c.steps(*attempt);
    clock.advance(1500ms);
    const CoreStartupDiagnostic d = attempt->classify(c.error);
    EXPECT_EQ(d.reason, c.reason) << c.name;
    EXPECT_EQ(d.elapsedMs, 1500) << c.name;
    EXPECT_TRUE(attempt->finished()) << c.name;
  }
}

TEST(CoreStartupAttempt, ABindTimeOutHasNoLeaseAndNoOwner) {
  ManualClock clock;
  auto attempt = std::make_shared<CoreStartupAttempt>(clock);
  const auto d = attempt->classify(std::make_exception_ptr(async::TimeoutError(10s)));
  EXPECT_EQ(d.stage, CoreStartupStage::bindIpc);
  EXPECT_FALSE(d.leaseAcquired);
  EXPECT_EQ(d.owner, std::nullopt);
  EXPECT_EQ(d.ipcReadyMs, std::nullopt);
}

TEST(CoreStartupAttempt, AnExitBeforeAnyConnectionIsNotAHandshakeTimeOut) {
  ManualClock clock;
  auto child = std::make_shared<FakeChild>();
  auto attempt = std::make_shared<CoreStartupAttempt>(clock);
  clock.advance(20ms);
  attempt->ipcReady();
  attempt->launcherChosen(CoreProcessOwner::direct);
  clock.advance(30ms);
  attempt->leaseAcquired(std::make_shared<DirectCoreLease>("s", child, clock));
  attempt->handshake();
  child->exit.complete(3);
  clock.advance(10s);
  const auto d = attempt->classify(timeoutError());
  EXPECT_EQ(d.reason, CoreStartupReason::exitedBeforeHandshake);
  EXPECT_EQ(d.exitCode, 3);
  EXPECT_EQ(d.ipcReadyMs, 20);
  EXPECT_EQ(d.leaseAcquiredMs, 50);
  EXPECT_TRUE(d.leaseAcquired);
  EXPECT_EQ(d.owner, CoreProcessOwner::direct);

  // Once a connection was seen it is a time-out again, and the first sighting is kept.
  auto seen = std::make_shared<CoreStartupAttempt>(clock);
  clock.advance(5ms);
  EXPECT_EQ(seen->peerSeen(), 5);
  clock.advance(5ms);
  EXPECT_EQ(seen->peerSeen(), 5);
  seen->ipcReady();
  seen->handshake();
  EXPECT_EQ(seen->classify(timeoutError()).reason, CoreStartupReason::handshakeTimeout);
}

TEST(CoreStartupAttempt, AnExitAfterTheAttemptFinishedIsNotRecorded) {
  ManualClock clock;
  auto child = std::make_shared<FakeChild>();
  auto attempt = std::make_shared<CoreStartupAttempt>(clock);
  attempt->leaseAcquired(std::make_shared<DirectCoreLease>("s", child, clock));
  attempt->finish();
  child->exit.complete(1);
  clock.advance(0s);
  EXPECT_EQ(attempt->exitCode(), std::nullopt);
}

TEST(CoreStartupOsError, FromProcessesHelpersAndWrappedCauses) {
  struct Case {
    const char* name;
    std::exception_ptr error;
    std::optional<int> osError;
  };
  const Case cases[] = {
      {"process error", std::make_exception_ptr(process::ProcessException("x", 13)), 13},
      {"process error without a code", std::make_exception_ptr(process::ProcessException("x", 0)), std::nullopt},
      {"wrapped in a lifecycle failure",
       std::make_exception_ptr(
           DesktopCoreFailure({.code = DesktopCoreFailureCode::startFailed,
                               .phase = DesktopCorePhase::starting,
                               .revision = 1,
                               .cause = std::make_exception_ptr(process::ProcessException("x", 2))})),
       2},
      {"helper data",
       std::make_exception_ptr(HelperServiceException(HelperServiceErrorCode::processLaunchFailed, "os error 5",
                                                      AnyValue(Json{{"osError", 1260}}))),
       1260},
      {"helper message",
       std::make_exception_ptr(
           HelperServiceException(HelperServiceErrorCode::processLaunchFailed, "failed (os error 577)")),
       577},
      {"another helper code",
       std::make_exception_ptr(HelperServiceException(HelperServiceErrorCode::other, "os error 5")), std::nullopt},
      {"anything else", std::make_exception_ptr(std::runtime_error("os error 5")), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(coreStartupOsError(c.error), c.osError) << c.name;
}

TEST(CoreLaunchPolicyHint, OnlyForThePolicyCodes) {
  int reads = 0;
  const auto previous = std::exchange(smartAppControlStateReader(), [&] {
    ++reads;
    return SmartAppControlState::unknown;
  });
  const auto hint = [](int code) {
    return coreLaunchPolicyHint(std::make_exception_ptr(process::ProcessException("refused", code)));
  };
  ASSERT_TRUE(hint(EACCES).has_value());
  EXPECT_NE(hint(EACCES)->find("(error 13)"), std::string::npos);
  EXPECT_TRUE(hint(EPERM).has_value());
  for (const int other : {ENOENT, 577, 1260}) EXPECT_EQ(hint(other), std::nullopt) << other;
  EXPECT_EQ(reads, 3);
  smartAppControlStateReader() = previous;
}

TEST(DesktopCoreFailure, TakesWhatItKnowsFromTheLease) {
  auto lease = std::make_shared<DirectCoreLease>("abc", std::make_shared<FakeChild>());
  const DesktopCoreFailure failure({.code = DesktopCoreFailureCode::processExitUnconfirmed,
                                    .phase = DesktopCorePhase::stopping,
                                    .revision = 4,
                                    .lease = lease.get()});
  EXPECT_STREQ(failure.what(),
               "DesktopCoreFailure(process_exit_unconfirmed, DesktopCorePhase.stopping, revision: 4, session: abc, "
               "owner: CoreProcessOwner.direct, pid: 4242, generation: null, cause: null)");
  const DesktopCoreFailure bare(
      {.code = DesktopCoreFailureCode::lifecycleClosed, .phase = DesktopCorePhase::closed, .revision = 7});
  EXPECT_STREQ(bare.what(),
               "DesktopCoreFailure(lifecycle_closed, DesktopCorePhase.closed, revision: 7, session: null, owner: null, "
               "pid: null, generation: null, cause: null)");
}

}  // namespace
}  // namespace korvel::core
