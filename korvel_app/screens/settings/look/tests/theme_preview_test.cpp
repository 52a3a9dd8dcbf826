#include "korvel_app/screens/settings/look/theme_preview.h"

#include <QCoreApplication>
#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <vector>

#include "brisel_ui/controls/surface.h"
#include "brisel_ui/motion/curves.h"
#include "brisel_ui/tests/widget_test_support.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/theme_state.h"
#include "korvel_app/screens/entry/screens_entry.h"

namespace korvel::screens {
namespace theme_preview_test {

using namespace std::chrono_literals;
using brisel::Brightness;
using brisel::Color;
using brisel::ColorScheme;
using brisel::SurfaceLevel;
using detail::MiniGeometry;
using detail::PageDraw;
using detail::pageDraws;

ColorScheme schemeOf(Brightness brightness) { return ColorScheme::fromSeed(brightness, Color(0xFF3366CC)); }

QImage paintedMini(const MiniScreenProps& props, QSize size = {200, 400}) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  detail::paintMiniScreen(painter, props, QSizeF(size), nullptr);
  return image;
}

Color pixelOf(const QImage& image, QPointF at) { return Color(image.pixel(at.toPoint())); }

bool near(Color a, Color b, int tolerance = 2) {
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance && std::abs(a.alpha() - b.alpha()) <= tolerance;
}

TEST(MiniGeometry, FloatingBarsInsetAndLetThePagesRunBehindThem) {
  struct Case {
    bool floating;
    QRectF bar;
    double pageBottom;
  };
  // 200 wide: a unit of 10.
  for (const Case& c : {Case{true, QRectF(15, 353, 170, 32), 0}, Case{false, QRectF(0, 364, 200, 36), 36}}) {
    const MiniGeometry g = MiniGeometry::of({200, 400}, c.floating);
    EXPECT_DOUBLE_EQ(g.unit, 10);
    EXPECT_DOUBLE_EQ(g.margin, 15);
    EXPECT_EQ(g.bar, c.bar) << "floating " << c.floating;
    EXPECT_DOUBLE_EQ(g.pageBottom, c.pageBottom);
  }
}

TEST(MiniScreenPages, SlidesFollowTheIndicesAndFadesCrossAtTheirSampleTimes) {
  struct Case {
    int previous;
    int selected;
    models::TabAnimation style;
    double t;
    std::vector<PageDraw> draws;
  };
  using models::TabAnimation;
  const double w = 200;
  const std::vector<Case> cases{
      // A higher page comes in from the right, pushing the old one out to the left.
      {0, 3, TabAnimation::slide, 0, {{0, 0, 255}, {3, w, 255}}},
      {0, 3, TabAnimation::slide, 0.5, {{0, -w / 2, 255}, {3, w / 2, 255}}},
      {0, 3, TabAnimation::slide, 1, {{0, -w, 255}, {3, 0, 255}}},
      // A lower one from the left: no wrap-around from tools to the dashboard.
      {3, 0, TabAnimation::slide, 0.5, {{3, w / 2, 255}, {0, -w / 2, 255}}},
      // A fade draws only the old page at 0 and only the new one at 1.
      {1, 2, TabAnimation::fade, 0, {{1, 0, 255}}},
      {1, 2, TabAnimation::fade, 0.5, {{1, 0, 128}, {2, 0, 128}}},
      {1, 2, TabAnimation::fade, 1, {{2, 0, 255}}},
  };
  for (const Case& c : cases) {
    const MiniScreenProps props{.scheme = schemeOf(Brightness::light),
                                .selected = c.selected,
                                .previous = c.previous,
                                .progress = c.t,
                                .tabAnimation = c.style};
    EXPECT_EQ(pageDraws(props, w), c.draws) << c.previous << " → " << c.selected << " at " << c.t;
  }
  EXPECT_EQ(pageDraws(MiniScreenProps{.selected = 2}, w), (std::vector<PageDraw>{{2, 0, 255}})) << "at rest";
}

TEST(MiniScreenPainting, TheBarTakesItsColourFromTheBrightnessAndGlassNeedsAFloatingBar) {
  for (Brightness brightness : {Brightness::light, Brightness::dark}) {
    const ColorScheme scheme = schemeOf(brightness);
    const Color bar = scheme.surfaceForLevel(brightness == Brightness::dark ? SurfaceLevel::block : SurfaceLevel::card);
    // Between the second and third tab, clear of every mark.
    const MiniScreenProps floating{.scheme = scheme, .floating = true};
    const MiniGeometry g = MiniGeometry::of({200, 400}, true);
    EXPECT_EQ(pixelOf(paintedMini(floating), {g.bar.center().x(), g.bar.center().y()}), bar);

    const QImage docked = paintedMini({.scheme = scheme, .floating = false});
    EXPECT_EQ(docked, paintedMini({.scheme = scheme, .floating = false, .glass = true}))
        << "glass without a floating bar is the plain bar";
    EXPECT_EQ(pixelOf(docked, {100, 398}), bar);
    EXPECT_EQ(pixelOf(docked, {1, 398}), bar) << "the docked bar spans the whole width";
  }
}

TEST(MiniScreenPainting, ASelectionAboveThreeShowsItsPageModFourAndNoTab) {
  const ColorScheme scheme = schemeOf(Brightness::light);
  const QImage five = paintedMini({.scheme = scheme, .floating = false, .selected = 5});
  const QImage one = paintedMini({.scheme = scheme, .floating = false, .selected = 1});
  const MiniGeometry g = MiniGeometry::of({200, 400}, false);
  EXPECT_EQ(five.copy(0, 0, 200, int(g.bar.top())), one.copy(0, 0, 200, int(g.bar.top()))) << "the proxies page";
  const Color bar = scheme.surfaceForLevel(SurfaceLevel::card);
  const Color highlight = scheme.surfaceForLevel(SurfaceLevel::block);
  for (int tab = 0; tab < 4; ++tab) {
    // Inside a docked highlight, right of the icon.
    const QPointF inHighlight(g.bar.left() + 50 * tab + 25 + 10, g.bar.center().y() - 4);
    EXPECT_EQ(pixelOf(five, inHighlight), bar) << "tab " << tab;
    EXPECT_EQ(pixelOf(one, inHighlight), tab == 1 ? highlight : bar) << "tab " << tab;
  }
}

TEST(MiniScreenPainting, TheFrostIsBlurredOncePerPictureAndShowsThePagesBehindTheGlass) {
  MiniScreenProps props{.scheme = schemeOf(Brightness::light), .floating = true, .glass = true};
  detail::MiniScreenCache cache;
  QImage image(200, 400, QImage::Format_ARGB32_Premultiplied);
  const auto paint = [&] {
    QPainter painter(&image);
    detail::paintMiniScreen(painter, props, {200, 400}, &cache);
  };
  paint();
  paint();
  EXPECT_EQ(cache.frostsMade, 1);
  EXPECT_EQ(cache.shadowsMade, 1);
  props.progress = 0.999;
  props.previous = 1;
  paint();
  EXPECT_EQ(cache.frostsMade, 2) << "another picture, another frost";
  EXPECT_EQ(cache.shadowsMade, 1) << "the shadow depends on the bar alone";
  // Behind a floating bar the page content is there, blurred: the frost is not one flat colour.
  const MiniGeometry g = MiniGeometry::of({200, 400}, true);
  const QImage frost = cache.frost;
  ASSERT_FALSE(frost.isNull());
  EXPECT_GE(cache.frostOrigin.y(), g.bar.top() - 3 * 0.4 * g.unit - 1e-9) << "only the bar and the blur's reach";
  bool varies = false;
  for (int x = 0; x < frost.width() && !varies; ++x) varies = frost.pixel(x, frost.height() / 2) != frost.pixel(0, frost.height() / 2);
  EXPECT_TRUE(varies);
}

// The live preview in a window of its own, on the frames of a manual clock.
class ThemeLivePreviewTest : public ::testing::Test {
 protected:
  ThemeLivePreviewTest() {
    theme([](models::ThemeProps& props) { props.themeMode = models::ThemeMode::light; });
    app([](models::AppSettingProps& props) { props.tabAnimation = models::TabAnimation::slide; });
    preview = new ThemeLivePreview(fixture.container(), &window);
    preview->setGeometry(0, 0, 240, 380);
    brisel::test::showOffscreen(window, {240, 380});
  }

