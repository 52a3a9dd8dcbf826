#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "korvel_app/xboard/services/core_startup_report.h"
#include "korvel_app/xboard/services/sentry_bootstrap.h"
#include "korvel_app/xboard/tests/services/recording_transport.h"
#include "platform/async/completer.h"
#include "platform/async/microtask.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::xboard {
namespace {

using korvel::async::Completer;
using korvel::testing::processEventsUntil;
using korvel::testing::runUntilComplete;
using korvel::testing::TaskProbe;
using testing::ReportingTest;

constexpr std::int64_t kHour = 3'600'000;
constexpr std::int64_t kStart = 1'800'000'000'000;

// The stored text, a clock set by hand, and a store that can refuse writes or hold reads.
struct BudgetStore {
  std::optional<std::string> text;
  bool refuseWrites = false;
  int writes = 0;
  std::int64_t now = kStart;
  std::optional<Completer<void>> holdRead;

  std::unique_ptr<CoreStartupReportBudget> budget() {
    return std::make_unique<CoreStartupReportBudget>(
        [this]() -> QCoro::Task<std::optional<std::string>> {
          if (holdRead) co_await *holdRead;
          co_return text;
        },
        [this](std::string next) -> QCoro::Task<bool> {
          ++writes;
          if (refuseWrites) co_return false;
          text = std::move(next);
          co_return true;
        },
        [this] { return now; });
  }
};

bool consume(CoreStartupReportBudget& budget, const std::string& reason) {
  return runUntilComplete(budget.tryConsume(reason));
}

TEST(CoreStartupReportBudget, OneReportPerReasonPerRollingDay) {
  BudgetStore store;
  auto budget = store.budget();
  EXPECT_TRUE(consume(*budget, "handshakeTimeout"));
  store.now += 23 * kHour;
  EXPECT_FALSE(consume(*budget, "handshakeTimeout"));
  store.now = kStart + 24 * kHour;
  EXPECT_TRUE(consume(*budget, "handshakeTimeout"));
  EXPECT_EQ(CoreStartupReportBudget::parse(*store.text),
            (std::map<std::string, std::int64_t>{{"handshakeTimeout", kStart + 24 * kHour}}));
}

TEST(CoreStartupReportBudget, AtMostThreeReasonsPerDay) {
  BudgetStore store;
  auto budget = store.budget();
  EXPECT_TRUE(consume(*budget, "ipcBindFailed"));
  EXPECT_TRUE(consume(*budget, "handshakeTimeout"));
  EXPECT_TRUE(consume(*budget, "sessionMismatch"));
  EXPECT_FALSE(consume(*budget, "unexpected"));
  store.now += 24 * kHour;
  EXPECT_TRUE(consume(*budget, "unexpected"));
}

TEST(CoreStartupReportBudget, TheLimitsHoldAcrossLaunches) {
  BudgetStore store;
  EXPECT_TRUE(consume(*store.budget(), "ipcBindFailed"));
  store.now += kHour;
  EXPECT_FALSE(consume(*store.budget(), "ipcBindFailed"));
}

TEST(CoreStartupReportBudget, AnUnreadableStoredTextCountsAsEmptyAndIsReplaced) {
  const std::string fourEntries = R"({"a":1,"b":2,"c":3,"d":4})";
  const std::string cases[] = {
      "{\"unexpected\":" + std::to_string(kStart) + ",\"pad\":\"" + std::string(480, 'x') + "\"}",
      std::string(513, ' '),
      fourEntries,
      "[1,2]",
      R"({"unexpected":"soon"})",
      "not json",
  };
  ASSERT_EQ(cases[1].size(), 513u);
  for (const std::string& stored : cases) {
    SCOPED_TRACE(stored.substr(0, 40));
    BudgetStore store;
    store.text = stored;
    EXPECT_EQ(CoreStartupReportBudget::parse(stored), std::nullopt);
    auto budget = store.budget();
    EXPECT_TRUE(consume(*budget, "unexpected"));
    EXPECT_EQ(CoreStartupReportBudget::parse(*store.text),
              (std::map<std::string, std::int64_t>{{"unexpected", kStart}}));
    EXPECT_FALSE(consume(*budget, "unexpected"));
  }
}

TEST(CoreStartupReportBudget, ARefusedWriteSpendsNothing) {
  BudgetStore store;
  store.refuseWrites = true;
  auto budget = store.budget();
  EXPECT_FALSE(consume(*budget, "unexpected"));
  store.refuseWrites = false;
  EXPECT_TRUE(consume(*budget, "unexpected"));
  EXPECT_EQ(store.writes, 2);
}

TEST(CoreStartupReportBudget, CallsRunOneAtATime) {
  BudgetStore store;
  store.holdRead.emplace();
  auto budget = store.budget();
  TaskProbe<bool> first(budget->tryConsume("unexpected"));
  TaskProbe<bool> second(budget->tryConsume("unexpected"));
  store.holdRead->complete();
  ASSERT_TRUE(processEventsUntil([&] { return first.done() && second.done(); }, korvel::testing::kSafetyTimeout));
  EXPECT_TRUE(first.get());
  EXPECT_FALSE(second.get());
}

core::CoreStartupDiagnostic diagnostic() {
  core::CoreStartupDiagnostic d;
  d.stage = core::CoreStartupStage::handshake;
  d.reason = core::CoreStartupReason::handshakeTimeout;
  d.elapsedMs = 10'012;
  d.leaseAcquired = true;
  d.owner = core::CoreProcessOwner::direct;
  d.ipcReadyMs = 4;
  d.exitCode = 3;
  return d;
}

class CoreStartupRecorderTest : public ReportingTest {
 protected:
  void SetUp() override {
    ReportingTest::SetUp();
    previous = core::setCoreStartupReporter([this](const core::CoreStartupDiagnostic&) { ++earlier; });
    SentryBootstrap::setCoreStartupBudgetForTesting(store.budget());
  }
  void TearDown() override {
    ReportingTest::TearDown();
    core::setCoreStartupReporter(previous);
  }
  // What the lifecycle does with a failed start.
  void failStart(const core::CoreStartupDiagnostic& d = diagnostic()) {
    if (const auto& recorder = core::coreStartupReporter()) recorder(d);
  }
  void settle() { runUntilComplete(SentryBootstrap::enqueue([]() -> QCoro::Task<void> { co_return; })); }

