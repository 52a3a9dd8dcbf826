#include "korvel_app/providers/probe_start_hold.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "korvel_app/providers/route_state.h"
#include "platform/container/container.h"
#include "platform/testsupport/manual_clock.h"

namespace korvel::providers {
namespace {

using namespace std::chrono_literals;

class ProbeStartHoldTest : public ::testing::Test {
 protected:
  void setProxied(bool proxied) {
    auto tracker = container.read(routeTrackerProvider.notifier());
    RouteState next = tracker->state();
    next.proxied = proxied;
    tracker->setState(next);
  }
  std::unique_ptr<ProbeStartHold> makeHold() {
    return std::make_unique<ProbeStartHold>(container, [this] { ++rebuilds; });
  }

  korvel::testing::ManualClock clock;
  container::ProviderContainer container{{}, nullptr, &clock};
  int rebuilds = 0;
};

// A probe failing 3 s after the start is shown as running; at 5 s the hold has ended. A new
// start restarts the seconds; a stop ends them at once.
TEST_F(ProbeStartHoldTest, HoldsForFiveSecondsAfterTheProxyStartsAndEndsAtAStop) {
  setProxied(false);
  auto hold = makeHold();
  EXPECT_FALSE(hold->active());
  setProxied(true);
  EXPECT_TRUE(hold->active());
  EXPECT_EQ(rebuilds, 1);
  clock.advance(3s);
  EXPECT_TRUE(hold->active());
  clock.advance(2s);
  EXPECT_FALSE(hold->active());
  EXPECT_EQ(rebuilds, 2);

  setProxied(false);
  setProxied(true);
  clock.advance(4s);
  setProxied(false);
  EXPECT_FALSE(hold->active()) << "a stop or a suspension ends the hold at once";
  clock.advance(10s);
  EXPECT_FALSE(hold->active());
}

TEST_F(ProbeStartHoldTest, ACardMadeWhileRunningHasNoHoldAndNothingRunsAfterItGoes) {
  setProxied(true);
  auto running = makeHold();
  EXPECT_FALSE(running->active());

  setProxied(false);
  setProxied(true);
  ASSERT_TRUE(running->active());
  const int before = rebuilds;
  running.reset();
  clock.advance(10s);
  setProxied(false);
  EXPECT_EQ(rebuilds, before);
}

}  // namespace
}  // namespace korvel::providers
