#include "korvel_app/screens/components/polling/route_motion_hold_mixin.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

#include "brisel_ui/routes/navigator.h"
#include "brisel_ui/tests/widget_test_support.h"

namespace korvel::screens {
namespace route_motion_hold_mixin_test {

using namespace std::chrono_literals;

// A navigator on a shown window, on the frames of a manual clock, with a live view on its
// home page.
class RouteMotionHoldMixinTest : public ::testing::Test {
 protected:
  RouteMotionHoldMixinTest() {
    navigator->setGeometry(0, 0, 600, 400);
    brisel::test::showOffscreen(window, {600, 400});
  }
  void runFrames() {
    for (auto t = 0ms; t < 1500ms; t += 16ms) frames.clock.advance(16ms);
  }
  std::function<void()> record(int n) {
    return [this, n] { ran.push_back(n); };
  }

  brisel::test::ManualFrames frames;
  QWidget window;
  brisel::Navigator* navigator = new brisel::Navigator(new QWidget, &window);
  QWidget* view = new QWidget(navigator->currentPage());
  std::unique_ptr<RouteMotionHoldMixin> hold = std::make_unique<RouteMotionHoldMixin>(view);
  std::vector<int> ran;
};

TEST_F(RouteMotionHoldMixinTest, DuringAPushOnlyTheNewestOfThreeUpdatesRunsWhenTheMotionEnds) {
  ASSERT_EQ(hold->route(), navigator->currentPage());
  hold->runOrHold(record(0));
  EXPECT_EQ(ran, std::vector<int>{0}) << "nothing moves: at once";
  navigator->push(new QWidget, brisel::RouteKind::card);
  for (int n = 1; n <= 3; ++n) {
    hold->runOrHold(record(n));
    frames.clock.advance(48ms);
  }
  EXPECT_EQ(ran, std::vector<int>{0});
  EXPECT_TRUE(hold->routeMoving());
  runFrames();
  EXPECT_EQ(ran, (std::vector<int>{0, 3}));
  EXPECT_FALSE(hold->hasPending());
  EXPECT_FALSE(hold->routeMoving());
}

TEST_F(RouteMotionHoldMixinTest, DisposingWithAHeldUpdateRunsNothing) {
  navigator->push(new QWidget, brisel::RouteKind::card);
  hold->runOrHold(record(1));
  ASSERT_TRUE(hold->hasPending());
  hold.reset();
  runFrames();
  EXPECT_TRUE(ran.empty());
}

TEST_F(RouteMotionHoldMixinTest, WithoutARouteUpdatesRunAtOnceAndMovingIntoOneFollowsIt) {
  auto* loose = new QWidget(&window);
  RouteMotionHoldMixin looseHold(loose);
  EXPECT_EQ(looseHold.route(), nullptr);
  navigator->push(new QWidget, brisel::RouteKind::card);
  looseHold.runOrHold(record(1));
  EXPECT_EQ(ran, std::vector<int>{1}) << "no route: nothing holds it";
  runFrames();
  // Moved onto the page below the next push: it follows that route from now on.
  loose->setParent(navigator->currentPage());
  EXPECT_EQ(looseHold.route(), navigator->currentPage());
  navigator->push(new QWidget, brisel::RouteKind::card);
  looseHold.runOrHold(record(2));
  EXPECT_EQ(ran, std::vector<int>{1});
  runFrames();
  EXPECT_EQ(ran, (std::vector<int>{1, 2}));
}

}  // namespace route_motion_hold_mixin_test
}  // namespace korvel::screens
