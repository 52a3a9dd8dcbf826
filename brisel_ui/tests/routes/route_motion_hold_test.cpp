#include "brisel_ui/routes/route_motion_hold.h"

#include <gtest/gtest.h>

#include <chrono>

#include "brisel_ui/motion/frame_clock.h"
#include "platform/testsupport/manual_clock.h"

namespace brisel {
namespace {

using namespace std::chrono_literals;

struct HoldFixture : ::testing::Test {
  korvel::testing::ManualClock clock;
  FrameClock frames{clock, 16ms};
  bool moving = false;
  std::vector<int> ran;
  RouteMotionHold hold{[this] { return moving; }, &frames};
  // Something else asks for frames, as a route transition does.
  std::unique_ptr<Ticker> busy = frames.createTicker([](TickerDuration) {});
};

TEST_F(HoldFixture, RunsAtOnceWhileNothingMoves) {
  hold.runOrHold([&] { ran.push_back(1); });
  EXPECT_EQ(ran, std::vector<int>{1});
}

TEST_F(HoldFixture, HoldsTheLastUpdateUntilMotionEndsAndFramesSettle) {
  moving = true;
  busy->start();
  hold.runOrHold([&] { ran.push_back(1); });
  hold.runOrHold([&] { ran.push_back(2); });
  hold.releaseHeld();  // still moving
  EXPECT_TRUE(ran.empty());
  moving = false;
  hold.releaseHeld();
  EXPECT_TRUE(hold.holding());
  clock.advance(100ms);
  EXPECT_TRUE(ran.empty()) << "frames are still running";
  busy->stop();
  clock.advance(50ms);
  EXPECT_EQ(ran, std::vector<int>{2});
  EXPECT_FALSE(hold.holding());
}

TEST_F(HoldFixture, WaitsForSettledFramesAtMostHalfASecond) {
  busy->start();
  moving = true;
  hold.runOrHold([&] { ran.push_back(1); });
  moving = false;
  hold.releaseHeld();
  clock.advance(450ms);
  EXPECT_TRUE(ran.empty());
  clock.advance(100ms);
  EXPECT_EQ(ran, std::vector<int>{1});
}

TEST_F(HoldFixture, OnlyTheNewestOfTwoHoldsReleases) {
  busy->start();
  moving = true;
  hold.runOrHold([&] { ran.push_back(1); });
  moving = false;
  hold.releaseHeld();
  clock.advance(16ms);
  hold.releaseHeld();  // a second hold while the first waits
  busy->stop();
  clock.advance(200ms);
  EXPECT_EQ(ran, std::vector<int>{1});
}

TEST_F(HoldFixture, ReleaseWithNoFramesRunsThePendingUpdateNow) {
  moving = true;
  hold.runOrHold([&] { ran.push_back(1); });
  moving = false;
  hold.releaseHeld();
  EXPECT_EQ(ran, std::vector<int>{1});
  EXPECT_FALSE(hold.hasPending());
}

TEST_F(HoldFixture, APendingUpdateCanBeTakenOverWithoutRunning) {
  moving = true;
  hold.runOrHold([&] { ran.push_back(1); });
  const std::function<void()> taken = hold.takePending();
  moving = false;
  hold.releaseHeld();
  EXPECT_TRUE(ran.empty());
  ASSERT_TRUE(taken);
  taken();
  EXPECT_EQ(ran, std::vector<int>{1});
}

}  // namespace
}  // namespace brisel
