// Connectivity reports over the application's container with a fake core and a manual clock,
// and over a container that reaches the stand-in core process.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "korvel_app/common/debounce.h"
#include "korvel_app/core/event.h"
#include "korvel_app/core/tests/desktop/standin_fixture.h"
#include "korvel_app/providers/actions/core.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/core.h"
#include "korvel_app/providers/route_state.h"
#include "korvel_app/providers/tests/actions/actions_fixture.h"
#include "korvel_app/shell/connectivity.h"
#include "platform/container/container.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/manual_clock.h"

namespace korvel::shell {
namespace {

using core::CoreMethod;
using namespace std::chrono_literals;

class ConnectivityTest : public providers::testing::ActionsTest {
 protected:
  ConnectivityTest() {
    container().read(providers::coreStatusProvider.notifier())->setState(models::CoreStatus::connected);
  }
  std::int64_t hostEpoch() { return container().read(providers::routeTrackerProvider).hostEpoch; }
  std::size_t networkChanges() const {
    return std::count_if(core->calls.begin(), core->calls.end(),
                         [](const auto& call) { return call.method == CoreMethod::networkChanged; });
  }
  void elapse(std::chrono::milliseconds by) {
    clock.advance(by);
    korvel::testing::processEventsUntil([] { return false; }, 5ms);
  }

  Subscription keep = container().listen(providers::routeTrackerProvider, [](const auto&) {});
  ConnectivityHandler handler{container(), debouncer, clock};
};

TEST_F(ConnectivityTest, ABurstOfChangesReachesTheCoreOnceAfterItSettles) {
  const std::int64_t before = hostEpoch();
  handler.onConnectivityChanged({{"wifi"}});
  handler.onConnectivityChanged({{"ethernet"}});
  EXPECT_EQ(hostEpoch(), before + 2);
  elapse(ConnectivityHandler::kNetworkChangeDelay - 1ms);
  EXPECT_EQ(networkChanges(), 0u);
  elapse(1ms);
  EXPECT_EQ(networkChanges(), 1u);
}

TEST_F(ConnectivityTest, OnlyAVpnComingOrGoingIsNoNetworkChange) {
  const std::int64_t before = hostEpoch();
  handler.onConnectivityChanged({{"wifi", "vpn"}});
  handler.onConnectivityChanged({{"wifi"}});
  elapse(1s);
  EXPECT_EQ(hostEpoch(), before);
  EXPECT_EQ(networkChanges(), 0u);
}

// Moving between two Wi-Fi networks keeps the kinds of connection: only which networks they
// are tells the change, and the core must hear of it.
TEST_F(ConnectivityTest, AnotherNetworkOfTheSameKindIsAChangeAndARepeatIsNot) {
  const ConnectivityReport home{{"wifi"}, {"wlan0 192.168.1.20"}};
  const ConnectivityReport office{{"wifi"}, {"wlan0 10.4.0.7"}};
  handler.onPlatformReport(home);
  elapse(1s);
  const std::int64_t before = hostEpoch();
  const std::size_t changes = networkChanges();
  handler.onPlatformReport(home);
  elapse(1s);
  EXPECT_EQ(hostEpoch(), before) << "the same report again is no change";
  EXPECT_EQ(networkChanges(), changes);
  handler.onPlatformReport(office);
  elapse(1s);
  EXPECT_EQ(hostEpoch(), before + 1);
  EXPECT_EQ(networkChanges(), changes + 1);
}

TEST_F(ConnectivityTest, TheLocalAddressIsLookedUpAgainAfterAPause) {
  container().read(providers::localIpProvider.notifier())->setState("10.0.0.9");
  handler.onConnectivityChanged({{"wifi"}});
  EXPECT_EQ(container().read(providers::localIpProvider), std::nullopt);
  elapse(ConnectivityHandler::kLocalIpDelay);
  EXPECT_TRUE(container().read(providers::localIpProvider).has_value());
}

// Following begins with how things stand: the Wi-Fi name needs it, but it is no change.
TEST_F(ConnectivityTest, FollowingThePlatformReportsWhereItStandsAsNoChange) {
  std::vector<ConnectivityReport> reports;
  Subscription listening = handler.reports().listen({.onData = [&](ConnectivityReport r) { reports.push_back(r); }});
  const std::int64_t before = hostEpoch();
  if (!handler.followPlatform()) GTEST_SKIP() << "this machine reports no connectivity changes";
  ASSERT_EQ(reports.size(), 1u);
  handler.onPlatformReport(reports.front());
  elapse(1s);
  EXPECT_EQ(hostEpoch(), before);
  EXPECT_EQ(networkChanges(), 0u);
}

// The core's log lines, as its log stream sends them.
struct CoreLogLines : core::CoreEventListener {
  void onLog(const models::Log& log) override { lines.push_back(log.payload); }
  std::size_t count(const std::string& line) const { return std::count(lines.begin(), lines.end(), line); }
  std::vector<std::string> lines;
};

// The whole road from a platform report to the core process: the handler, the core action and
// the socket to the stand-in core, which logs every "network.changed" it is sent.
class ConnectivityStandInTest : public core::testing::StandInCoreFixture {
 protected:
  ConnectivityStandInTest() : StandInCoreFixture(&logs) {}

