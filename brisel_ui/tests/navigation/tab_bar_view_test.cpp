#include "brisel_ui/navigation/tab_bar_view.h"

#include <gtest/gtest.h>

#include "brisel_ui/tests/widget_test_support.h"
#include "brisel_ui/core/ticker_provider.h"

namespace brisel {
namespace {

using std::chrono::milliseconds;

class TabBarViewTest : public ::testing::Test {
 protected:
  TabBarViewTest() {
    for (int i = 0; i < 5; ++i) pages.push_back(new QWidget);
    view->setChildren(pages);
    view->setGeometry(0, 0, 400, 300);
    test::showOffscreen(window);
  }
  void run(milliseconds ms) {
    for (milliseconds t{0}; t < ms; t += milliseconds(16)) manual.clock.advance(milliseconds(16));
  }

  test::ManualFrames manual;
  QWidget window;
  WidgetTickerProvider* tickers = new WidgetTickerProvider(&window);
  TabController tabs{*tickers, 5};
  TabBarView* view = new TabBarView(&tabs, &window);
  std::vector<QWidget*> pages;
};

TEST_F(TabBarViewTest, ANeighbouringTabAnimatesOnePageOver300Ms) {
  tabs.animateTo(1);
  run(milliseconds(150));
  EXPECT_GT(view->page(), 0);
  EXPECT_LT(view->page(), 1);
  EXPECT_TRUE(view->isWarping());
  run(milliseconds(200));
  EXPECT_EQ(view->page(), 1);
  EXPECT_FALSE(view->isWarping());
}

TEST_F(TabBarViewTest, ADistantTabBringsTheLeftPageNextToTheTarget) {
  tabs.animateTo(3);
  run(milliseconds(32));
  EXPECT_GE(view->page(), 2);
  EXPECT_EQ(view->pageAt(2), pages[0]) << "the page being left stands beside the target";
  run(milliseconds(400));
  EXPECT_EQ(view->page(), 3);
  EXPECT_EQ(view->pageAt(2), pages[2]) << "the order is restored afterwards";
  EXPECT_EQ(view->pageAt(0), pages[0]);
}

TEST_F(TabBarViewTest, SwipesMoveTheControllerIndexAndOffset) {
  view->dragBy(100);
  EXPECT_EQ(tabs.index(), 0);
  EXPECT_DOUBLE_EQ(tabs.offset(), 0.25);
  view->dragBy(400);  // more than one page away: the index follows at once
  EXPECT_EQ(tabs.index(), 1);
  view->endDrag();
  run(milliseconds(400));
  EXPECT_EQ(view->page(), 1);
  EXPECT_EQ(tabs.index(), 1);
  EXPECT_EQ(tabs.offset(), 0);
  view->dragBy(-150);
  view->endDrag(-1000);  // a fling back
  run(milliseconds(400));
  EXPECT_EQ(tabs.index(), 0);
}

TEST_F(TabBarViewTest, SwipesDuringAWarpAreIgnored) {
  tabs.animateTo(1);
  run(milliseconds(50));
  const double before = view->page();
  view->dragBy(200);
  EXPECT_EQ(view->page(), before);
  run(milliseconds(400));
  EXPECT_EQ(tabs.index(), 1);
}

}  // namespace
}  // namespace brisel
