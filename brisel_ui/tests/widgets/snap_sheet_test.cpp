#include "brisel_ui/widgets/snap_sheet.h"

#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include "brisel_ui/overlay/snap_sheet_model.h"
#include "brisel_ui/tests/widgets/widget_test_support.h"
#include "brisel_ui/widgets/popup_menu.h"

namespace brisel {
namespace {

using namespace std::chrono_literals;

class SnapSheetTest : public ::testing::Test {
 protected:
  SnapSheet* make() {
    auto* sheet = new SnapSheet(new QWidget, {.dismissed = [this] { dismissed = true; }}, &window, &frames.frames);
    sheet->setGeometry(0, 0, 400, 800);
    test::showOffscreen(window, {400, 800});
    sheet->open();
    frames.clock.advance(1s);
    return sheet;
  }
  void wheel(SnapSheet* sheet, int dy) {
    QWheelEvent event(QPointF(200, 600), sheet->mapToGlobal(QPointF(200, 600)), {}, QPoint(0, dy), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(sheet, &event);
  }

  test::ManualFrames frames;
  QWidget window;
  bool dismissed = false;
};

TEST_F(SnapSheetTest, OpensOnItsLowestDetentInsetAndStepsOncePerWheelGesture) {
  SnapSheet* sheet = make();
  // 450 tall at 0.5625 of 800, drawn 8 narrower on each side while collapsed.
  EXPECT_NEAR(sheet->cardRect().top(), 350, 1e-6);
  EXPECT_NEAR(sheet->cardRect().left(), 8, 1e-6);

  wheel(sheet, -120);  // scrolling down grows the sheet
  wheel(sheet, -120);  // the same gesture: ignored
  frames.clock.advance(1s);
  EXPECT_NEAR(sheet->cardRect().top(), 800 - 720, 1e-6);
  EXPECT_NEAR(sheet->cardRect().left(), 0, 1e-6);
  EXPECT_TRUE(sheet->model().expanded().value());
}

TEST_F(SnapSheetTest, ADragDownAndReleaseDismissesAndTheVeilDismissesToo) {
  SnapSheet* sheet = make();
  QTest::mousePress(sheet, Qt::LeftButton, {}, QPoint(200, 400));
  for (int y = 420; y <= 780; y += 40) {
    frames.clock.advance(16ms);
    QTest::mouseMove(sheet, QPoint(200, y));
  }
  QTest::mouseRelease(sheet, Qt::LeftButton, {}, QPoint(200, 780));
  frames.clock.advance(1s);
  EXPECT_TRUE(dismissed);

  dismissed = false;
  SnapSheet* second = make();
  QTest::mouseClick(second, Qt::LeftButton, {}, QPoint(200, 100));
  frames.clock.advance(1s);
  EXPECT_TRUE(dismissed);
}

TEST(MenuLabelWidthTest, MeasuresTheUnwrappedWidthOnce) {
  QFont font(QStringLiteral("DejaVu Sans"), 12);
  const double one = measureMenuLabelWidth(QStringLiteral("A label long enough to wrap in a narrow menu"), font);
  EXPECT_GT(one, measureMenuLabelWidth(QStringLiteral("A label"), font));
  EXPECT_DOUBLE_EQ(measureMenuLabelWidth(QStringLiteral("A label long enough to wrap in a narrow menu"), font), one);
  EXPECT_GE(measureMenuLabelWidth(QStringLiteral("A label"), font, true), measureMenuLabelWidth(QStringLiteral("A label"), font));
}

}  // namespace
}  // namespace brisel
