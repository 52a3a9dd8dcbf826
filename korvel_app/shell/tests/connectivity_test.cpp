// Connectivity reports over the application's container with a fake core and a manual clock.

#include <gtest/gtest.h>

#include "korvel_app/providers/route_state.h"
#include "korvel_app/providers/tests/actions/actions_fixture.h"
#include "korvel_app/shell/connectivity.h"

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

}  // namespace
}  // namespace korvel::shell
