#include "brisel_ui/routes/drag_back_route.h"

#include <gtest/gtest.h>

#include <QTest>

#include "brisel_ui/controls/slider.h"
#include "brisel_ui/controls/surface.h"
#include "brisel_ui/overlays/sheets.h"
#include "brisel_ui/tests/widget_test_support.h"

namespace brisel {
namespace {

using namespace std::chrono_literals;

// The side sheet carries the same drag-back as the navigator's pages: a slider on its panel
// keeps its drag, and a drag on the panel's empty area slides the panel out.
TEST(SideSheetDragBack, ASliderOnThePanelKeepsItsDragAndTheEmptyAreaSlidesThePanelOut) {
  test::ManualFrames frames;
  QWidget window;
  test::showOffscreen(window, {1000, 700});
  const auto run = [&](std::chrono::milliseconds span) {
    for (auto t = 0ms; t < span; t += 16ms) frames.clock.advance(16ms);
  };
  SideSheet sheet(&window);
  sheet.resize(1000, 700);
  sheet.show();
  auto* content = new QWidget;
  auto* slider = new Slider(content);
  slider->setGeometry(20, 40, 300, 48);
  slider->setValue(0.1);
  slider->setOnChanged([slider](double v) { slider->setValue(v); });
  sheet.setContent(content);
  bool closed = false;
  sheet.setOnClosed([&] { closed = true; });
  sheet.open();
  run(400ms);
  ASSERT_EQ(sheet.value(), 1);

  const QPoint onSlider = slider->rect().center() - QPoint(100, 0);
  QTest::mousePress(slider, Qt::LeftButton, {}, onSlider);
  for (int dx = 10; dx <= 200; dx += 10) {
    QTest::mouseMove(slider, onSlider + QPoint(dx, 0), 5);
    run(16ms);
  }
  EXPECT_FALSE(sheet.gestureActive()) << "the slider keeps the drag";
  EXPECT_EQ(sheet.value(), 1);
  QTest::mouseRelease(slider, Qt::LeftButton, {}, onSlider + QPoint(200, 0));
  run(400ms);
  EXPECT_GT(slider->value(), 0.5);
  EXPECT_FALSE(closed);

  QWidget* panel = sheet.panel();
  const QPoint empty = content->mapTo(panel, QPoint(150, 400));
  ASSERT_EQ(panel->childAt(empty), content);
  QTest::mousePress(panel, Qt::LeftButton, {}, empty);
  for (int dx = 20; dx <= 240; dx += 20) QTest::mouseMove(panel, empty + QPoint(dx, 0), 5);
  EXPECT_TRUE(sheet.gestureActive());
  QTest::mouseRelease(panel, Qt::LeftButton, {}, empty + QPoint(240, 0));
  run(800ms);
  EXPECT_TRUE(closed);
}

}  // namespace
}  // namespace brisel
