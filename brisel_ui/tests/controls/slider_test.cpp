#include "brisel_ui/controls/slider.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QMouseEvent>
#include <QImage>
#include <QPainter>
#include <QTest>

#include "brisel_ui/colour/color_scheme.h"

#include "brisel_ui/tests/widget_test_support.h"

namespace brisel {
namespace {

using std::chrono::milliseconds;


// A 204-wide slider (200 px of travel between the insets of 2) whose owner keeps every value.
struct SliderFixture {
  SliderFixture(double min, double max, std::optional<int> divisions, double value) {
    slider = new Slider(&window);
    slider->setGeometry(20, 60, 204, 44);
    slider->setRange(min, max);
    slider->setDivisions(divisions);
    slider->setValue(value);
    slider->setOnChanged([this](double v) {
      changes.push_back(v);
      slider->setValue(v);
    });
    slider->setOnChangeEnd([this](double v) { ends.push_back(v); });
    test::showOffscreen(window, {300, 160});
  }
  double xAt(double fraction) const { return 2 + 200 * fraction; }

  test::ManualFrames manual;
  QWidget window;
  Slider* slider = nullptr;
  std::vector<double> changes;
  std::vector<double> ends;
};

TEST(Slider, ArrowKeysStepByADivisionOrATenthAndReportBothCallbacks) {
  struct Case {
    const char* name;
    std::optional<int> divisions;
    double value;
    Qt::Key key;
    Qt::LayoutDirection direction;
    std::optional<double> expected;
  };
  const Case cases[] = {
      {"TenthWithoutDivisions", std::nullopt, 50, Qt::Key_Right, Qt::LeftToRight, 60},
      {"OneDivision", 4, 50, Qt::Key_Right, Qt::LeftToRight, 75},
      {"LeftDecreases", 4, 50, Qt::Key_Left, Qt::LeftToRight, 25},
      {"RightToLeftRightDecreases", 4, 50, Qt::Key_Right, Qt::RightToLeft, 25},
      {"ClampedAtTheEndChangesNothing", 4, 100, Qt::Key_Right, Qt::LeftToRight, std::nullopt},
      {"SnapsAnOffGridValue", 4, 60, Qt::Key_Right, Qt::LeftToRight, 75},
  };
  for (const Case& c : cases) {
    SliderFixture f(0, 100, c.divisions, c.value);
    f.slider->setLayoutDirection(c.direction);
    f.slider->setFocus();
    QTest::keyClick(f.slider, c.key);
    if (c.expected) {
      EXPECT_EQ(f.changes, std::vector<double>{*c.expected}) << c.name;
      EXPECT_EQ(f.ends, std::vector<double>{*c.expected}) << c.name;
    } else {
      EXPECT_TRUE(f.changes.empty()) << c.name;
      EXPECT_TRUE(f.ends.empty()) << c.name;
    }
    // Keys never animate the activation.
    EXPECT_EQ(f.slider->activation(), 0) << c.name;
  }
}

TEST(Slider, DragSnapsToDivisionsAndEndsWithTheLastValue) {
  SliderFixture f(0, 10, 5, 0);
  test::sendMouse(f.slider, QEvent::MouseButtonPress, {f.xAt(0.33), 22});
  test::sendMouse(f.slider, QEvent::MouseMove, {f.xAt(0.52), 22});
  test::sendMouse(f.slider, QEvent::MouseMove, {f.xAt(0.55), 22});  // still 6
  test::sendMouse(f.slider, QEvent::MouseMove, {f.xAt(1.4), 22});   // clamped
  EXPECT_EQ(f.changes, (std::vector<double>{4, 6, 10}));
  EXPECT_TRUE(f.ends.empty());
  f.manual.clock.advance(milliseconds(120));
  EXPECT_EQ(f.slider->activation(), 1);
  test::sendMouse(f.slider, QEvent::MouseButtonRelease, {f.xAt(1.4), 22});
  EXPECT_EQ(f.ends, std::vector<double>{10});
  f.manual.clock.advance(milliseconds(120));
  EXPECT_EQ(f.slider->activation(), 0);
}

TEST(Slider, ATouchThatChangesNothingStillReportsTheEnd) {
  SliderFixture f(0, 10, 5, 4);
  test::sendMouse(f.slider, QEvent::MouseButtonPress, {f.xAt(0.41), 22});
  test::sendMouse(f.slider, QEvent::MouseButtonRelease, {f.xAt(0.41), 22});
  EXPECT_TRUE(f.changes.empty());
  EXPECT_EQ(f.ends, std::vector<double>{4});
}

TEST(Slider, AnEmptyRangeHasFractionZeroAndTouchesGiveTheMinimum) {
  SliderFixture f(3, 3, std::nullopt, 3);
  EXPECT_EQ(f.slider->fraction(), 0);
  test::sendMouse(f.slider, QEvent::MouseButtonPress, {f.xAt(0.8), 22});
  test::sendMouse(f.slider, QEvent::MouseButtonRelease, {f.xAt(0.8), 22});
  EXPECT_TRUE(f.changes.empty());
  EXPECT_EQ(f.ends, std::vector<double>{3});
}

TEST(Slider, TheLabelBubbleShowsOnlyWithDivisionsWhileTouched) {
  SliderFixture f(0, 10, 5, 4);
  f.slider->setLabel(QStringLiteral("4"));
  EXPECT_FALSE(f.slider->bubbleRect());
  test::sendMouse(f.slider, QEvent::MouseButtonPress, {f.xAt(0.4), 22});
  f.manual.clock.advance(milliseconds(120));
  const std::optional<QRectF> bubble = f.slider->bubbleRect();
  ASSERT_TRUE(bubble);
  EXPECT_DOUBLE_EQ(bubble->top(), -42);  // the slider is as tall as its box
  EXPECT_DOUBLE_EQ(bubble->bottom(), -10);
  EXPECT_DOUBLE_EQ(bubble->center().x(), f.xAt(0.4));
  test::sendMouse(f.slider, QEvent::MouseButtonRelease, {f.xAt(0.4), 22});
  f.slider->setDivisions(std::nullopt);
  test::sendMouse(f.slider, QEvent::MouseButtonPress, {f.xAt(0.4), 22});
  f.manual.clock.advance(milliseconds(120));
  EXPECT_FALSE(f.slider->bubbleRect());
}

TEST(Slider, AssistiveTechnologyReadsAPercentageAndSteps) {
  SliderFixture f(0, 200, 4, 50);
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(f.slider);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->role(), QAccessible::Slider);
  EXPECT_EQ(a->text(QAccessible::Value), QStringLiteral("25%"));
  EXPECT_EQ(a->actionInterface()->localizedActionDescription(QAccessibleActionInterface::increaseAction()),
            QStringLiteral("50%"));
  a->actionInterface()->doAction(QAccessibleActionInterface::decreaseAction());
  EXPECT_EQ(f.changes, std::vector<double>{0});
}

TEST(Slider, DisabledIgnoresKeysPointerAndAssistiveTechnology) {
  SliderFixture f(0, 100, 4, 50);
  f.slider->setOnChanged(nullptr);
  EXPECT_EQ(f.slider->focusPolicy(), Qt::NoFocus);
  QTest::keyClick(f.slider, Qt::Key_Right);
  test::sendMouse(f.slider, QEvent::MouseButtonPress, {f.xAt(0.9), 22});
  test::sendMouse(f.slider, QEvent::MouseButtonRelease, {f.xAt(0.9), 22});
  EXPECT_TRUE(f.ends.empty());
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(f.slider);
  EXPECT_TRUE(a->actionInterface()->actionNames().isEmpty());
}

// A shape painted alone on a transparent picture.
QImage paintShape(const SliderShape& shape, QSize size, std::optional<int> divisions, bool enabled,
                  Qt::LayoutDirection direction, double activation, double fraction) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  shape.paint(painter, QSizeF(size), divisions, enabled, direction, activation, fraction);
  return image;
}

