#include "brisel_ui/controls/switch.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QMouseEvent>
#include <QTest>

#include "brisel_ui/tests/widget_test_support.h"
#include "brisel_ui/glass/liquid_glass_style.h"
#include "brisel_ui/theme/theme_data.h"
#include "brisel_ui/glass/liquid_glass.h"
#include "brisel_ui/glass/liquid_glass_scope.h"

namespace brisel {
namespace {

using std::chrono::milliseconds;


// A switch on a shown window whose owner takes every change, or ignores them.
struct SwitchFixture {
  explicit SwitchFixture(bool value, bool ownerFollows = true, bool glass = false) {
    if (glass) new LiquidGlassScope(&window, LiquidGlassSettings{.enabled = true});
    sw = new Switch(&window);
    sw->setGeometry(10, 10, 60, 48);
    sw->setValue(value);
    sw->setOnChanged([this, ownerFollows](bool v) {
      requests.push_back(v);
      if (ownerFollows) sw->setValue(v);
    });
    test::showOffscreen(window, {200, 100});
  }
  void run(milliseconds time) { manual.clock.advance(time); }
  void tap() {
    const QPointF c(30, 24);
    test::sendMouse(sw, QEvent::MouseButtonPress, c);
    test::sendMouse(sw, QEvent::MouseButtonRelease, c);
  }
  void drag(double dx) {
    const QPointF from(30, 24);
    test::sendMouse(sw, QEvent::MouseButtonPress, from);
    // In small steps, as a pointer moves.
    const int steps = 4;
    for (int i = 1; i <= steps; ++i) test::sendMouse(sw, QEvent::MouseMove, from + QPointF(dx * i / steps, 0));
  }
  void release(double dx) { test::sendMouse(sw, QEvent::MouseButtonRelease, QPointF(30 + dx, 24)); }

