#include "brisel_ui/theme/theme_cross_fade.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <chrono>

#include "brisel_ui/tests/widget_test_support.h"
#include "brisel_ui/theme/theme.h"

namespace brisel {
namespace {

using std::chrono::milliseconds;

// Paints its whole area in the theme's surface colour.
class CrossFadeSwatch : public QWidget {
 public:
  CrossFadeSwatch() : _watcher(new ScopeWatcher(this, [this] {
               _color = Theme::colorSchemeOf(*_watcher).surface;
               update();
             })) {
    _watcher->refreshNow();
  }

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), _color.toQColor()); }

 private:
  Color _color;
  ScopeWatcher* _watcher;
};

struct Fixture {
  test::ManualFrames manual;
  ThemeDataPtr light = ThemeData::create({.brightness = Brightness::light});
  ThemeDataPtr dark = ThemeData::create({.brightness = Brightness::dark});
  ThemeCrossFade fade{light};
  Fixture() {
    fade.setChild(new CrossFadeSwatch);
    test::showOffscreen(fade, {120, 80});
  }
  QRgb shown() {
    QImage image(fade.size(), QImage::Format_ARGB32_Premultiplied);
    fade.render(&image);
    return image.pixel(60, 40);
  }
  void frames(milliseconds time) {
    manual.clock.advance(time);
    test::settle();
  }
};

TEST(ThemeCrossFade, FadesFromAPictureOfTheOldThemeAndDropsItAtTheEnd) {
  Fixture f;
  const QRgb lightSurface = f.light->colorScheme().surface.argb();
  const QRgb darkSurface = f.dark->colorScheme().surface.argb();
  f.fade.setTheme(f.light);
  EXPECT_FALSE(f.fade.isFading());
  f.fade.setTheme(f.dark);
  ASSERT_TRUE(f.fade.isFading());
  EXPECT_EQ(f.fade.snapshot().pixel(60, 40), lightSurface);
  f.frames(milliseconds(100));
  const double a = 1 - f.fade.progress();
  ASSERT_GT(a, 0.2);
  ASSERT_LT(a, 0.8);
  const QRgb mid = f.shown();
  EXPECT_NEAR(qRed(mid), qRed(darkSurface) * (1 - a) + qRed(lightSurface) * a, 3);
  f.frames(milliseconds(150));
  EXPECT_FALSE(f.fade.isFading());
  EXPECT_TRUE(f.fade.snapshot().isNull());
  EXPECT_EQ(f.shown(), darkSurface);
}

TEST(ThemeCrossFade, SwitchesAtOnceWhenItCannotFade) {
  {
    Fixture f;
    f.manual.frames.setReducedMotion(true);
    f.fade.setTheme(f.dark);
    EXPECT_FALSE(f.fade.isFading());
  }
  {
    // A preview holds its frame whatever the motion setting.
    Fixture f;
    f.manual.frames.setReducedMotion(true);
    f.fade.previewSwitch(f.dark, 0.5);
    ASSERT_TRUE(f.fade.isFading());
    f.frames(milliseconds(500));
    EXPECT_EQ(f.fade.progress(), 0.5);
    EXPECT_NE(f.shown(), f.dark->colorScheme().surface.argb());
  }
  {
    Fixture f;
    f.fade.hide();
    f.fade.setTheme(f.dark);
    EXPECT_FALSE(f.fade.isFading());
  }
  {
    // A resize during the fade shows the new theme fully from then on.
    Fixture f;
    f.fade.setTheme(f.dark);
    ASSERT_TRUE(f.fade.isFading());
    f.fade.resize(130, 80);
    EXPECT_FALSE(f.fade.isFading());
    test::settle();
    EXPECT_EQ(f.shown(), f.dark->colorScheme().surface.argb());
  }
}

TEST(ThemeCrossFade, ASecondSwitchStartsOverFromWhatIsShown) {
  Fixture f;
  f.fade.setTheme(f.dark);
  f.frames(milliseconds(100));
  const QRgb halfway = f.shown();
  f.fade.setTheme(f.light);
  ASSERT_TRUE(f.fade.isFading());
  EXPECT_EQ(f.fade.progress(), 0);
  EXPECT_NEAR(qRed(f.fade.snapshot().pixel(60, 40)), qRed(halfway), 1);
}

TEST(ThemeCrossFade, AFrameMixesTheTwoPictures) {
  QImage newer(4, 4, QImage::Format_ARGB32_Premultiplied);
  newer.fill(QColor(200, 0, 0));
  QImage older(4, 4, QImage::Format_ARGB32_Premultiplied);
  older.fill(QColor(0, 0, 100));
  QImage target(4, 4, QImage::Format_ARGB32_Premultiplied);
  for (const auto& [a, red, blue] : {std::tuple{0.5, 100, 50}, std::tuple{1.0, 0, 100}, std::tuple{0.0, 200, 0}}) {
    target.fill(Qt::transparent);
    QPainter painter(&target);
    paintThemeCrossFadeFrame(painter, QRectF(0, 0, 4, 4), newer, older, a);
    painter.end();
    EXPECT_NEAR(qRed(target.pixel(1, 1)), red, 1) << a;
    EXPECT_NEAR(qBlue(target.pixel(1, 1)), blue, 1) << a;
    EXPECT_EQ(qAlpha(target.pixel(1, 1)), 255) << a;
  }
}

}  // namespace
}  // namespace brisel