QColor pixel(const QImage& image, double x, double y) { return image.pixelColor(int(x), int(y)); }

TEST(SliderShapes, TheGappedTrackLeavesSixPixelsEachSideOfTheThumb) {
  const ColorScheme scheme = ColorScheme::fromSeed(Brightness::light, Color(0xFF3366CC));
  const auto shape = makeGappedSliderShape(scheme);
  // At value 0 left to right the thumb (4 wide) sits at 0 … 4: no left segment, the right one from 10.
  const QImage atStart = paintShape(*shape, {204, 44}, std::nullopt, true, Qt::LeftToRight, 0, 0);
  EXPECT_EQ(pixel(atStart, 2, 22), scheme.primary.toQColor()) << "the thumb";
  EXPECT_EQ(pixel(atStart, 7, 22).alpha(), 0) << "the gap";
  EXPECT_EQ(pixel(atStart, 12, 22), scheme.secondaryContainer.toQColor());
  EXPECT_EQ(pixel(atStart, 12, 5).alpha(), 0) << "the track is 16 high, centred";
  // Right to left the same value puts the thumb at the far end, the active colour to its right.
  const QImage mirrored = paintShape(*shape, {204, 44}, std::nullopt, true, Qt::RightToLeft, 0, 0.5);
  EXPECT_EQ(pixel(mirrored, 150, 22), scheme.primary.toQColor());
  EXPECT_EQ(pixel(mirrored, 50, 22), scheme.secondaryContainer.toQColor());

  // Disabled ticks: inverse surface on the active side, on-surface on the other, none in the gap.
  const QImage disabled = paintShape(*shape, {204, 44}, 4, false, Qt::LeftToRight, 0, 0.5);
  EXPECT_EQ(pixel(disabled, 52, 22).rgb(), scheme.inverseSurface.toQColor().rgb());
  EXPECT_EQ(pixel(disabled, 152, 22).rgb(), scheme.onSurface.toQColor().rgb());
  EXPECT_EQ(pixel(disabled, 108, 22).alpha(), 0) << "the tick at 102 falls in the widened gap";
}