  void SetUp() override {
    StandInCoreFixture::SetUp();
    start();
    if (HasFatalFailure()) return;
    init();
    korvel::testing::runUntilComplete(handler.startLog());
    // The container reaches the stand-in through the fixture's handler, which it does not own.
    std::shared_ptr<core::CoreHandlerInterface> core(std::shared_ptr<void>(), &handler);
    container = std::make_unique<container::ProviderContainer>(std::vector<container::Override>{
        providers::coreHandlerProvider.overrideWithBuild([core](container::Ref) { return core; })});
    container->read(providers::coreStatusProvider.notifier())->setState(models::CoreStatus::connected);
    keep = container->listen(providers::routeTrackerProvider, [](const auto&) {});
    connectivity = std::make_unique<ConnectivityHandler>(*container, debouncer, clock);
  }
  void TearDown() override {
    connectivity.reset();
    keep.cancel();
    container.reset();
    StandInCoreFixture::TearDown();
  }

  // Reports `report` and lets the pause before the core hears of it pass.
  void report(const ConnectivityReport& report) {
    connectivity->onPlatformReport(report);
    clock.advance(ConnectivityHandler::kNetworkChangeDelay);
  }
  // Waits until the core has logged `line` `times` times.
  void awaitLog(const std::string& line, std::size_t times) {
    ASSERT_TRUE(korvel::testing::processEventsUntil([&] { return logs.count(line) >= times; }, 20s))
        << "the core logged \"" << line << "\" " << logs.count(line) << " times, not " << times;
  }

  CoreLogLines logs;
  korvel::testing::ManualClock clock;
  common::Debouncer debouncer{clock};
  std::unique_ptr<container::ProviderContainer> container;
  Subscription keep;
  std::unique_ptr<ConnectivityHandler> connectivity;
};

// Moving to another Wi-Fi network while online keeps the kinds of connection; the core process
// must still be told, once, and a report that repeats the last one tells it nothing.
TEST_F(ConnectivityStandInTest, AnotherNetworkWhileOnlineReachesTheCoreProcessOnce) {
  const ConnectivityReport home{{"wifi"}, {"wlan0 192.168.1.20"}};
  const ConnectivityReport office{{"wifi"}, {"wlan0 10.4.0.7"}};
  report(home);
  ASSERT_NO_FATAL_FAILURE(awaitLog("network changed", 1));
  report(office);
  ASSERT_NO_FATAL_FAILURE(awaitLog("network changed", 2));
  report(office);
  // The core answers in order: once it has logged what is asked after the repeat, any call the
  // repeat made would have been logged before it.
  korvel::testing::runUntilComplete(handler.clearDnsCache());
  ASSERT_NO_FATAL_FAILURE(awaitLog("DNS cache cleared", 1));
  EXPECT_EQ(logs.count("network changed"), 2u);
}

}  // namespace
}  // namespace korvel::shell
