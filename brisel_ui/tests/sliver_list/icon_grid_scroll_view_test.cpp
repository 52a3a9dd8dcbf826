#include "brisel_ui/widgets/icon_grid_scroll_view.h"

#include <gtest/gtest.h>

#include "brisel_ui/tests/widgets/widget_test_support.h"
#include "brisel_ui/widgets/kit_scopes.h"

namespace brisel {
namespace {

class IconRow : public QWidget {
 public:
  using QWidget::QWidget;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int) const override { return 50; }
};

TEST(IconGridScrollView, BuildsOnlyWhatIsInViewUntilTheRouteHasArrived) {
  test::ManualFrames frames;
  QWidget page;
  auto* moving = new RouteMotionScope(&page, true);
  auto* view = new IconGridScrollView(&page);
  view->setRowFactory([](QWidget* parent) { return new IconRow(parent); });
  view->setRowBinder([](QWidget*, std::size_t) {});
  view->setItemCount(100);
  test::showOffscreen(page, QSize(300, 500));
  view->resize(300, 500);
  view->layoutNow();
  EXPECT_FALSE(view->hasArrived());
  EXPECT_EQ(view->liveRowCount(), 10u);
  moving->setValue(false);
  test::settle();
  frames.clock.advance(std::chrono::milliseconds(520));
  view->layoutNow();
  EXPECT_TRUE(view->hasArrived());
  EXPECT_EQ(view->liveRowCount(), 15u) << "250 px ahead";
}

}  // namespace
}  // namespace brisel
