#include "brisel_ui/app/app.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QPointer>
#include <QRawFont>
#include <QTextLayout>
#include <string>

#include "brisel_ui/tests/widget_test_support.h"
#include "brisel_ui/theme/measure.h"
#include "brisel_ui/overlays/banner.h"
#include "brisel_ui/core/kit_scopes.h"
#include "brisel_ui/glass/liquid_glass.h"
#include "brisel_ui/routes/navigator.h"
#include "brisel_ui/routes/navigator_key.h"
#include "brisel_ui/app/platform_hints.h"
#include "brisel_ui/theme/text_style.h"
#include "brisel_ui/theme/theme.h"
#include "brisel_ui/theme/theme_cross_fade.h"
#include "platform/testsupport/log_hook_capture.h"

namespace brisel {
namespace {

TEST(BriselApp, TheModeAndThePlatformChooseTheTheme) {
  const ThemeDataPtr light = ThemeData::create({.brightness = Brightness::light});
  const ThemeDataPtr dark = ThemeData::create({.brightness = Brightness::dark});
  struct Case {
    ThemeMode mode;
    std::optional<Brightness> platform;
    bool withDark;
    bool expectDark;
  };
  for (const Case& c : {Case{ThemeMode::system, Brightness::dark, true, true},
                        Case{ThemeMode::system, Brightness::light, true, false},
                        Case{ThemeMode::system, std::nullopt, true, false},
                        Case{ThemeMode::dark, std::nullopt, true, true},
                        Case{ThemeMode::dark, Brightness::dark, false, false},
                        Case{ThemeMode::light, Brightness::dark, true, false}}) {
    BriselApp app(nullptr, nullptr);
    app.setPlatformBrightness(c.platform);
    app.setThemes(light, c.withDark ? dark : nullptr, c.mode);
    EXPECT_EQ(app.theme(), c.expectDark ? dark : light) << int(c.mode) << " dark theme given " << c.withDark;
  }
}

TEST(BriselApp, ThePlatformPaletteChoosesTheSystemThemeAndTheBarStyleFollowsTheScheme) {
  const ThemeDataPtr light = ThemeData::create({.brightness = Brightness::light});
  const ThemeDataPtr dark = ThemeData::create({.brightness = Brightness::dark});
  const QPalette previous = QApplication::palette();
  BriselApp app(nullptr, nullptr);
  // The dark theme handed over only once it is needed, as the application builds it.
  const korvel::Subscription lazyDark = app.addPlatformBrightnessListener([&] {
    app.setThemes(light, app.platformBrightness() == Brightness::dark ? dark : nullptr, ThemeMode::system);
  });
  app.setThemes(light, nullptr, ThemeMode::system);
  ASSERT_EQ(app.theme(), light);
  EXPECT_EQ(SystemChrome::overlayStyle(), SystemOverlayStyle::dark);

  QPalette night = previous;
  night.setColor(QPalette::Window, QColor(0x1c, 0x1c, 0x1e));
  QApplication::setPalette(night);
  EXPECT_EQ(app.platformBrightness(), Brightness::dark);
  EXPECT_EQ(app.theme(), dark) << "the root follows the platform's switch to dark";
  EXPECT_EQ(SystemChrome::overlayStyle(), SystemOverlayStyle::light);

  // A brightness set by hand stands until the platform changes again, also through a show.
  app.setPlatformBrightness(Brightness::light);
  test::showOffscreen(app, {40, 30});
  EXPECT_EQ(app.theme(), light);
  QApplication::setPalette(previous);
  EXPECT_EQ(app.theme(), light);
  EXPECT_EQ(SystemChrome::overlayStyle(), SystemOverlayStyle::dark);
}

TEST(BriselApp, ThePlatformTextScaleIsTheFontDpiOverTheBase) {
  for (const auto& [dpi, scale] : {std::pair{96.0, 1.0}, {120.0, 1.25}, {144.0, 1.5}, {0.0, 1.0}})
    EXPECT_DOUBLE_EQ(textScaleOfDpi(dpi), scale) << dpi;
  BriselApp app(nullptr, nullptr);
  EXPECT_DOUBLE_EQ(app.textScaleFactor(), platformTextScale()) << "a root starts at the platform's scale";
}

TEST(BriselApp, SelectedTextTakesThePrimaryColourFaintlyOnLightStrongerOnDark) {
  BriselApp app(ThemeData::create({.brightness = Brightness::light}), nullptr);
  EXPECT_EQ(app.palette().color(QPalette::Highlight).alpha(), 51);
  app.setTheme(ThemeData::create({.brightness = Brightness::dark}));
  EXPECT_EQ(app.palette().color(QPalette::Highlight).alpha(), 89);
}

TEST(BriselApp, TheTextScaleKeepsWithinItsBoundsAndEachFactorHasItsOwnMeasurer) {
  BriselApp app(nullptr, nullptr);
  auto* home = new QWidget;
  app.setHome(home);
  auto* reader = new test::Reader(home, [](ScopeWatcher& w) { MeasureScope::measureOf(w); });
  const auto measureOf = [&] { return MeasureScope::measureOf(*reader->watcher); };
  Measure* first = measureOf();

  app.setTextScale(2.0, 0.8, 1.4);
  EXPECT_EQ(app.textScaleFactor(), 1.4);
  EXPECT_NE(measureOf(), first);
  EXPECT_EQ(measureOf()->textScaleFactor(), 1.4);

  // Disabled: the platform's factor, within the same bounds.
  app.setTextScale(std::nullopt, 0.8, 1.4);
  app.setPlatformTextScale(0.5);
  EXPECT_EQ(app.textScaleFactor(), 0.8);
  app.setPlatformTextScale(1.1);
  EXPECT_EQ(app.textScaleFactor(), 1.1);
  Measure* same = measureOf();
  app.setPlatformTextScale(1.1);
  EXPECT_EQ(measureOf(), same);

  // The failure screen sets no bounds.
  app.setTextScale(3.0);
  EXPECT_EQ(app.textScaleFactor(), 3.0);
}

TEST(BriselApp, AMinimumTextScaleAboveTheMaximumIsReported) {
  korvel::testing::LogHookCapture log(korvel::testing::LogHookCapture::SoftAsserts::logged);
  EXPECT_EQ(effectiveTextScale(1.0, 1.0, 1.4, 0.8), 1.4);
  EXPECT_EQ(log.count("minimum <= maximum"), 1u);
}

TEST(BriselApp, BannersShownWithoutAWidgetReachTheRootAndAreLogged) {
  korvel::testing::LogHookCapture log;
  showBanner("nowhere to go");
  EXPECT_EQ(log.count("banner: nowhere to go"), 1u);

  BriselApp app(nullptr, nullptr);
  app.setNavigatorKey(&rootNavigatorKey());
  app.setHome(new QWidget);
  EXPECT_TRUE(app.bannerHost().isAncestorOf(app.home()));
  showBanner("Saved", BannerLevel::success);
  showBanner("");
  ASSERT_EQ(app.bannerHost().queue().entries()->size(), 1u);
  EXPECT_EQ(app.bannerHost().queue().entries()->front().message.level, BannerLevel::success);
  EXPECT_EQ(log.count("banner: "), 2u);
}

TEST(BriselApp, TheBuilderWrapsThePageAreaAndNamedRoutesComeAsCardPages) {
  BriselApp app(nullptr, nullptr);
  auto* home = new QWidget;
  app.setHome(home);
  EXPECT_EQ(app.navigator().currentPage(), home) << "the home is the root navigator's first page";
  EXPECT_TRUE(app.pageArea()->isAncestorOf(&app.navigator()));

  QPointer<QWidget> firstWrapper;
  app.setBuilder([&](QWidget* area) {
    auto* wrapper = new QWidget;
    area->setParent(wrapper);
    firstWrapper = wrapper;
    return wrapper;
  });
  ASSERT_TRUE(firstWrapper);
  EXPECT_TRUE(firstWrapper->isAncestorOf(home));
  EXPECT_TRUE(app.bannerHost().isAncestorOf(firstWrapper));
  // A new builder replaces the wrapper, never the area and its pages; one that drops the area
  // is not used.
  app.setBuilder([](QWidget*) { return new QWidget; });
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(firstWrapper.isNull());
  EXPECT_EQ(app.home(), home);
  EXPECT_TRUE(app.bannerHost().isAncestorOf(home));

  app.setOnGenerateRoute([](const QString& name, const QVariant& arguments) -> QWidget* {
    if (name != QStringLiteral("detail")) return nullptr;
    auto* page = new QWidget;
    page->setObjectName(arguments.toString());
    return page;
  });
  EXPECT_FALSE(app.pushNamed(QStringLiteral("nowhere")));
  ASSERT_TRUE(app.pushNamed(QStringLiteral("detail"), QStringLiteral("rules")));
  EXPECT_EQ(app.navigator().depth(), 2);
  EXPECT_EQ(app.navigator().routeKindAt(1), RouteKind::card) << "not the desktop's fade";
  EXPECT_EQ(app.navigator().currentPage()->objectName(), QStringLiteral("rules"));
}

TEST(BriselApp, GlassAndEmojiSettingsReachThePages) {
  BriselApp app(nullptr, nullptr);
  auto* home = new QWidget;
  app.setHome(home);
  auto* reader = new test::Reader(home, [](ScopeWatcher&) {});
  EXPECT_FALSE(glassEnabledOf(*reader->watcher));
  app.setGlassQuality(LiquidGlassQuality::ultra);
  EXPECT_TRUE(glassEnabledOf(*reader->watcher));
  EXPECT_EQ(glassQualityOf(*reader->watcher), LiquidGlassQuality::ultra);
  EXPECT_TRUE(app.glassHost().glassEnabled()) << "the root host captures for every page";
  EXPECT_TRUE(app.glassHost().isAncestorOf(home));
  app.setGlassQuality(std::nullopt);
  EXPECT_FALSE(app.glassHost().glassEnabled());
  EXPECT_EQ(EmojiFont::maybeOf(*reader->watcher), nullptr);
  app.setEmojiFont(EmojiFontData{"Twemoji", QRegularExpression("\\p{So}")});
  ASSERT_NE(EmojiFont::maybeOf(*reader->watcher), nullptr);
  EXPECT_EQ(EmojiFont::maybeOf(*reader->watcher)->fontFamily, "Twemoji");
}

TEST(BriselApp, ASwitchOfThemeCrossFadesAndThenDropsItsPicture) {
  test::ManualFrames frames;
  const ThemeDataPtr light = ThemeData::create({.brightness = Brightness::light});
  const ThemeDataPtr dark = ThemeData::create({.brightness = Brightness::dark});
  BriselApp app(light, nullptr);
  auto* home = new test::Reader(nullptr, [](ScopeWatcher& w) { Theme::of(w); });
  app.setHome(home);
  test::showOffscreen(app, {120, 80});
  const auto shown = [&app] {
    QImage image(app.size(), QImage::Format_ARGB32_Premultiplied);
    app.render(&image);
    return QColor(image.pixel(60, 40));
  };
  const QColor before = light->scaffoldBackgroundColor().toQColor();
  const QColor after = dark->scaffoldBackgroundColor().toQColor();
  EXPECT_EQ(shown(), before);
  ThemeCrossFade& fade = app.themeCrossFade();
  EXPECT_FALSE(fade.isFading()) << "the first theme never fades";
  app.setTheme(light);
  EXPECT_FALSE(fade.isFading()) << "the same theme again";

  app.setThemes(light, dark, ThemeMode::dark);
  ASSERT_TRUE(fade.isFading());
  EXPECT_EQ(Theme::dataOf(*home->watcher), dark) << "the pages take the new theme at once";
  // Halfway through its 200 ms.
  frames.clock.advance(std::chrono::milliseconds(100));
  test::settle();
  const double a = 1 - fade.progress();
  ASSERT_GT(a, 0.2);
  ASSERT_LT(a, 0.8);
  EXPECT_NEAR(shown().red(), after.red() * (1 - a) + before.red() * a, 3) << "a frame between the two";
  frames.clock.advance(std::chrono::milliseconds(150));
  test::settle();
  EXPECT_FALSE(fade.isFading());
  EXPECT_TRUE(fade.snapshot().isNull()) << "the picture is dropped at the end";
  EXPECT_EQ(shown(), after);
}

// The face that draws the first character of `text` in `font`.
std::string faceDrawing(const QFont& font, const QString& text) {
  QTextLayout layout(text, font);
  layout.beginLayout();
  layout.createLine();
  layout.endLayout();
  const QList<QGlyphRun> runs = layout.glyphRuns();
  return runs.isEmpty() ? std::string() : runs.front().rawFont().familyName().toStdString();
}

// Themes whose fallbacks follow the same family and are as many, but differ: each draws a
// kanji in its own fallback, whichever theme the root showed before.
TEST(BriselApp, EachThemeDrawsInItsOwnFallbacksWhicheverCameBefore) {
  const QString turns[] = {QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans CJK JP"),
                           QStringLiteral("Noto Sans CJK KR"), QStringLiteral("Noto Sans CJK SC"),
                           QStringLiteral("Noto Sans CJK JP")};
  BriselApp app(nullptr, nullptr);
  for (const QString& face : turns) {
    SCOPED_TRACE(face.toStdString());
    ASSERT_TRUE(QFontDatabase::hasFamily(face)) << "scripts/setup installs it";
    app.setThemes(ThemeData::create({.brightness = Brightness::light,
                                     .fontFamily = QStringLiteral("DejaVu Sans"),
                                     .fontFamilyFallback = QStringList{face}}),
                  nullptr, ThemeMode::light);
    for (const AppTextStyle style : {AppTextStyle::body, AppTextStyle::title1})
      EXPECT_EQ(faceDrawing(resolveAppTextStyle(style, *app.theme()).toFont(), QStringLiteral("免")), face.toStdString());
  }
}

}  // namespace
}  // namespace brisel
