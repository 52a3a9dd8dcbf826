#include "brisel_ui/routes/drag_back_route.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include "brisel_ui/controls/slider.h"
#include "brisel_ui/controls/surface.h"
#include "brisel_ui/overlays/sheets.h"
#include "brisel_ui/routes/navigator.h"
#include "brisel_ui/tests/widget_test_support.h"

namespace brisel {
namespace {

using namespace std::chrono_literals;

// A page dragged back and forth with a field focused in it: the navigator holds the user
// gesture for the drag, and the field gets the focus back after the frame once the page is
// current again, unless something inside the page took it meanwhile. A drag cut short by a
// push gives nothing back.
struct DragFocus {
  test::ManualFrames frames;
  QWidget window;
  QLineEdit* outside = new QLineEdit(&window);
  Navigator* navigator = new Navigator(new QWidget, &window);
  QWidget* page = new QWidget;
  QLineEdit* field = new QLineEdit(page);
  QLineEdit* other = new QLineEdit(page);
  DragFocus() {
    outside->setGeometry(0, 0, 100, 30);
    navigator->setGeometry(0, 40, 600, 400);
    field->setGeometry(20, 20, 200, 30);
    other->setGeometry(20, 60, 200, 30);
    test::showOffscreen(window, {600, 440});
    navigator->push(page, RouteKind::card);
    run(1500ms);
    field->setFocus();
    test::settle();
  }
  void run(std::chrono::milliseconds span) {
    for (auto t = 0ms; t < span; t += 16ms) frames.clock.advance(16ms);
  }
  // A short drag that springs back, with `during` run while the page is held.
  void dragAndReturn(const std::function<void()>& during) {
    ASSERT_TRUE(navigator->startDrag({100, 100}));
    EXPECT_TRUE(navigator->userGestureInProgress());
    navigator->updateDrag({60, 0});
    run(100ms);
    during();
    navigator->endDrag({0, 0});
    run(1500ms);
    test::settle();
    EXPECT_FALSE(navigator->userGestureInProgress());
    ASSERT_EQ(navigator->currentPage(), page);
  }
};

TEST(NavigatorDragBack, TheFocusedFieldGetsTheFocusBackAfterTheDragReturns) {
  DragFocus f;
  ASSERT_TRUE(f.field->hasFocus());
  f.dragAndReturn([&] { f.outside->setFocus(); });
  EXPECT_TRUE(f.field->hasFocus());

  // The page took the focus itself during the drag: it keeps its own choice.
  f.dragAndReturn([&] { f.other->setFocus(); });
  EXPECT_TRUE(f.other->hasFocus());

  // Focus outside the page when the drag began: nothing is remembered.
  f.outside->setFocus();
  f.dragAndReturn([] {});
  EXPECT_TRUE(f.outside->hasFocus());
}

TEST(NavigatorDragBack, ADragCutShortByAPushEndsTheGestureAndGivesNoFocusBack) {
  DragFocus f;
  ASSERT_TRUE(f.navigator->startDrag({100, 100}));
  f.navigator->updateDrag({80, 0});
  f.run(100ms);
  f.outside->setFocus();
  auto* next = new QWidget;
  f.navigator->push(next, RouteKind::card);
  EXPECT_FALSE(f.navigator->userGestureInProgress());
  f.run(1500ms);
  test::settle();
  EXPECT_EQ(f.navigator->currentPage(), next);
  EXPECT_TRUE(f.outside->hasFocus());
  // Popping back to the page later gives nothing back either.
  ASSERT_TRUE(f.navigator->pop());
  f.run(1500ms);
  test::settle();
  EXPECT_TRUE(f.outside->hasFocus());
}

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