TEST(SliderShapes, TheGradientThumbTravelsBetweenTheInsetsAndGrowsWhileTouched) {
  const Color red(0xFFFF0000), blue(0xFF0000FF), thumb(0xFF00FF00), outline(0xFF000000);
  const auto shape = makeGradientSliderShape({red, blue}, outline, thumb);
  // 228 wide: 200 of travel from 14 to 214.
  const QImage half = paintShape(*shape, {228, 28}, std::nullopt, true, Qt::LeftToRight, 0, 0.5);
  EXPECT_EQ(pixel(half, 114, 14), thumb.toQColor());
  EXPECT_EQ(pixel(half, 8, 14), red.toQColor()) << "the gradient starts 14 in";
  EXPECT_EQ(pixel(half, 220, 14), blue.toQColor());
  EXPECT_EQ(pixel(half, 126, 14), QColor(Qt::white)) << "a white disc of radius 14 at rest around the colour's 11";
  EXPECT_NE(pixel(half, 130, 14), QColor(Qt::white));
  EXPECT_EQ(pixel(half, 60, 2).alpha(), 0) << "the bar is 20 high";

  const QImage touched = paintShape(*shape, {228, 28}, std::nullopt, true, Qt::LeftToRight, 1, 0.5);
  EXPECT_EQ(pixel(touched, 125, 14), thumb.toQColor()) << "radius 16 while touched, the colour's 13";
  EXPECT_EQ(pixel(touched, 128, 14), QColor(Qt::white));

  const QImage mirrored = paintShape(*shape, {228, 28}, std::nullopt, true, Qt::RightToLeft, 0, 0.25);
  EXPECT_EQ(pixel(mirrored, 164, 14), thumb.toQColor());
  EXPECT_NE(pixel(mirrored, 64, 14), thumb.toQColor());
}

}  // namespace
}  // namespace brisel