  test::ManualFrames manual;
  QWidget window;
  Switch* sw = nullptr;
  std::vector<bool> requests;
};

TEST(Switch, StartsAtItsValueWithoutAnimating) {
  SwitchFixture on(true);
  EXPECT_EQ(on.sw->toggleValue(), 1);
  EXPECT_EQ(on.sw->positionValue(), 1);
  EXPECT_FALSE(on.manual.frames.isFrameScheduled());
  // The thumb rests at the end of the track: 16 from its right edge.
  EXPECT_DOUBLE_EQ(on.sw->thumbRect().center().x(), on.sw->trackRect().right() - 16);
}

TEST(Switch, TapAsksTheOwnerPulsesThePressAndSlidesWithOvershoot) {
  SwitchFixture f(false);
  f.tap();
  EXPECT_EQ(f.requests, std::vector<bool>{true});
  EXPECT_TRUE(f.sw->value());
  double highest = 0;
  for (int i = 0; i < 12; ++i) {
    f.run(milliseconds(16));
    highest = std::max(highest, f.sw->positionValue());
  }
  EXPECT_GT(highest, 1.0);  // ease-out-back overshoots
  EXPECT_GT(f.sw->pressValue(), 0.9);  // the press holds for 200 ms
  f.run(milliseconds(400));
  EXPECT_EQ(f.sw->positionValue(), 1);
  EXPECT_EQ(f.sw->pressValue(), 0);
}

// Tapped, the pressed thumb swells past the track and overshoots the box's end; every frame
// shows it whole, its far edge included, over a black window.
TEST(Switch, ThePressedThumbIsDrawnWholeWhileItOvershoots) {
  SwitchFixture f(false);
  f.window.setAutoFillBackground(true);
  QPalette palette = f.window.palette();
  palette.setColor(QPalette::Window, Qt::black);
  f.window.setPalette(palette);
  f.tap();
  int outside = 0;
  for (int frame = 0; frame < 40; ++frame) {
    f.run(milliseconds(16));
    const QRectF thumb = f.sw->thumbRect();
    if (thumb.right() <= f.sw->width() + 1 || f.sw->pressValue() < 0.5) continue;
    ++outside;
    QImage image(f.window.size(), QImage::Format_ARGB32_Premultiplied);
    f.window.render(&image);
    const QPoint edge = f.sw->mapTo(&f.window, QPointF(thumb.right() - 2, thumb.center().y()).toPoint());
    EXPECT_GT(qGray(image.pixel(edge)), 160) << "frame " << frame << ": the thumb's far edge is cut off";
  }
  EXPECT_GT(outside, 0) << "the thumb overshoots the box while pressed";
}

TEST(Switch, AnOwnerThatKeepsItsValueLeavesTheThumbWhereItIs) {
  SwitchFixture f(false, /*ownerFollows=*/false);
  f.tap();
  EXPECT_EQ(f.requests, std::vector<bool>{true});
  f.run(milliseconds(500));
  EXPECT_EQ(f.sw->toggleValue(), 0);
}

TEST(Switch, DragFollowsThePointerAndAsksOnlyWhenItCrossesTheMiddle) {
  struct Case {
    double dx;
    std::vector<bool> requests;
    double restsAt;
  };
  // 20 px are the whole travel; 10 px is exactly the middle and counts as on.
  for (const Case& c : {Case{6, {}, 0}, Case{10, {true}, 1}, Case{45, {true}, 1}, Case{-30, {}, 0}}) {
    SwitchFixture f(false);
    f.drag(c.dx);
    EXPECT_TRUE(f.sw->isDragging());
    EXPECT_DOUBLE_EQ(f.sw->toggleValue(), std::clamp(c.dx / Switch::kTravel, 0.0, 1.0)) << c.dx;
    // Linear while dragging: the thumb is where the finger is.
    EXPECT_DOUBLE_EQ(f.sw->positionValue(), f.sw->toggleValue());
    f.release(c.dx);
    EXPECT_FALSE(f.sw->isDragging());
    EXPECT_EQ(f.requests, c.requests) << c.dx;
    f.run(milliseconds(600));
    EXPECT_EQ(f.sw->toggleValue(), c.restsAt) << c.dx;
    EXPECT_EQ(f.sw->pressValue(), 0);
  }
}

TEST(Switch, DragAcrossTheMiddleThatTheOwnerRefusesSlidesBackAfterTheNextFrame) {
  SwitchFixture f(false, /*ownerFollows=*/false);
  f.drag(16);
  f.release(16);
  EXPECT_EQ(f.requests, std::vector<bool>{true});
  EXPECT_DOUBLE_EQ(f.sw->toggleValue(), 0.8);
  f.run(milliseconds(600));
  EXPECT_EQ(f.sw->toggleValue(), 0);
}

TEST(Switch, RightToLeftMirrorsTheDragAndTheTravel) {
  SwitchFixture f(false);
  f.sw->setLayoutDirection(Qt::RightToLeft);
  EXPECT_DOUBLE_EQ(f.sw->thumbRect().center().x(), f.sw->trackRect().right() - 16);
  f.drag(-15);
  EXPECT_DOUBLE_EQ(f.sw->toggleValue(), 0.75);
  f.release(-15);
  EXPECT_EQ(f.requests, std::vector<bool>{true});
}

TEST(Switch, AProgrammaticChangePulsesThePressUnlessADragCrossedTheMiddle) {
  SwitchFixture f(false);
  f.sw->setValue(true);
  f.run(milliseconds(16));
  EXPECT_GT(f.sw->pressValue(), 0);

  SwitchFixture dragged(false, /*ownerFollows=*/false);
  dragged.drag(16);
  dragged.release(16);
  // The owner's change arrives while the thumb still stands past the middle: no pulse.
  dragged.sw->setValue(true);
  dragged.run(milliseconds(200));
  EXPECT_EQ(dragged.sw->pressValue(), 0);
  EXPECT_EQ(dragged.sw->toggleValue(), 1);
}

TEST(Switch, KeyboardAndAssistiveTechnologyFlipIt) {
  SwitchFixture f(false);
  f.sw->setLabel(QStringLiteral("Wi-Fi"));
  f.sw->setFocus();
  EXPECT_TRUE(f.sw->hasFocus());
  QTest::keyClick(f.sw, Qt::Key_Space);
  EXPECT_EQ(f.requests, std::vector<bool>{true});
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(f.sw);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->text(QAccessible::Name), QStringLiteral("Wi-Fi"));
  EXPECT_TRUE(a->state().checkable);
  EXPECT_TRUE(a->state().checked);
  a->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
  EXPECT_EQ(f.requests, (std::vector<bool>{true, false}));
}

TEST(Switch, DisabledTakesNoFocusAndIgnoresThePointer) {
  SwitchFixture f(false);
  f.sw->setOnChanged(nullptr);
  EXPECT_EQ(f.sw->focusPolicy(), Qt::NoFocus);
  f.tap();
  f.drag(20);
  f.release(20);
  EXPECT_EQ(f.sw->toggleValue(), 0);
  EXPECT_EQ(f.sw->pressValue(), 0);
  EXPECT_FALSE(f.sw->focusRingShown());
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(f.sw);
  EXPECT_TRUE(a->state().disabled);
  EXPECT_TRUE(a->actionInterface()->actionNames().isEmpty());
}

TEST(Switch, UnderGlassThePressedThumbBecomesALensThatGrowsWithThePress) {
  SwitchFixture plain(false);
  test::sendMouse(plain.sw, QEvent::MouseButtonPress, {30, 24});
  plain.run(milliseconds(200));
  EXPECT_EQ(plain.sw->lens(), nullptr);

  SwitchFixture glass(false, true, /*glass=*/true);
  EXPECT_EQ(glass.sw->lens(), nullptr);  // at rest the thumb is solid
  test::sendMouse(glass.sw, QEvent::MouseButtonPress, {30, 24});
  glass.run(milliseconds(48));
  ASSERT_NE(glass.sw->lens(), nullptr);
  const double early = glass.sw->lens()->style().bezel;
  EXPECT_GT(early, 0);
  EXPECT_LT(early, 5.5);
  glass.run(milliseconds(200));
  EXPECT_DOUBLE_EQ(glass.sw->lens()->style().bezel, 5.5);
  LiquidGlass* lens = glass.sw->lens();
  EXPECT_EQ(lens->paneRect().translated(lens->pos()), QRectF(glass.sw->thumbRect().toAlignedRect()));
  test::sendMouse(glass.sw, QEvent::MouseButtonRelease, {30, 24});
  glass.run(milliseconds(600));
  EXPECT_EQ(glass.sw->lens(), nullptr);
}

TEST(SwitchLens, BrighterInTheDarkAndGrowingFromNothing) {
  const LiquidGlassStyle dark = LiquidGlassStyle::lens(ThemeData::create({.brightness = Brightness::dark})->colorScheme());
  const LiquidGlassStyle light = LiquidGlassStyle::lens(ThemeData::create({})->colorScheme());
  EXPECT_EQ(dark.brightness, 1.33);
  EXPECT_EQ(dark.highlight, 0.3);
  EXPECT_EQ(light.brightness, 1.0);
  EXPECT_EQ(light.highlight, 0.6);
  const LiquidGlassStyle half = dark.scaled(0.5);
  EXPECT_DOUBLE_EQ(half.bezel, 2.75);
  EXPECT_DOUBLE_EQ(half.refraction, -2.15);
  EXPECT_DOUBLE_EQ(half.brightness, 1.165);
  EXPECT_EQ(dark.scaled(0).shade, 0);
  EXPECT_EQ(dark.scaled(2), dark);
  EXPECT_EQ(half.sampleMargin, 6.5);  // margins stay
}

TEST(Switch, ReducedMotionJumps) {
  SwitchFixture f(false);
  f.manual.frames.setReducedMotion(true);
  f.tap();
  f.run(milliseconds(16));
  EXPECT_EQ(f.sw->toggleValue(), 1);
  f.run(milliseconds(16));
  f.run(milliseconds(16));
  EXPECT_EQ(f.sw->pressValue(), 0);
}

}  // namespace
}  // namespace brisel