  void theme(const std::function<void(models::ThemeProps&)>& change) {
    fixture.container().read(providers::themeSettingProvider.notifier())->updateState([&](models::ThemeProps props) {
      change(props);
      return props;
    });
    brisel::test::settle();
  }
  void app(const std::function<void(models::AppSettingProps&)>& change) {
    fixture.container().read(providers::appSettingProvider.notifier())->updateState([&](models::AppSettingProps props) {
      change(props);
      return props;
    });
    brisel::test::settle();
  }
  void advance(std::chrono::milliseconds by) {
    frames.clock.advance(by);
    QCoreApplication::sendPostedEvents();
  }
  void tapTab(int index) {
    QWidget* cell = preview->screen()->tabCells().at(std::size_t(index));
    QTest::mouseClick(cell, Qt::LeftButton, {}, cell->rect().center());
  }
  ColorScheme schemeFor(providers::Brightness brightness) {
    return fixture.container().read(providers::genColorSchemeProvider(providers::ColorSchemeRequest{.brightness = brightness}));
  }
  const MiniScreenProps& shown() const { return preview->screen()->props(); }

  brisel::test::ManualFrames frames;
  entry::ScreensFixture fixture;
  QWidget window;
  ThemeLivePreview* preview = nullptr;
};

TEST_F(ThemeLivePreviewTest, ATapSlidesToItsPageAndTheShownTabDoesNothing) {
  EXPECT_EQ(shown().selected, 0);
  EXPECT_EQ(shown().previous, std::nullopt);
  EXPECT_EQ(shown().scheme, schemeFor(providers::Brightness::light)) << "the first build shows the scheme unblended";
  tapTab(0);
  EXPECT_EQ(preview->previousPage(), std::nullopt) << "the page already shown";

  tapTab(2);
  EXPECT_EQ(shown().selected, 2);
  EXPECT_EQ(shown().previous, 0);
  EXPECT_EQ(shown().progress, 0);
  advance(150ms);
  // Ease-out runs ahead of the clock.
  EXPECT_GT(shown().progress, 0.5);
  EXPECT_LT(shown().progress, 1);
  advance(200ms);
  EXPECT_EQ(shown().previous, std::nullopt);
  EXPECT_EQ(shown().progress, 1);
  EXPECT_EQ(shown().selected, 2);
}

TEST_F(ThemeLivePreviewTest, ATapDuringASlideRestartsItFromThePageThenCurrent) {
  tapTab(1);
  advance(100ms);
  tapTab(3);
  EXPECT_EQ(shown().previous, 1) << "the old previous page is replaced";
  EXPECT_EQ(shown().selected, 3);
  EXPECT_EQ(shown().progress, 0);
  advance(200ms);
  EXPECT_EQ(shown().previous, 1) << "only the latest selection ends the transition";
  advance(150ms);
  EXPECT_EQ(shown().previous, std::nullopt);
}

TEST_F(ThemeLivePreviewTest, ANewTransitionStyleAdvancesAPageAndToolsWrapsToTheDashboardFromTheLeft) {
  tapTab(3);
  advance(400ms);
  ASSERT_EQ(shown().selected, 3);
  app([](models::AppSettingProps& props) { props.tabAnimation = models::TabAnimation::fade; });
  EXPECT_EQ(shown().selected, 0);
  EXPECT_EQ(shown().previous, 3);
  EXPECT_EQ(shown().tabAnimation, models::TabAnimation::fade);
  advance(100ms);
  MiniScreenProps asSlide = shown();
  asSlide.tabAnimation = models::TabAnimation::slide;
  EXPECT_LT(pageDraws(asSlide, 200).back().dx, 0) << "a lower page enters from the left";
  // The fade runs 220 ms.
  advance(150ms);
  EXPECT_EQ(shown().previous, std::nullopt);
  app([](models::AppSettingProps& props) { props.tabAnimation = models::TabAnimation::slide; });
  EXPECT_EQ(shown().selected, 1);
}

TEST_F(ThemeLivePreviewTest, SchemesBlendOverThreeHundredMillisecondsFromWhatIsShown) {
  const ColorScheme light = schemeFor(providers::Brightness::light);
  const ColorScheme dark = schemeFor(providers::Brightness::dark);
  theme([](models::ThemeProps& props) { props.themeMode = models::ThemeMode::dark; });
  EXPECT_EQ(shown().scheme, light);
  advance(100ms);
  EXPECT_EQ(shown().scheme.brightness, Brightness::light) << "the brightness switches halfway";
  EXPECT_NE(shown().scheme.surface, light.surface);
  EXPECT_NE(shown().scheme.surface, dark.surface);
  advance(100ms);
  EXPECT_EQ(shown().scheme.brightness, Brightness::dark);
  // Caught mid-blend: back to light, from the colours on screen.
  const ColorScheme mid = shown().scheme;
  theme([](models::ThemeProps& props) { props.themeMode = models::ThemeMode::light; });
  EXPECT_EQ(shown().scheme, mid) << "no jump";
  advance(32ms);
  const Color surface = shown().scheme.surface;
  EXPECT_GT(surface.red(), mid.surface.red()) << "on its way from the blend back to light";
  EXPECT_LT(surface.red(), light.surface.red());
  advance(320ms);
  EXPECT_EQ(shown().scheme, light);
}

TEST_F(ThemeLivePreviewTest, ANewBarStyleCrossFadesTheWholeMiniature) {
  MiniScreen* before = preview->screen();
  app([](models::AppSettingProps& props) { props.floatingNavigationBar = false; });
  ASSERT_NE(preview->screen(), before);
  EXPECT_EQ(preview->leavingScreen(), before);
  EXPECT_TRUE(before->props().floating) << "the old miniature keeps its picture";
  EXPECT_FALSE(preview->screen()->props().floating);
  EXPECT_TRUE(before->tabCells().empty()) << "only the new one takes taps";
  advance(150ms);
  EXPECT_GT(preview->screen()->opacity(), 0);
  EXPECT_LT(preview->screen()->opacity(), 1);
  EXPECT_NEAR(preview->screen()->opacity() + preview->leavingScreen()->opacity(), 1, 1e-9);
  advance(200ms);
  EXPECT_EQ(preview->leavingScreen(), nullptr);
  EXPECT_EQ(preview->screen()->opacity(), 1);
  // The tint level alone does not: only whether there is glass.
  MiniScreen* docked = preview->screen();
  theme([](models::ThemeProps& props) { props.liquidGlass = models::LiquidGlassMode::standard; });
  theme([](models::ThemeProps& props) { props.liquidGlass = models::LiquidGlassMode::ultra; });
  EXPECT_NE(preview->screen(), docked) << "glass on is another key";
  MiniScreen* glassy = preview->screen();
  theme([](models::ThemeProps& props) { props.liquidGlass = models::LiquidGlassMode::standard; });
  EXPECT_EQ(preview->screen(), glassy);
}

}  // namespace theme_preview_test
}  // namespace korvel::screens
