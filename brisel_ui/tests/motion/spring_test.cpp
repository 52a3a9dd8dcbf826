#include "brisel_ui/motion/spring.h"

#include <gtest/gtest.h>

#include <cmath>

#include "brisel_ui/motion/motion.h"
#include "platform/testsupport/manual_clock.h"

namespace brisel {
namespace {

using std::chrono::microseconds;

class SpringTest : public ::testing::Test {
 protected:
  static constexpr microseconds kFrame{16'000};
  static constexpr double kDt = 0.016;

  // The frame due now (the first one after a pause).
  void firstFrame() { clock.advance(microseconds(0)); }
  void nextFrame() { clock.advance(kFrame); }
  int framesUntilRest(Spring& spring) {
    int count = 0;
    while (spring.isRunning() && count < 100'000) {
      nextFrame();
      ++count;
    }
    return count;
  }

  korvel::testing::ManualClock clock;
  FrameClock frames{clock, kFrame};
};

TEST_F(SpringTest, AnimatingToTheCurrentValueEndsOnTheFirstTick) {
  Spring spring(frames, 5);
  int notified = 0;
  auto listening = spring.addListener([&] { ++notified; });
  spring.animateTo(pressSpring(), 5);
  EXPECT_TRUE(spring.isRunning());
  EXPECT_EQ(notified, 0) << "animateTo itself is silent";
  firstFrame();
  EXPECT_FALSE(spring.isRunning());
  EXPECT_EQ(spring.value(), 5);
  EXPECT_EQ(notified, 1);
  EXPECT_EQ(clock.pendingTimerCount(), 0u) << "a spring at rest asks for no frames";
}

TEST_F(SpringTest, RetargetInFlightKeepsValueAndVelocity) {
  Spring spring(frames);
  spring.animateTo(travelSpring(), 100);
  firstFrame();
  for (int i = 0; i < 5; ++i) nextFrame();
  const double value = spring.value();
  const double velocity = spring.velocity();
  ASSERT_GT(velocity, 100);

  spring.animateTo(travelSpring(), -50);
  EXPECT_EQ(spring.value(), value);
  EXPECT_DOUBLE_EQ(spring.velocity(), velocity);
  EXPECT_EQ(spring.target(), -50);
  const double acceleration = spring.acceleration();
  ASSERT_LT(acceleration, 0);

  // The next step goes on with the old velocity, bent only by the new pull.
  nextFrame();
  const double slope = (spring.value() - value) / kDt;
  EXPECT_NEAR(slope, velocity + acceleration * kDt / 2, std::abs(acceleration) * kDt / 4);
  EXPECT_GT(slope, 0) << "no jump towards the new target";
}

TEST_F(SpringTest, AccelerationIsTheRateOfChangeOfVelocity) {
  Spring spring(frames);
  spring.animateTo(hoverSpring(), 1);
  firstFrame();
  nextFrame();
  const double v0 = spring.velocity();
  const double a0 = spring.acceleration();
  nextFrame();
  const double a1 = spring.acceleration();
  EXPECT_NEAR((spring.velocity() - v0) / kDt, (a0 + a1) / 2, std::abs(a1 - a0));
}

TEST_F(SpringTest, EndsExactlyAtTheTargetAndRestsWithoutMotion) {
  Spring spring(frames);
  EXPECT_EQ(spring.velocity(), 0);
  EXPECT_EQ(spring.acceleration(), 0);
  EXPECT_EQ(spring.target(), 0);

  const double target = 1.0 / 3.0;
  spring.animateTo(jellySpring(), target);
  firstFrame();
  EXPECT_GT(framesUntilRest(spring), 10);
  EXPECT_EQ(spring.value(), target);
  EXPECT_EQ(spring.velocity(), 0);
  EXPECT_EQ(spring.acceleration(), 0);
  EXPECT_EQ(spring.target(), target);
}

TEST_F(SpringTest, ALargerRestStopsSooner) {
  Spring fine(frames, 0);
  Spring coarse(frames, 0, 0.003);
  fine.animateTo(jellySpring(), 1);
  coarse.animateTo(jellySpring(), 1);
  firstFrame();
  int fineFrames = 0;
  int coarseFrames = 0;
  for (int i = 1; i < 10'000 && (fine.isRunning() || coarse.isRunning()); ++i) {
    nextFrame();
    if (fine.isRunning()) fineFrames = i;
    if (coarse.isRunning()) coarseFrames = i;
  }
  EXPECT_LT(coarseFrames, fineFrames);
}

TEST_F(SpringTest, JumpStopsTheRunAndTellsListeners) {
  Spring spring(frames);
  int notified = 0;
  auto listening = spring.addListener([&] { ++notified; });
  spring.animateTo(travelSpring(), 100);
  firstFrame();
  nextFrame();
  notified = 0;
  spring.jumpTo(7);
  EXPECT_EQ(notified, 1);
  EXPECT_EQ(spring.value(), 7);
  EXPECT_FALSE(spring.isRunning());
  nextFrame();
  EXPECT_EQ(spring.value(), 7);
  EXPECT_EQ(notified, 1);
  EXPECT_EQ(clock.pendingTimerCount(), 0u);
}

TEST_F(SpringTest, ReducedMotionJumpsEveryRunToItsEndOnTheNextFrame) {
  Spring spring(frames);
  spring.animateTo(travelSpring(), 100);
  firstFrame();
  nextFrame();
  ASSERT_TRUE(spring.isRunning());

  frames.setReducedMotion(true);
  spring.animateTo(travelSpring(), -50);
  nextFrame();
  EXPECT_FALSE(spring.isRunning());
  EXPECT_EQ(spring.value(), -50);

  spring.animateTo(settleSpring(), 20);
  nextFrame();
  EXPECT_EQ(spring.value(), 20);
}

TEST_F(SpringTest, ListenersHearEveryTickAndStopHearingWhenReleased) {
  Spring spring(frames);
  int notified = 0;
  auto listening = spring.addListener([&] { ++notified; });
  spring.animateTo(fadeSpring(), 1);
  firstFrame();
  nextFrame();
  nextFrame();
  EXPECT_EQ(notified, 3);
  listening.cancel();
  nextFrame();
  EXPECT_EQ(notified, 3);
}

}  // namespace
}  // namespace brisel
