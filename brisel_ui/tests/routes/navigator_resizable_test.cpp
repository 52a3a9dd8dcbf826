#include "brisel_ui/routes/navigator_resizable.h"

#include <gtest/gtest.h>

#include "brisel_ui/tests/widget_test_support.h"
#include "brisel_ui/routes/navigator.h"
#include "brisel_ui/overlays/sheets.h"

namespace brisel {
namespace {

using namespace std::chrono_literals;

// A page of a given natural height, which it may change while shown.
class Page : public QWidget {
 public:
  explicit Page(int height) : _height(height) {}
  void setNaturalHeight(int height) {
    _height = height;
    updateGeometry();
  }
  QSize sizeHint() const override { return {300, _height}; }

 private:
  int _height;
};

struct NavigatorResizableTest : ::testing::Test {
  test::ManualFrames frames;
  QWidget window;
  Navigator* navigator = new Navigator(new Page(200));
  NavigatorResizable* box = new NavigatorResizable(navigator, &window);

  NavigatorResizableTest() {
    box->setGeometry(0, 0, 300, 600);
    test::showOffscreen(window, {300, 600});
  }
  double height() const { return box->preferredSize().height(); }
  void frame() {
    frames.clock.advance(16ms);
    test::settle();
  }
  void run(std::chrono::milliseconds span = 1500ms) {
    for (auto t = 0ms; t < span; t += 16ms) frame();
  }
};

TEST_F(NavigatorResizableTest, APushGrowsToTheNewPageAlongItsMotionAndAPopReturns) {
  EXPECT_EQ(height(), 200);
  navigator->push(new Page(400), RouteKind::card);
  for (int i = 0; i < 4; ++i) frame();
  const double midway = height();
  EXPECT_GT(midway, 200);
  EXPECT_LT(midway, 400);
  EXPECT_NEAR(midway, 200 + 200 * navigator->transitionValue(), 1e-6) << "it follows the route's value";
  run();
  EXPECT_EQ(height(), 400);

  navigator->pop();
  for (int i = 0; i < 4; ++i) frame();
  EXPECT_GT(height(), 200);
  EXPECT_LT(height(), 400);
  run();
  EXPECT_EQ(height(), 200);
}

TEST_F(NavigatorResizableTest, APopHalfWayThroughThePushContinuesFromWhereTheSizeStands) {
  navigator->push(new Page(400), RouteKind::card);
  for (int i = 0; i < 5; ++i) frame();
  const double before = height();
  navigator->pop();
  EXPECT_NEAR(height(), before, 1e-6) << "no jump";
  run();
  EXPECT_EQ(height(), 200);
}

TEST_F(NavigatorResizableTest, ADragBackFollowsTheDragTowardThePageBelowAndSettlesWhenItReturns) {
  navigator->push(new Page(400), RouteKind::card);
  run();
  ASSERT_TRUE(navigator->startDrag({10, 100}));
  navigator->updateDrag({150, 0});  // half the width
  run(300ms);
  EXPECT_NEAR(height(), 200 + 200 * navigator->transitionValue(), 1e-6);
  EXPECT_LT(height(), 350);
  navigator->endDrag({0, 0});  // 50 % beyond 46.65 %: it pops
  run();
  EXPECT_EQ(navigator->depth(), 1);
  EXPECT_EQ(height(), 200);

  navigator->push(new Page(400), RouteKind::card);
  run();
  ASSERT_TRUE(navigator->startDrag({10, 100}));
  navigator->updateDrag({60, 0});
  run(300ms);
  EXPECT_LT(height(), 400);
  navigator->endDrag({0, 0});  // returns
  run();
  EXPECT_EQ(height(), 400);
  static_cast<Page*>(navigator->currentPage())->setNaturalHeight(420);
  test::settle();
  EXPECT_EQ(height(), 420) << "settled on the current page, it follows its changes";
}

TEST_F(NavigatorResizableTest, AFormCardHoldingPagedSheetsTakesTheHeightOfThePageShown) {
  auto* nested = new NestedPagedSheet(new Page(200));
  window.resize(1200, 900);
  auto* form = dynamic_cast<FormSheetRoute*>(showSheet(&window, nested));
  ASSERT_TRUE(form);
  run(600ms);
  EXPECT_EQ(form->cardRect().height(), 200);
  nested->navigator()->push(new Page(500), RouteKind::card);
  run();
  EXPECT_EQ(form->cardRect().height(), 500);
}

}  // namespace
}  // namespace brisel
