#include "brisel_ui/controls/surface.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QImage>
#include <QPainter>
#include <QTest>

#include "brisel_ui/tests/widget_test_support.h"
#include "brisel_ui/controls/checkbox.h"
#include "brisel_ui/core/kit_helpers.h"
#include "brisel_ui/controls/press_region.h"
#include "brisel_ui/theme/theme.h"

namespace brisel {
namespace {

using std::chrono::milliseconds;

TEST(SurfaceLevels, NestOneStepInward) {
  EXPECT_EQ(nestedSurfaceLevel(SurfaceLevel::page), SurfaceLevel::card);
  EXPECT_EQ(nestedSurfaceLevel(SurfaceLevel::card), SurfaceLevel::block);
  EXPECT_EQ(nestedSurfaceLevel(SurfaceLevel::block), SurfaceLevel::inset);
  EXPECT_EQ(nestedSurfaceLevel(SurfaceLevel::inset), SurfaceLevel::inset);
  QWidget root;
  test::Reader none(&root, [](ScopeWatcher& w) { surfaceLevelOf(w); });
  EXPECT_EQ(surfaceLevelOf(*none.watcher), SurfaceLevel::page);
  auto* scoped = new QWidget(&root);
  auto* scope = new SurfaceScope(scoped, SurfaceLevel::card);
  test::Reader reader(scoped, [](ScopeWatcher& w) { surfaceLevelOf(w); });
  EXPECT_EQ(nestedSurfaceLevelOf(*reader.watcher), SurfaceLevel::block);
  scope->setValue(SurfaceLevel::card);
  test::settle();
  EXPECT_EQ(reader.refreshes(), 1);
  scope->setValue(SurfaceLevel::block);
  test::settle();
  EXPECT_EQ(reader.refreshes(), 2);
}

TEST(Surface, AbsorbsThePointerOnlyWhenAsked) {
  QWidget window;
  int parentPresses = 0;
  struct Counter : QWidget {
    int* count;
    explicit Counter(int* c) : count(c) {}
    void mousePressEvent(QMouseEvent*) override { ++*count; }
  } under(&parentPresses);
  under.setParent(&window);
  under.setGeometry(0, 0, 200, 200);
  auto* surface = new Surface(&under);
  surface->setGeometry(10, 10, 100, 100);
  surface->setColor(Color(0xFFFFFFFF));
  surface->setShape(CornerRadii::circular(16), BorderSide{Color(0xFF000000), 1, -1});
  test::showOffscreen(window);
  QTest::mouseClick(surface, Qt::LeftButton, {}, QPoint(50, 50));
  EXPECT_EQ(parentPresses, 1);
  surface->setAbsorbsHits(true);
  QTest::mouseClick(surface, Qt::LeftButton, {}, QPoint(50, 50));
  EXPECT_EQ(parentPresses, 1);
  EXPECT_EQ(surface->textStyle().fontSize, 15);  // subheadline without its own
}

TEST(ElevatedSurfaceTheme, SwitchesTheSubtreeToTheElevatedScheme) {
  QWidget root;
  const auto elevated = std::make_shared<const ColorScheme>(ColorScheme::fromSeed(Brightness::dark, Color(0xFF00AA00)));
  auto* theme = new Theme(&root, ThemeData::create({.brightness = Brightness::dark, .elevatedColorScheme = elevated}));
  auto* sheet = new QWidget(&root);
  new ElevatedSurfaceTheme(sheet);
  test::Reader reader(sheet, [](ScopeWatcher& w) { Theme::of(w); });
  EXPECT_EQ(Theme::colorSchemeOf(*reader.watcher), *elevated);
  EXPECT_TRUE(inElevatedSurface(reader.watcher->widget()));
  // Without an elevated scheme the theme above serves unchanged.
  const ThemeDataPtr plain = ThemeData::create({.brightness = Brightness::light});
  theme->setValue(plain);
  test::settle();
  EXPECT_EQ(Theme::dataOf(*reader.watcher), plain);
}

TEST(Checkbox, ReportsTheNegatedValueAndAnimatesFromWhereItIs) {
  test::ManualFrames manual;
  QWidget window;
  auto* box = new Checkbox(&window);
  bool reported = false;
  int calls = 0;
  box->setOnChanged([&](bool v) {
    reported = v;
    ++calls;
    box->setValue(v);
  });
  test::showOffscreen(window);
  QTest::mouseClick(box->region(), Qt::LeftButton, {}, QPoint(20, 20));
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(reported);
  for (int i = 0; i < 4; ++i) manual.clock.advance(milliseconds(16));
  const double midway = box->progress();
  EXPECT_GT(midway, 0);
  EXPECT_LT(midway, 1);
  // Toggled back mid-way: the tween reverses from the shown progress.
  box->setValue(false);
  manual.clock.advance(milliseconds(16));
  manual.clock.advance(milliseconds(16));
  EXPECT_LT(box->progress(), midway);
  EXPECT_GT(box->progress(), 0);

  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(box);
  ASSERT_NE(accessible, nullptr);
  EXPECT_EQ(accessible->role(), QAccessible::CheckBox);
  EXPECT_FALSE(accessible->state().checked);
}

TEST(Checkbox, HalfWayPaintsHalfOfEverything) {
  QImage image(18, 18, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    QPainter painter(&image);
    paintCheck(painter, 18, 0.5, Color(0xFF0000FF), Color(0xFF00FF00), Color(0xFFFFFFFF));
  }
  // The disc's middle, away from ring and mark, is the fill at half alpha.
  const QRgb disc = image.pixel(9, 4);
  EXPECT_NEAR(qAlpha(disc), 128, 8);
  EXPECT_GT(qBlue(disc), qGreen(disc));
  // The far end of the mark (0.78, 0.30) is not drawn yet.
  EXPECT_LT(qRed(image.pixel(14, 5)), 100);
}

}  // namespace
}  // namespace brisel
