#include "brisel_ui/motion/frame_clock.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "brisel_ui/motion/animation_controller.h"
#include "brisel_ui/motion/motion.h"
#include "platform/testsupport/log_hook_capture.h"
#include "platform/testsupport/manual_clock.h"

namespace brisel {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

class FrameClockTest : public ::testing::Test {
 protected:
  static constexpr microseconds kFrame{16'000};

  korvel::testing::ManualClock clock;
  FrameClock frames{clock, kFrame};
};

TEST_F(FrameClockTest, TickersCountFromTheirFirstFrameAndTheClockRestsWhenTheyStop) {
  std::vector<long> elapsed;
  Ticker ticker(frames, [&](TickerDuration e) { elapsed.push_back(long(e.count())); });
  EXPECT_EQ(clock.pendingTimerCount(), 0u);
  ticker.start();
  clock.advance(microseconds(0));
  clock.advance(kFrame);
  clock.advance(kFrame * 2);
  EXPECT_EQ(elapsed, (std::vector<long>{0, 16'000, 32'000, 48'000}));

  ticker.stop();
  clock.advance(kFrame * 10);
  EXPECT_EQ(elapsed.size(), 4u);
  EXPECT_EQ(clock.pendingTimerCount(), 0u);
  EXPECT_FALSE(frames.isFrameScheduled());
}

TEST_F(FrameClockTest, MutedTickersCostNoFramesAndCatchUpWhenUnmuted) {
  std::vector<long> elapsed;
  Ticker ticker(frames, [&](TickerDuration e) { elapsed.push_back(long(e.count())); });
  ticker.start();
  clock.advance(microseconds(0));
  ticker.setMuted(true);
  clock.advance(milliseconds(100));
  EXPECT_EQ(elapsed.size(), 1u);
  EXPECT_EQ(clock.pendingTimerCount(), 0u);

  ticker.setMuted(false);
  clock.advance(microseconds(0));
  ASSERT_EQ(elapsed.size(), 2u);
  EXPECT_EQ(elapsed.back(), 100'000) << "the muted time counts";
}

TEST_F(FrameClockTest, PostFrameCallbacksRunOnceAfterTheFramesTickers) {
  std::vector<std::string> order;
  Ticker ticker(frames, [&](TickerDuration) { order.push_back("tick"); });
  frames.addPostFrameCallback([&] {
    order.push_back("post");
    frames.addPostFrameCallback([&] { order.push_back("post of the next frame"); });
  });
  ticker.start();
  clock.advance(microseconds(0));
  EXPECT_EQ(order, (std::vector<std::string>{"tick", "post"}));
  ticker.stop();
  clock.advance(kFrame);
  EXPECT_EQ(order.back(), "post of the next frame");
  clock.advance(kFrame * 3);
  EXPECT_EQ(order.size(), 3u);
  EXPECT_EQ(clock.pendingTimerCount(), 0u);
}

TEST_F(FrameClockTest, APassiveCallbackWaitsForAFrameThatSomethingElseAsksFor) {
  int ran = 0;
  frames.addPassivePostFrameCallback([&] {
    ++ran;
    frames.addPassivePostFrameCallback([&] { ++ran; });
  });
  EXPECT_FALSE(frames.isFrameScheduled());
  clock.advance(milliseconds(100));
  EXPECT_EQ(ran, 0);

  frames.addPostFrameCallback([] {});
  clock.advance(microseconds(0));
  EXPECT_EQ(ran, 1);
  EXPECT_FALSE(frames.isFrameScheduled()) << "the one added during the frame asks for none either";
  Ticker ticker(frames, [](TickerDuration) {});
  ticker.start();
  clock.advance(kFrame);
  EXPECT_EQ(ran, 2);
}

TEST_F(FrameClockTest, ATickerDestroyedDuringAFrameIsNotTicked) {
  auto victim = std::make_unique<Ticker>(frames, [](TickerDuration) { FAIL() << "ticked after destruction"; });
  Ticker killer(frames, [&](TickerDuration) { victim.reset(); });
  killer.start();
  victim->start();
  clock.advance(microseconds(0));
  EXPECT_FALSE(victim);
}

// A frame runs from a timer, where nothing may throw: a throwing ticker or post-frame
// callback is reported, the rest of its frame runs, and the next frame still comes.
TEST_F(FrameClockTest, AThrowingTickerDoesNotStopTheClock) {
  using korvel::testing::LogHookCapture;
  LogHookCapture log(LogHookCapture::SoftAsserts::logged);
  int throwingTicks = 0;
  std::vector<long> elapsed;
  bool postFrameRan = false;
  Ticker throwing(frames, [&](TickerDuration) {
    ++throwingTicks;
    throw std::runtime_error("bad tick");
  });
  Ticker steady(frames, [&](TickerDuration e) { elapsed.push_back(long(e.count())); });
  throwing.start();
  steady.start();
  frames.addPostFrameCallback([] { throw std::runtime_error("bad callback"); });
  frames.addPostFrameCallback([&] { postFrameRan = true; });

  clock.advance(microseconds(0));
  EXPECT_EQ(elapsed, std::vector<long>{0}) << "the rest of the frame ran";
  EXPECT_TRUE(postFrameRan);
  EXPECT_TRUE(frames.isFrameScheduled());

  clock.advance(kFrame);
  EXPECT_EQ(throwingTicks, 2);
  EXPECT_EQ(elapsed, (std::vector<long>{0, 16'000}));
  EXPECT_EQ(log.count("A frame-clock ticker threw: bad tick"), 2u);
  EXPECT_EQ(log.count("A post-frame callback threw: bad callback"), 1u);

  // Stopping works as it would without the throw: the clock rests.
  throwing.stop();
  steady.stop();
  clock.advance(kFrame);
  EXPECT_FALSE(frames.isFrameScheduled());
}

TEST(FrameClock, TickersThatOutliveTheirClockNoLongerReachIt) {
  // Idle and running tickers alike: a widget destroyed after its clock starts and stops them.
  korvel::testing::ManualClock clock;
  auto frames = std::make_unique<FrameClock>(clock);
  int ticks = 0;
  Ticker idle(*frames, [&](TickerDuration) { ++ticks; });
  Ticker running(*frames, [&](TickerDuration) { ++ticks; });
  running.start();
  frames.reset();
  idle.start();
  running.stop();
  running.start();
  clock.advance(milliseconds(100));
  EXPECT_EQ(ticks, 0);
  EXPECT_EQ(clock.pendingTimerCount(), 0u);
}

TEST(FrameClock, FrameIntervalFollowsTheRefreshRate) {
  EXPECT_EQ(FrameClock::intervalForRefreshRate(60), microseconds(16'667));
  EXPECT_EQ(FrameClock::intervalForRefreshRate(120), microseconds(8'333));
  EXPECT_EQ(FrameClock::intervalForRefreshRate(0), FrameClock::kDefaultFrameInterval);
  EXPECT_EQ(FrameClock::intervalForRefreshRate(-1), FrameClock::kDefaultFrameInterval);
}

TEST_F(FrameClockTest, ControllersRunOverTheirDurationAndReportTheirStatus) {
  AnimationController controller(frames, milliseconds(160));
  std::vector<AnimationStatus> statuses;
  auto listening = controller.addStatusListener([&](AnimationStatus s) { statuses.push_back(s); });
  controller.forward();
  clock.advance(microseconds(0));
  clock.advance(milliseconds(80));
  EXPECT_NEAR(controller.value(), 0.5, 1e-9);
  clock.advance(milliseconds(80));
  EXPECT_EQ(controller.value(), 1);
  // Half the range back takes half the duration.
  // Started between frames, the run's first tick comes with the next frame of the grid.
  controller.animateTo(0.5);
  clock.advance(milliseconds(100));
  EXPECT_EQ(controller.value(), 0.5);
  EXPECT_EQ(statuses, (std::vector<AnimationStatus>{AnimationStatus::forward, AnimationStatus::completed,
                                                    AnimationStatus::reverse, AnimationStatus::dismissed}));
  EXPECT_FALSE(controller.isAnimating());
}

TEST_F(FrameClockTest, SpringRunsKeepTheVelocityTheyTakeOverAndEndWhereTheySettle) {
  AnimationController controller(frames, milliseconds(160), 0, 0, 2);
  controller.forward();
  clock.advance(microseconds(0));
  clock.advance(milliseconds(80));
  EXPECT_NEAR(controller.velocity(), 2 / 0.16, 1e-6);
  const SpringDescription spring{1, 100, 20};
  controller.animateWith(spring, 1);
  // The run's first frame is its start.
  clock.advance(milliseconds(16));
  clock.advance(milliseconds(16));
  // Still moving up from where the linear run left it.
  EXPECT_NEAR(controller.value(), SpringSimulation(spring, 1, 1, 2 / 0.16).x(0.016), 1e-9);
  EXPECT_GT(controller.value(), 1);
  EXPECT_EQ(controller.status(), AnimationStatus::forward);
  clock.advance(milliseconds(2000));
  EXPECT_EQ(controller.value(), 1);
  EXPECT_EQ(controller.status(), AnimationStatus::completed);
  EXPECT_FALSE(controller.isAnimating());
  EXPECT_EQ(controller.velocity(), 0);
}

TEST_F(FrameClockTest, UnfoldingKeepsTheCurveOfARunUntilItRests) {
  AnimationController controller(frames, milliseconds(160));
  const auto unfold = unfoldAnimationOf(controller);
  controller.forward();
  clock.advance(microseconds(0));
  clock.advance(milliseconds(80));
  EXPECT_NEAR(unfold->value(), curves::kEaseOutCubic.transform(0.5), 1e-9);
  // Turning round mid-run stays on the opening curve: no jump.
  controller.reverse();
  clock.advance(microseconds(0));
  EXPECT_NEAR(unfold->value(), curves::kEaseOutCubic.transform(controller.value()), 1e-9);
  clock.advance(milliseconds(200));
  EXPECT_EQ(controller.status(), AnimationStatus::dismissed);

  controller.setValue(1);
  controller.reverse();
  clock.advance(microseconds(0));
  clock.advance(milliseconds(80));
  EXPECT_NEAR(unfold->value(), curves::kEaseInCubic.transform(0.5), 1e-9);
}

}  // namespace
}  // namespace brisel
