#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <cmath>

#include "brisel_ui/tests/widget_test_support.h"
#include "brisel_ui/lists/brisel_list.h"
#include "brisel_ui/core/children_of_type.h"
#include "brisel_ui/lists/list_row_separator.h"

namespace brisel {
namespace {

// Widgets sit on whole logical pixels, so a separator's sub-pixel fraction changes only when
// its row moves, and a moved row is painted again (a blit of whole device pixels keeps the
// fraction; Qt does not blit at fractional ratios). The fraction painted last therefore always
// matches where the line is now, after every scroll step: no frame-time realignment is needed.
// CTest runs this once more at a device pixel ratio of 1.5.
struct Scroller {
  const char* name;
  std::function<void(QWidget& window, std::function<void(int)>& scrollTo)> make;
};

std::vector<Scroller> scrollers() {
  return {
      {"kit list",
       [](QWidget& window, std::function<void(int)>& scrollTo) {
         auto* list = new BriselListView(&window);
         list->setRowFactory([](QWidget* parent) { return new DecorationListItem("Row", parent); });
         list->setGrouped(true);
         list->setItemCount(100);
         list->setGeometry(0, 0, 300, 400);
         scrollTo = [list](int y) { list->scrollTo(y); };
       }},
      {"scroll area",
       [](QWidget& window, std::function<void(int)>& scrollTo) {
         auto* area = new QScrollArea(&window);
         auto* column = new QWidget;
         auto* layout = new QVBoxLayout(column);
         layout->setSpacing(0);
         layout->setContentsMargins(0, 0, 0, 0);
         for (int i = 0; i < 40; ++i) layout->addWidget(new DecorationListItem("Row"));
         area->setWidget(column);
         area->setWidgetResizable(true);
         area->setGeometry(0, 0, 300, 400);
         scrollTo = [area](int y) { area->verticalScrollBar()->setValue(y); };
       }},
  };
}

TEST(SeparatorPixels, AScrolledRowsLineIsPaintedAtItsCurrentSubPixelFraction) {
  for (const Scroller& scroller : scrollers()) {
    QWidget window;
    std::function<void(int)> scrollTo;
    scroller.make(window, scrollTo);
    test::showOffscreen(window, {300, 400});
    const double ratio = window.devicePixelRatioF();
    int checked = 0;
    int fractional = 0;
    for (int step = 1; step <= 12; ++step) {
      scrollTo(step);
      for (int i = 0; i < 3; ++i) QApplication::processEvents();
      for (DecorationListItem* item : childrenOfType<DecorationListItem>(&window)) {
        const QRectF painted = item->paintedSeparator();
        const int bottom = item->mapTo(&window, QPoint(0, item->height())).y();
        if (!item->isVisible() || painted.isEmpty() || bottom < 0 || bottom > 400) continue;
        const double fraction = *subPixelFraction(bottom, ratio);
        EXPECT_NEAR(painted.bottom(), item->height() - fraction / ratio, 1e-9) << scroller.name << " step " << step;
        ++checked;
        fractional += fraction > 0;
      }
    }
    EXPECT_GT(checked, 50) << scroller.name;
    if (ratio != std::floor(ratio)) {
      EXPECT_GT(fractional, 0) << scroller.name << ": the fractional case was seen";
    }
  }
}

}  // namespace
}  // namespace brisel
