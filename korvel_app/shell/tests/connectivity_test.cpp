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

TEST_F(ConnectivityTest, TheLocalAddressIsLookedUpAgainAfterAPause) {
  container().read(providers::localIpProvider.notifier())->setState("10.0.0.9");
  handler.onConnectivityChanged({{"wifi"}});
  EXPECT_EQ(container().read(providers::localIpProvider), std::nullopt);
  elapse(ConnectivityHandler::kLocalIpDelay);
  EXPECT_TRUE(container().read(providers::localIpProvider).has_value());
}

}  // namespace
}  // namespace korvel::shell
