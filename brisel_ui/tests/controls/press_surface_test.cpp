#include "brisel_ui/controls/press_surface.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QScrollArea>
#include <QTest>

#include "brisel_ui/tests/widget_test_support.h"
#include "brisel_ui/core/focus_moved_by_key.h"
#include "brisel_ui/controls/press_sparkle.h"
#include "brisel_ui/theme/theme.h"

namespace brisel {
namespace {

using std::chrono::milliseconds;

class PressSurfaceTest : public ::testing::Test {
 protected:
  PressSurfaceTest() {
    surface = new PressSurface(&window);
    surface->setGeometry(20, 20, 120, 48);
    surface->setShape(CornerRadii::circular(12));
    surface->setColor(Color(0xFF336699));
    surface->setStatesController(&states);
    surface->setOnPressed([this] { ++pressed; });
  }
  void show() { test::showOffscreen(window); }
  void frames(milliseconds time) {
    for (auto t = milliseconds(0); t < time; t += milliseconds(16)) manual.clock.advance(milliseconds(16));
  }
  QPoint centre() const { return QPoint(60, 24); }

  test::ManualFrames manual;
  // Outlives the window: the surface reports to it until it goes.
  WidgetStatesController states;
  QWidget window;
  PressSurface* surface;
  int pressed = 0;
};

TEST_F(PressSurfaceTest, ATintPressShowsAtOnceAndFadesOutAfterTheTap) {
  show();
  QTest::mousePress(surface, Qt::LeftButton, {}, centre());
  EXPECT_EQ(surface->pressValue(), 1);
  EXPECT_TRUE(states.value().pressed);
  QTest::mouseRelease(surface, Qt::LeftButton, {}, centre());
  EXPECT_EQ(pressed, 1);
  // Still pressed while the value fades back over 250 ms.
  EXPECT_TRUE(states.value().pressed);
  frames(milliseconds(130));
  EXPECT_GT(surface->pressValue(), 0);
  EXPECT_LT(surface->pressValue(), 1);
  frames(milliseconds(200));
  EXPECT_EQ(surface->pressValue(), 0);
  EXPECT_FALSE(states.value().pressed);
}

TEST_F(PressSurfaceTest, AQuickTapInsideAScrollAreaNeverShowsThePressButStillActs) {
  QScrollArea area(&window);
  area.setGeometry(0, 0, 200, 100);
  auto* content = new QWidget;
  content->resize(200, 600);  // taller than the area: it can scroll
  surface->setParent(content);
  surface->setGeometry(20, 20, 120, 48);
  area.setWidget(content);
  show();
  QTest::mousePress(surface, Qt::LeftButton, {}, centre());
  EXPECT_EQ(surface->pressValue(), 0);
  EXPECT_TRUE(surface->isShowPressPending());
  frames(milliseconds(100));
  QTest::mouseRelease(surface, Qt::LeftButton, {}, centre());
  EXPECT_FALSE(surface->isShowPressPending());
  EXPECT_EQ(surface->pressValue(), 0);
  EXPECT_FALSE(states.value().pressed);
  EXPECT_EQ(pressed, 1);
  frames(milliseconds(300));
  EXPECT_EQ(surface->pressValue(), 0);
  EXPECT_EQ(pressed, 1);

  // Held past 150 ms, the press shows.
  QTest::mousePress(surface, Qt::LeftButton, {}, centre());
  frames(milliseconds(170));
  EXPECT_EQ(surface->pressValue(), 1);
  EXPECT_TRUE(states.value().pressed);
  QTest::mouseRelease(surface, Qt::LeftButton, {}, centre());
  EXPECT_EQ(pressed, 2);
}

TEST_F(PressSurfaceTest, DisablingAPressedSurfaceCancelsThePressAndReportsDisabled) {
  show();
  QTest::mousePress(surface, Qt::LeftButton, {}, centre());
  ASSERT_TRUE(states.value().pressed);
  surface->setOnPressed(nullptr);
  EXPECT_EQ(surface->pressValue(), 0);
  EXPECT_FALSE(states.value().pressed);
  EXPECT_TRUE(states.value().disabled);
  QTest::mouseRelease(surface, Qt::LeftButton, {}, centre());
  EXPECT_EQ(pressed, 0);

  // Inert has the same effect although the action is set.
  surface->setOnPressed([this] { ++pressed; });
  EXPECT_FALSE(states.value().disabled);
  surface->setInert(true);
  EXPECT_TRUE(states.value().disabled);
  surface->activate();
  QTest::mouseClick(surface, Qt::LeftButton, {}, centre());
  EXPECT_EQ(pressed, 0);
}

TEST_F(PressSurfaceTest, ADragBeyondTheSlopCancelsATintPressAtOnceAndAnInkPressAnimatesOut) {
  show();
  QTest::mousePress(surface, Qt::LeftButton, {}, centre());
  QTest::mouseMove(surface, centre() + QPoint(30, 0));
  EXPECT_EQ(surface->pressValue(), 0);
  EXPECT_FALSE(states.value().pressed);
  QTest::mouseRelease(surface, Qt::LeftButton, {}, centre() + QPoint(30, 0));
  EXPECT_EQ(pressed, 0);

  surface->setPressLook(PressLook::ink);
  QTest::mousePress(surface, Qt::LeftButton, {}, centre());
  frames(milliseconds(250));
  ASSERT_EQ(surface->pressValue(), 1);
  QTest::mouseMove(surface, centre() + QPoint(0, 30));
  EXPECT_EQ(surface->pressValue(), 1);
  frames(milliseconds(100));
  EXPECT_GT(surface->pressValue(), 0);
  EXPECT_LT(surface->pressValue(), 1);
  frames(milliseconds(150));
  EXPECT_EQ(surface->pressValue(), 0);
  EXPECT_FALSE(states.value().pressed);
  QTest::mouseRelease(surface, Qt::LeftButton, {}, centre() + QPoint(0, 30));
  EXPECT_EQ(pressed, 0);
}

TEST_F(PressSurfaceTest, KeysFlashThePressThenActOnceAndTheFocusRingFollowsTheKeyboard) {
  show();
  surface->setSide(BorderSide{Color(0xFF000000), 1, -1});
  FocusMovedByKey::instance().acquire();
  QTest::keyClick(&window, Qt::Key_Tab);
  ASSERT_TRUE(surface->hasFocus());
  EXPECT_TRUE(states.value().focused);
  EXPECT_TRUE(surface->focusRingShown());
  frames(milliseconds(250));
  const ColorScheme& scheme = *ThemeData::fallback()->colorSchemePtr();
  EXPECT_EQ(surface->shownSide(), focusBorderSide(scheme));

  QTest::keyClick(surface, Qt::Key_Space);
  EXPECT_EQ(pressed, 1);
  EXPECT_EQ(surface->pressValue(), 1);
  frames(milliseconds(300));
  EXPECT_EQ(surface->pressValue(), 0);

  // A pointer press lowers the keyboard flag: the side comes back.
  QTest::mouseClick(surface, Qt::LeftButton, {}, centre());
  EXPECT_FALSE(surface->focusRingShown());
  frames(milliseconds(250));
  EXPECT_EQ(surface->shownSide(), (BorderSide{Color(0xFF000000), 1, -1}));
  FocusMovedByKey::instance().release();
}

TEST_F(PressSurfaceTest, APaletteChangeStartsFromTheColourOnScreen) {
  show();
  // Until a frame has passed since the first paint, colours settle at once.
  surface->setColor(Color(0xFF00FF00));
  EXPECT_EQ(surface->shownFill(), Color(0xFF00FF00));
  frames(milliseconds(16));
  surface->setColor(Color(0xFF000000));
  frames(milliseconds(48));
  const Color midway = surface->shownFill();
  EXPECT_NE(midway, Color(0xFF000000));
  EXPECT_NE(midway, Color(0xFF336699));
  surface->setColor(Color(0xFFFFFFFF));
  EXPECT_EQ(surface->shownFill(), midway);
  frames(milliseconds(250));
  EXPECT_EQ(surface->shownFill(), Color(0xFFFFFFFF));
}

// A still surface draws its fill from a kept picture; every change of what it shows draws anew.
TEST_F(PressSurfaceTest, AStillSurfaceShowsEachPressAndColourItComesToRestWith) {
  show();
  const auto centrePixel = [this] {
    QImage image(surface->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    surface->render(&image);
    return QColor(image.pixel(centre()));
  };
  surface->setPressLook(PressLook::ink);
  frames(milliseconds(16));
  EXPECT_EQ(centrePixel(), QColor(0x336699));
  QTest::mousePress(surface, Qt::LeftButton, {}, centre());
  frames(milliseconds(250));
  EXPECT_NE(centrePixel(), QColor(0x336699)) << "inked while held";
  QTest::mouseRelease(surface, Qt::LeftButton, {}, centre());
  frames(milliseconds(500));
  EXPECT_EQ(centrePixel(), QColor(0x336699));
  surface->setColor(Color(0xFF993366));
  frames(milliseconds(250));
  EXPECT_EQ(centrePixel(), QColor(0x993366));
}

// A surface that shows no fill, side or painted content of its own (a card's press surface over
// the card's content) keeps no picture of it; given a colour, it keeps one.
TEST_F(PressSurfaceTest, ABareSurfaceKeepsNoPicture) {
  surface->setColor(std::nullopt);
  surface->setSide(std::nullopt);
  surface->setChild(new QWidget);
  surface->setPressLook(PressLook::ink);
  show();
  frames(milliseconds(250));
  surface->repaint();
  EXPECT_EQ(surface->keptPictureBytes(), 0);
  surface->setColor(Color(0xFF336699));
  frames(milliseconds(250));
  surface->repaint();
  EXPECT_GT(surface->keptPictureBytes(), 0);
}

// Painted content under a key of its own rides in the still picture: painted once while nothing
// changes, again for a new key, a new content colour, and at every frame of a press.
TEST_F(PressSurfaceTest, KeyedContentIsKeptWithTheFillUntilTheKeyOrItsColourChanges) {
  class Keyed : public PressSurface {
   public:
    using PressSurface::PressSurface;
    std::uint64_t key = 1;
    QColor ink = Qt::red;
    int paints = 0;

   protected:
    std::optional<std::uint64_t> stillContentKey() const override { return key; }
    void paintContent(QPainter& painter, const QRectF& rect, const ContentStyle& style) override {
      ++paints;
      painter.fillRect(rect, style.foreground ? style.foreground->toQColor() : ink);
    }
  };
  auto* keyed = new Keyed(&window);
  keyed->setGeometry(20, 80, 120, 48);
  keyed->setColor(Color(0xFF336699));
  keyed->setPadding(QMarginsF(10, 10, 10, 10));
  keyed->setPressLook(PressLook::ink);
  keyed->setOnPressed([] {});
  show();
  const auto centrePixel = [keyed] {
    QImage image(keyed->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    keyed->render(&image);
    return QColor(image.pixel(60, 24));
  };
  frames(milliseconds(16));
  keyed->setForegroundColor(Color(0xFF00FF00));
  frames(milliseconds(250));
  EXPECT_EQ(centrePixel(), QColor(0x00FF00));
  const int rest = keyed->paints;
  centrePixel();
  centrePixel();
  EXPECT_EQ(keyed->paints, rest) << "blitted while still";
  keyed->key = 2;
  keyed->update();
  centrePixel();
  EXPECT_EQ(keyed->paints, rest + 1);
  // A new content colour fades in and then rests in the picture.
  keyed->setForegroundColor(Color(0xFF0000FF));
  frames(milliseconds(250));
  EXPECT_EQ(centrePixel(), QColor(0x0000FF));
  const int recoloured = keyed->paints;
  QTest::mousePress(keyed, Qt::LeftButton, {}, QPoint(60, 24));
  frames(milliseconds(50));
  centrePixel();
  centrePixel();
  EXPECT_EQ(keyed->paints, recoloured + 2) << "painted at each frame while pressed";
  QTest::mouseRelease(keyed, Qt::LeftButton, {}, QPoint(60, 24));
  frames(milliseconds(500));
  EXPECT_EQ(centrePixel(), QColor(0x0000FF));
}

TEST_F(PressSurfaceTest, WithReducedMotionPressesAndReleasesAreImmediate) {
  show();
  manual.frames.setReducedMotion(true);
  surface->setPressLook(PressLook::ink);
  QTest::mousePress(surface, Qt::LeftButton, {}, centre());
  EXPECT_EQ(surface->pressValue(), 1);
  QTest::mouseRelease(surface, Qt::LeftButton, {}, centre());
  EXPECT_EQ(surface->pressValue(), 0);
  EXPECT_FALSE(states.value().pressed);
  EXPECT_EQ(pressed, 1);
  manual.frames.setReducedMotion(false);
}

TEST_F(PressSurfaceTest, HoverTintAndInkColourFollowTheLook) {
  show();
  surface->setForegroundColor(Color(0xFF00FF00));
  EXPECT_EQ(surface->hoverColor().alpha(), 10);  // onSurface at 0.04
  EXPECT_EQ(surface->pressColor(), Color(0xFF00FF00).withOpacity(0.1));
  surface->setOverlayColor(Color(0xFFFF0000));
  EXPECT_EQ(surface->pressColor(), Color(0xFFFF0000).withOpacity(0.1));
  surface->setPressLook(PressLook::none);
  EXPECT_EQ(surface->hoverColor().alpha(), 0);
}

TEST_F(PressSurfaceTest, SparklesComeOnlyOnAndroidThemesAndEndWhenHidden) {
  show();
  surface->setPressLook(PressLook::ink);
  QTest::mouseClick(surface, Qt::LeftButton, {}, centre());
  EXPECT_TRUE(surface->sparkles().isEmpty());

  auto* host = new QWidget(&window);
  host->setGeometry(0, 100, 200, 100);
  new Theme(host, ThemeData::create({.platform = TargetPlatform::android}));
  auto* android = new PressSurface(host);
  android->setGeometry(0, 0, 120, 48);
  android->setPressLook(PressLook::ink);
  android->setOnPressed([] {});
  host->show();
  test::settle();
  QTest::mouseClick(android, Qt::LeftButton, {}, centre());
  android->activate();
  EXPECT_EQ(android->sparkles().size(), 2u);
  frames(milliseconds(100));
  EXPECT_EQ(android->sparkles().size(), 2u);
  android->hide();
  EXPECT_TRUE(android->sparkles().isEmpty());
}

TEST_F(PressSurfaceTest, AssistiveTechnologyPressesAnActiveSurfaceOnly) {
  show();
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(surface);
  ASSERT_NE(accessible, nullptr);
  EXPECT_EQ(accessible->role(), QAccessible::Button);
  accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(pressed, 1);
  surface->setOnPressed(nullptr);
  EXPECT_TRUE(accessible->state().disabled);
  EXPECT_TRUE(accessible->actionInterface()->actionNames().isEmpty());
}

TEST_F(PressSurfaceTest, ANestedActiveSurfaceTakesThePressAndADisabledOneLetsItThrough) {
  auto* inner = new PressSurface(surface);
  inner->setGeometry(10, 10, 30, 30);
  int innerPressed = 0;
  inner->setOnPressed([&] { ++innerPressed; });
  show();
  QTest::mouseClick(inner, Qt::LeftButton, {}, QPoint(15, 15));
  EXPECT_EQ(innerPressed, 1);
  EXPECT_EQ(pressed, 0);
  inner->setOnPressed(nullptr);
  QTest::mousePress(inner, Qt::LeftButton, {}, QPoint(15, 15));
  EXPECT_TRUE(states.value().pressed);
  QTest::mouseRelease(inner, Qt::LeftButton, {}, QPoint(15, 15));
}

// ---- sparkles ----

TEST(PressSparkles, SequencesAndCentreFollowTheirLife) {
  EXPECT_DOUBLE_EQ(PressSparkles::alpha(0), 0);
  EXPECT_DOUBLE_EQ(PressSparkles::alpha(0.2), 1);
  EXPECT_NEAR(PressSparkles::alpha(0.7), 0.5, 1e-9);
  EXPECT_NEAR(PressSparkles::sparkleAlpha(13.0 / 180), 0.5, 1e-9);
  EXPECT_DOUBLE_EQ(PressSparkles::radiusScale(0.9), 1);
  const QSizeF size(200, 100);
  const auto centred = PressSparkles::uniformsAt(0.1, size, std::nullopt, 3);
  EXPECT_EQ(QPointF(centred.centerX, centred.centerY), QPointF(100, 50));
  EXPECT_NEAR(centred.maxRadius, std::hypot(200, 100) / 2 * 2.3, 1e-9);
  // From the pressed point to the centre, which it reaches at radius scale 0.5.
  EXPECT_EQ(QPointF(PressSparkles::uniformsAt(0, size, QPointF(10, 10), 3).centerX, 10), QPointF(10, 10));
  EXPECT_EQ(PressSparkles::uniformsAt(0.8, size, QPointF(10, 10), 3).centerX, 100);
}

TEST(PressSparkles, EachSparkleLivesItsOwnLife) {
  test::ManualFrames manual;
  PressSparkles sparkles;
  int notified = 0;
  auto listening = sparkles.addListener([&] { ++notified; });
  sparkles.add(QPointF(1, 1), manual.frames);
  manual.clock.advance(milliseconds(304));
  sparkles.add(std::nullopt, manual.frames);
  EXPECT_EQ(sparkles.size(), 2u);
  for (int i = 0; i < 22; ++i) manual.clock.advance(milliseconds(16));
  EXPECT_EQ(sparkles.size(), 1u);
  for (int i = 0; i < 22; ++i) manual.clock.advance(milliseconds(16));
  EXPECT_TRUE(sparkles.isEmpty());
  sparkles.add(std::nullopt, manual.frames);
  notified = 0;
  sparkles.clear();
  EXPECT_EQ(notified, 1);
}

}  // namespace
}  // namespace brisel
