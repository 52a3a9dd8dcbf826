#include "brisel_ui/lists/icon_grid_scroll_view.h"

#include <gtest/gtest.h>

#include "brisel_ui/tests/widget_test_support.h"
#include "brisel_ui/core/kit_scopes.h"

namespace brisel {
namespace {

class IconRow : public QWidget {
 public:
  using QWidget::QWidget;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int) const override { return 50; }
};

// A grid of `count` rows 50 high in a 300 × 500 page.
IconGridScrollView* gridIn(QWidget& page, std::size_t count) {
  auto* view = new IconGridScrollView(&page);
  view->setRowFactory([](QWidget* parent) { return new IconRow(parent); });
  view->setRowBinder([](QWidget*, std::size_t) {});
  view->setItemCount(count);
  test::showOffscreen(page, QSize(300, 500));
  view->resize(300, 500);
  view->layoutNow();
  return view;
}

TEST(IconGridScrollView, BuildsOnlyWhatIsInViewUntilTheRouteHasArrived) {
  test::ManualFrames frames;
  QWidget page;
  auto* moving = new RouteMotionScope(&page, true);
  auto* view = gridIn(page, 100);
  EXPECT_FALSE(view->hasArrived());
  EXPECT_EQ(view->liveRowCount(), 10u);
  moving->setValue(false);
  test::settle();
  frames.clock.advance(std::chrono::milliseconds(520));
  view->layoutNow();
  EXPECT_TRUE(view->hasArrived());
  EXPECT_EQ(view->liveRowCount(), 15u) << "250 px ahead";
}

TEST(IconGridScrollView, TakesTheWheelEvenWhenItsContentFits) {
  QWidget page;
  auto* view = gridIn(page, 2);
  QWheelEvent wheel(QPointF(10, 10), view->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, -120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  wheel.ignore();
  QCoreApplication::sendEvent(view->viewport(), &wheel);
  EXPECT_TRUE(wheel.isAccepted()) << "an outer scroll area never takes it over";
  EXPECT_EQ(view->pixels(), 0);
}

}  // namespace
}  // namespace brisel