  core::CoreStartupReporter previous;
  int earlier = 0;
  BudgetStore store;
};

TEST_F(CoreStartupRecorderTest, AFailedStartIsReportedAloneWithItsOwnData) {
  start();
  SentryBootstrap::forwardLog("info", std::string(kRecoveredRetryLine));
  failStart();
  ASSERT_TRUE(processEventsUntil([&] { return !events->empty(); }, korvel::testing::kSafetyTimeout));
  EXPECT_EQ(earlier, 1);

  const auto& event = events->at(0);
  EXPECT_EQ(event.at("message"), "Desktop Core startup failed");
  EXPECT_EQ(event.at("level"), "error");
  EXPECT_EQ(event.at("fingerprint"), nlohmann::json::array({"desktop_core_start", "handshakeTimeout"}));
  EXPECT_EQ(event.at("tags"), (nlohmann::json{{"xb.platform", "macos"},
                                              {"xb.arch", "amd64"},
                                              {"core.event", "desktop_core_start"},
                                              {"core.reason", "handshakeTimeout"},
                                              {"core.stage", "handshake"},
                                              {"core.launcher", "direct"}}));
  EXPECT_TRUE(event.at("breadcrumbs").empty());
  EXPECT_EQ(event.at("contexts").at("desktop_core_start"),
            (nlohmann::json{{"elapsed_ms", 10'012}, {"lease_acquired", true}, {"ipc_ready_ms", 4}, {"exit_code", 3}}));
  EXPECT_EQ(event.at("contexts").at("trace").at("trace_id").get<std::string>().size(), 32u);
}

TEST_F(CoreStartupRecorderTest, TheSameReasonTwiceInADayIsReportedOnce) {
  start();
  failStart();
  ASSERT_TRUE(processEventsUntil([&] { return events->size() == 1; }, korvel::testing::kSafetyTimeout));
  failStart();
  core::CoreStartupDiagnostic other = diagnostic();
  other.reason = core::CoreStartupReason::ipcBindFailed;
  other.owner.reset();
  failStart(other);
  ASSERT_TRUE(processEventsUntil([&] { return events->size() == 2; }, korvel::testing::kSafetyTimeout));
  settle();
  EXPECT_EQ(events->size(), 2u);
  EXPECT_EQ(events->at(1).at("tags").at("core.launcher"), "unknown");
}

TEST_F(CoreStartupRecorderTest, InstalledOnlyForWindowsAndMacosWithADsn) {
  using Tags = std::map<std::string, std::string>;
  struct Case {
    Tags platform;
    std::string dsn;
    bool reported;
  };
  const Case cases[] = {
      {{{"xb.platform", "linux"}, {"xb.arch", "amd64"}}, kDsn, false},
      {{{"xb.platform", "android"}, {"xb.arch", "arm64"}}, kDsn, false},
      {{{"xb.platform", "windows"}, {"xb.arch", "arm64"}}, "", false},
      {{{"xb.platform", "windows"}, {"xb.arch", "arm64"}}, kDsn, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.platform.at("xb.platform") + " '" + c.dsn + "'");
    SentryBootstrap::resetForTesting();
    events->clear();
    store = BudgetStore{};
    SentryBootstrap::setTransportFactory(
        [events = events](const CrashClientOptions&) { return std::make_unique<testing::RecordingTransport>(events); });
    SentryBootstrap::setPlatformTagsForTesting(c.platform);
    SentryBootstrap::setCoreStartupBudgetForTesting(store.budget());
    start(c.dsn);
    earlier = 0;
    failStart();
    EXPECT_EQ(earlier, 1);
    if (c.reported) {
      ASSERT_TRUE(processEventsUntil([&] { return !events->empty(); }, korvel::testing::kSafetyTimeout));
      EXPECT_EQ(events->at(0).at("tags").at("xb.platform"), c.platform.at("xb.platform"));
    } else {
      korvel::async::drainMicrotasks();
      EXPECT_TRUE(events->empty());
      EXPECT_EQ(store.writes, 0);
    }
  }
}

TEST_F(CoreStartupRecorderTest, ReportingSwitchedOffAfterTheBudgetSendsNothingAndSpendsTheEntry) {
  start();
  store.holdRead.emplace();
  failStart();
  EXPECT_THROW(runUntilComplete(SentryBootstrap::setUserOptOut(true)), SentryRestartRequiredException);
  store.holdRead->complete();
  ASSERT_TRUE(processEventsUntil([&] { return store.writes == 1; }, korvel::testing::kSafetyTimeout));
  korvel::async::drainMicrotasks();
  EXPECT_TRUE(events->empty());
  EXPECT_EQ(CoreStartupReportBudget::parse(*store.text)->count("handshakeTimeout"), 1u);
}

TEST_F(CoreStartupRecorderTest, TheShutdownGivesTheSlotBack) {
  start();
  EXPECT_THROW(runUntilComplete(SentryBootstrap::setUserOptOut(true)), SentryRestartRequiredException);
  failStart();
  EXPECT_EQ(earlier, 1);
  korvel::async::drainMicrotasks();
  EXPECT_EQ(store.writes, 0);
}

}  // namespace
}  // namespace korvel::xboard
