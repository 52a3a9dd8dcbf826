#include <chrono>
#include <deque>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "korvel_app/xboard/models/xb_domain_error.h"
#include "korvel_app/xboard/providers/network_recovery_provider.h"
#include "korvel_app/xboard/providers/xboard_connectivity_provider.h"
#include "korvel_app/xboard/providers/xboard_providers.h"
#include "platform/async/completer.h"
#include "platform/async/microtask.h"
#include "platform/async/stream.h"
#include "platform/async/timeout.h"
#include "platform/container/container.h"
#include "platform/testsupport/manual_clock.h"

namespace korvel::xboard {
namespace {

using namespace std::chrono_literals;

TEST(PanelHolders, StoreWhatTheyAreGiven) {
  container::ProviderContainer container;
  EXPECT_EQ(container.read(apiEndpointProvider), "");
  EXPECT_EQ(container.read(subscriptionEndpointProvider.notifier())->set("https://s.example.test"),
            "https://s.example.test");
  EXPECT_EQ(container.read(subscriptionEndpointProvider), "https://s.example.test");
  EXPECT_FALSE(container.read(bootstrapReadyProvider));
  EXPECT_TRUE(markFlagSet(*container.read(bootstrapReadyProvider.notifier())));
  EXPECT_TRUE(container.read(bootstrapReadyProvider));
  EXPECT_FALSE(container.read(firstLaunchProvider));
  EXPECT_EQ(container.read(injectedRaceControllerProvider), nullptr);
}

TEST(RecoveryCounters, BumpAnswersTheCountBefore) {
  container::ProviderContainer container;
  auto epoch = container.read(verifiedRouteEpochProvider.notifier());
  EXPECT_EQ(epoch->bump(), 0);
  EXPECT_EQ(epoch->bump(), 1);
  EXPECT_EQ(container.read(verifiedRouteEpochProvider), 2);
  EXPECT_EQ(container.read(networkRecoveryProvider), 0);
}

TEST(RecoverableNetworkFailure, ByKindAndStatus) {
  using panelkit::NetworkErrorKind;
  const std::pair<std::exception_ptr, bool> cases[] = {
      {std::make_exception_ptr(XbServer("", 500)), true},
      {std::make_exception_ptr(XbServer("", 502)), true},
      {std::make_exception_ptr(XbServer("", 503)), true},
      {std::make_exception_ptr(XbServer("", 504)), true},
      {std::make_exception_ptr(XbServer("", 501)), false},
      {std::make_exception_ptr(XbServer("", 404)), false},
      {std::make_exception_ptr(XbServer("", 0)), false},
      {std::make_exception_ptr(XbNetwork("", NetworkErrorKind::connectionFailed)), true},
      {std::make_exception_ptr(XbNetwork("", NetworkErrorKind::cancelled)), true},
      {std::make_exception_ptr(async::TimeoutError(5s)), true},
      {std::make_exception_ptr(XbUnauthorized("")), false},
      {std::make_exception_ptr(std::runtime_error("other")), false},
      {nullptr, false},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(isRecoverableNetworkFailure(cases[i].first), cases[i].second) << "case " << i;
}

// A read whose answers the test gives one at a time; its build re-runs on network recovery.
const container::FutureProvider<int> recoveringReadProvider("recoveringReadProvider",
                                                           [](container::Ref) -> QCoro::Task<int> { co_return 0; });

struct RecoveryFixture : ::testing::Test {
  korvel::testing::ManualClock clock;
  std::deque<async::Completer<int>> answers;
  int builds = 0;
  bool wanted = true;
  container::ProviderContainer container{
      {recoveringReadProvider.overrideWithBuild([this](container::Ref ref) -> QCoro::Task<int> {
        ++builds;
        auto hook = retryOnNetworkRecovery(ref, [this] { return wanted; });
        answers.emplace_back();
        auto answer = answers.back().future();
        try {
          co_return co_await std::move(answer);
        } catch (const std::exception& error) {
          hook(error);
          throw;
        }
      })},
      nullptr,
      &clock};
  Subscription watch;

  void SetUp() override {
    watch = container.listen(recoveringReadProvider, [](const container::AsyncValue<int>&) {});
    pump();
  }
  void pump() { clock.advance(0ms); }
  void answer(int value) {
    answers.front().complete(value);
    answers.pop_front();
    pump();
  }
  void fail(std::exception_ptr error) {
    answers.front().completeError(std::move(error));
    answers.pop_front();
    pump();
  }
  void recover() {
    container.read(networkRecoveryProvider.notifier())->bump();
    pump();
  }
};

// (status of the failure, builds in all): a recovery during the read repeats it once when the
// failure is recoverable; a later recovery after the answer changes nothing.
struct RecoveryDuringRead : RecoveryFixture, ::testing::WithParamInterface<std::pair<int, int>> {};

TEST_P(RecoveryDuringRead, RepeatsOnlyRecoverableFailures) {
  const auto [status, expectedBuilds] = GetParam();
  recover();
  fail(std::make_exception_ptr(XbServer("", status)));
  EXPECT_EQ(builds, expectedBuilds);
  if (!answers.empty()) answer(1);
  recover();
  EXPECT_EQ(builds, expectedBuilds);
}

INSTANTIATE_TEST_SUITE_P(Statuses, RecoveryDuringRead,
                         ::testing::Values(std::pair{503, 2}, std::pair{504, 2}, std::pair{404, 1}));

TEST_F(RecoveryFixture, RecoverableFailureWaitsForTheNextRecovery) {
  fail(std::make_exception_ptr(XbNetwork("", panelkit::NetworkErrorKind::connectionFailed)));
  EXPECT_EQ(builds, 1);
  recover();
  EXPECT_EQ(builds, 2);
  answer(7);
  EXPECT_EQ(container.read(recoveringReadProvider).requireValue(), 7);
  recover();
  EXPECT_EQ(builds, 2);
}

TEST_F(RecoveryFixture, SuccessThenRecoveryRebuildsNothing) {
  answer(3);
  recover();
  recover();
  EXPECT_EQ(builds, 1);
}

TEST_F(RecoveryFixture, ReadNoLongerWantedIsNotRepeated) {
  fail(std::make_exception_ptr(XbServer("", 502)));
  wanted = false;
  recover();
  EXPECT_EQ(builds, 1);
}

// A monitor whose first answer and later reports the test sets.
class ScriptedMonitor final : public ConnectivityMonitor {
 public:
  std::optional<InterfaceKinds> first;
  // The platform has none: the provider gives no monitor.
  bool missing = false;
  async::StreamController<InterfaceKinds> reports;
  InterfaceKinds currentKinds() override {
    if (!first) throw std::runtime_error("query failed");
    return *first;
  }
  async::Stream<InterfaceKinds> changes() override { return reports.stream(); }
};

struct ConnectivityFixture : ::testing::Test {
  korvel::testing::ManualClock clock;
  std::shared_ptr<ScriptedMonitor> monitor = std::make_shared<ScriptedMonitor>();
  container::ProviderContainer container{
      {xboardConnectivityClientProvider.overrideWithBuild(
          [this](container::Ref) -> std::shared_ptr<ConnectivityMonitor> {
            return monitor->missing ? nullptr : monitor;
          })},
      nullptr,
      &clock};
  std::vector<InterfaceKinds> seen;
  Subscription watch;

  void start() {
    watch = container.listen(xboardConnectivityProvider, [this](const container::AsyncValue<InterfaceKinds>& v) {
      if (v.isData()) seen.push_back(v.requireValue());
    }, true);
    clock.advance(0ms);
  }
  bool offline() { return container.read(isOfflineProvider); }
};

TEST_F(ConnectivityFixture, OfflineOnlyForTheSingleKindNone) {
  monitor->first = InterfaceKinds{"none", "wifi"};
  start();
  const std::pair<InterfaceKinds, bool> table[] = {
      {{"none"}, true}, {{}, false}, {{"wifi"}, false}, {{"none"}, true}, {{"ethernet", "none"}, false}};
  EXPECT_FALSE(offline());
  for (const auto& [kinds, expected] : table) {
    monitor->reports.add(kinds);
    clock.advance(0ms);
    EXPECT_EQ(offline(), expected) << kinds.size();
  }
}

TEST_F(ConnectivityFixture, RepeatedReportsAreDropped) {
  monitor->first = InterfaceKinds{"wifi"};
  start();
  monitor->reports.add({"wifi"});
  monitor->reports.add({"ethernet"});
  monitor->reports.add({"ethernet"});
  clock.advance(0ms);
  EXPECT_EQ(seen, (std::vector<InterfaceKinds>{{"wifi"}, {"ethernet"}}));
}

TEST_F(ConnectivityFixture, MissingMonitorGivesOneEmptyListAndNothingMore) {
  monitor->missing = true;
  start();
  monitor->reports.add({"none"});
  clock.advance(0ms);
  EXPECT_EQ(seen, std::vector<InterfaceKinds>{InterfaceKinds{}});
  EXPECT_FALSE(offline());
}

TEST_F(ConnectivityFixture, FailedFirstQueryGivesAnEmptyListThenFollowsReports) {
  start();
  monitor->reports.add({"none"});
  clock.advance(0ms);
  EXPECT_EQ(seen, (std::vector<InterfaceKinds>{{}, {"none"}}));
  EXPECT_TRUE(offline());
}

TEST_F(ConnectivityFixture, ReportErrorEndsTheStreamWithIt) {
  monitor->first = InterfaceKinds{"none"};
  start();
  EXPECT_TRUE(offline());
  monitor->reports.addError(std::make_exception_ptr(std::runtime_error("monitor broke")));
  clock.advance(0ms);
  EXPECT_TRUE(container.read(xboardConnectivityProvider).hasError());
  EXPECT_FALSE(offline());
  monitor->reports.add({"wifi"});
  clock.advance(0ms);
  EXPECT_EQ(seen.size(), 1u);
}

}  // namespace
}  // namespace korvel::xboard
