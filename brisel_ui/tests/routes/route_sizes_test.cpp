#include "brisel_ui/routes/route_sizes.h"

#include <gtest/gtest.h>

#include <cmath>

#include "brisel_ui/motion/animation_controller.h"
#include "platform/testsupport/manual_clock.h"

namespace brisel {
namespace {

using namespace std::chrono_literals;

class RouteSizesTest : public ::testing::Test {
 protected:
  static constexpr std::chrono::microseconds kFrame{10'000};

  korvel::testing::ManualClock clock;
  FrameClock frames{clock, kFrame};
  AnimationController a{frames, 100ms, 1};
  AnimationController b{frames, 100ms};
  const void* top = &a;
  RouteSizes sizes{[this] { return top; }};
  int notified = 0;
  korvel::Subscription listening = sizes.addListener([this] { ++notified; });

  void SetUp() override {
    sizes.registerRoute(&a, a);
    sizes.report(&a, {200, 100});
    sizes.settle(&a);
  }

  void run(std::chrono::milliseconds span) {
    clock.advance(0ms);
    for (auto t = 0ms; t < span; t += 10ms) clock.advance(10ms);
  }

  // Pushes b, which lays out at 300 × 300 after its push began.
  void pushB() {
    sizes.registerRoute(&b, b);
    sizes.previousChanged(&b, &a);
    sizes.nextChanged(&a, &b);
    top = &b;
    b.forward();
    sizes.pushed(&b);
    sizes.report(&b, {300, 300});
  }
};

TEST_F(RouteSizesTest, BeforeAnyFiniteSizeTheSizeIsInfiniteAndLaterItKeepsTheLastFiniteOne) {
  RouteSizes fresh([] { return nullptr; });
  AnimationController c(frames, 100ms, 1);
  fresh.registerRoute(&c, c);
  fresh.settle(&c);
  EXPECT_TRUE(std::isinf(fresh.size().width()));
  EXPECT_TRUE(std::isinf(fresh.size().height()));

  fresh.report(&c, {120, 80});
  EXPECT_EQ(fresh.size(), QSizeF(120, 80));
  fresh.report(&c, {NAN, 80});
  EXPECT_EQ(fresh.size(), QSizeF(120, 80));
  fresh.report(&c, {INFINITY, INFINITY});
  EXPECT_EQ(fresh.size(), QSizeF(120, 80));
}

TEST_F(RouteSizesTest, APushMovesFromTheShownSizeToTheNewPagesLateReportedSizeAndSettles) {
  pushB();
  EXPECT_EQ(sizes.size(), QSizeF(200, 100)) << "no jump at the start";
  run(50ms);
  EXPECT_EQ(sizes.size(), QSizeF(250, 200));
  run(60ms);
  EXPECT_EQ(b.status(), AnimationStatus::completed);
  EXPECT_FALSE(sizes.animating());
  EXPECT_EQ(sizes.currentRoute(), &b);
  EXPECT_EQ(sizes.size(), QSizeF(300, 300));
}

TEST_F(RouteSizesTest, APopHalfWayThroughThePushContinuesFromWhereTheSizeStands) {
  pushB();
  run(50ms);
  const QSizeF halfway = sizes.size();
  ASSERT_EQ(halfway, QSizeF(250, 200));

  top = &a;
  b.reverse();
  sizes.nextPopped(&a, &b);
  EXPECT_EQ(sizes.size(), halfway);
  run(20ms);
  EXPECT_LT(sizes.size().width(), halfway.width());
  EXPECT_GT(sizes.size().width(), 200);
  run(60ms);
  EXPECT_EQ(b.status(), AnimationStatus::dismissed);
  EXPECT_EQ(sizes.currentRoute(), &a);
  EXPECT_EQ(sizes.size(), QSizeF(200, 100));
}

TEST_F(RouteSizesTest, ADragBackFollowsTheDragTowardThePageBelowAndReturnsWhenReleased) {
  pushB();
  run(120ms);
  ASSERT_EQ(sizes.size(), QSizeF(300, 300));

  sizes.dragStarted(&b);
  b.setValue(0.5);
  EXPECT_EQ(sizes.size(), QSizeF(250, 200));
  // A pop of the dragged route leaves the size to the drag.
  sizes.nextPopped(&a, &b);
  EXPECT_EQ(sizes.size(), QSizeF(250, 200));

  b.setValue(1);
  sizes.dragEnded(&b);
  EXPECT_FALSE(sizes.animating());
  EXPECT_EQ(sizes.currentRoute(), &b);
  EXPECT_EQ(sizes.size(), QSizeF(300, 300));
}

TEST_F(RouteSizesTest, DraggingTheFirstPageChangesNothing) {
  sizes.dragStarted(&a);
  EXPECT_FALSE(sizes.animating());
  a.setValue(0.3);
  EXPECT_EQ(sizes.size(), QSizeF(200, 100));
}

TEST_F(RouteSizesTest, TheShownPageResizingNotifiesOncePerActualChange) {
  notified = 0;
  sizes.report(&a, {200, 100});
  EXPECT_EQ(notified, 0);
  sizes.report(&a, {200, 140});
  EXPECT_EQ(notified, 1);
  EXPECT_EQ(sizes.size(), QSizeF(200, 140));
  // A page not shown reports without a notification.
  sizes.registerRoute(&b, b);
  sizes.report(&b, {500, 500});
  EXPECT_EQ(notified, 1);
}

TEST_F(RouteSizesTest, ForgettingTheRouteThatDrivesTheSizeHoldsTheSizeWhereItStands) {
  pushB();
  run(50ms);
  const QSizeF halfway = sizes.size();
  sizes.forget(&b);
  b.setValue(1);
  EXPECT_EQ(sizes.size(), halfway);
  EXPECT_EQ(sizes.currentRoute(), &a) << "the current route stays";
}

}  // namespace
}  // namespace brisel
