#include "korvel_app/providers/theme_state.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "brisel_ui/colour/hct.h"
#include "brisel_ui/colour/color_scheme.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/view_state.h"

namespace korvel::providers {
namespace {

using brisel::Color;
using container::ProviderContainer;

class ThemeStateTest : public ::testing::Test {
 protected:
  void setTheme(std::optional<std::int64_t> primary, bool pureBlack = false) {
    container.read(themeSettingProvider.notifier())->updateState([&](auto t) {
      t.primaryColor = primary;
      t.colorStyle = models::ColorStyle::tinted;
      t.pureBlack = pureBlack;
      return t;
    });
  }
  brisel::ColorScheme scheme(ColorSchemeRequest request) { return container.read(genColorSchemeProvider(request)); }
  static brisel::ColorScheme expected(Color seed, Brightness brightness, bool pureBlack = false) {
    return generateColorScheme(
        {.seed = seed, .brightness = brightness, .style = models::ColorStyle::tinted, .pureBlack = pureBlack});
  }

  ProviderContainer container;
};

TEST_F(ThemeStateTest, TheSeedIsTheArgumentElseTheHostsSeedElseThePrimaryColour) {
  const Color accent(0xFF007AFF);
  const Color darkSeed(0xFF336699);
  const Color given(0xFF00AA00);
  setTheme(std::nullopt);
  EXPECT_EQ(scheme({.brightness = Brightness::dark}), expected(accent, Brightness::dark)) << "the starting accent";
  container.read(dynamicColorProvider.notifier())->setValue({.accentColor = accent, .darkSeed = darkSeed, .lightSeed = {}});
  EXPECT_EQ(scheme({.brightness = Brightness::dark}), expected(darkSeed, Brightness::dark));
  EXPECT_EQ(scheme({.brightness = Brightness::light}), expected(accent, Brightness::light)) << "no light seed";
  EXPECT_EQ(scheme({.brightness = Brightness::light, .color = given}), expected(given, Brightness::light));
  setTheme(0xFFAA5500);
  EXPECT_EQ(scheme({.brightness = Brightness::dark}), expected(Color(0xFFAA5500), Brightness::dark));
}

TEST_F(ThemeStateTest, APreparedSchemeIsTheOneTheProviderGives) {
  const Color lightSeed(0xFF8E4585);
  setTheme(std::nullopt);
  container.read(dynamicColorProvider.notifier())->setValue({.accentColor = Color(0xFF007AFF), .lightSeed = lightSeed});
  prepareColorScheme(container, Brightness::light);
  EXPECT_EQ(scheme({.brightness = Brightness::light}), expected(lightSeed, Brightness::light));
}

TEST_F(ThemeStateTest, PureBlackDarkensOnlyDarkSchemes) {
  const Color seed(0xFF6750A4);
  setTheme(std::nullopt, true);
  const auto light = scheme({.brightness = Brightness::light, .color = seed});
  EXPECT_EQ(light, expected(seed, Brightness::light)) << "light schemes stay plain";

  const auto plain = expected(seed, Brightness::dark);
  const auto black = scheme({.brightness = Brightness::dark, .color = seed});
  EXPECT_EQ(black.surface, Color(0xFF000000));
  EXPECT_EQ(black.surfaceDim, Color(0xFF000000));
  EXPECT_EQ(black.surfaceContainerLowest, Color(0xFF000000));
  const double by = brisel::Hct::fromInt(plain.surface.argb()).tone();
  const double tone = brisel::Hct::fromInt(plain.surfaceContainer.argb()).tone();
  EXPECT_NEAR(brisel::Hct::fromInt(black.surfaceContainer.argb()).tone(), std::max(0.0, tone - by), 1.0);
  EXPECT_EQ(black.primary, plain.primary) << "other roles stay";
  // The argument overrides the setting.
  EXPECT_EQ(scheme({.brightness = Brightness::dark, .color = seed, .pureBlack = false}), plain);
}

TEST(ColorSchemeCache, TheLeastRecentlyUsedSchemeGoesFirst) {
  ColorSchemeCache cache;
  auto key = [](std::uint32_t n) { return ColorSchemeKey{.seed = Color(0xFF000000 | n * 0x010203)}; };
  for (std::uint32_t n = 0; n < ColorSchemeCache::kCapacity; ++n) cache.get(key(n));
  cache.get(key(0));  // now the most recent
  cache.get(key(ColorSchemeCache::kCapacity));
  EXPECT_EQ(cache.size(), ColorSchemeCache::kCapacity);
  EXPECT_TRUE(cache.contains(key(0)));
  EXPECT_FALSE(cache.contains(key(1)));
  EXPECT_EQ(cache.get(key(2)), generateColorScheme(key(2)));
}

TEST_F(ThemeStateTest, TheWindowBlurIsTintedWithTheSurfaceOfTheCurrentBrightness) {
  setTheme(0xFF112233);
  container.read(themeSettingProvider.notifier())->updateState([](auto t) {
    t.themeMode = models::ThemeMode::light;
    t.sidebarBlur = true;
    return t;
  });
  EXPECT_EQ(container.read(windowBlurRequestProvider),
            (WindowBlurRequest{.brightness = Brightness::light,
                               .enabled = true,
                               .tint = expected(Color(0xFF112233), Brightness::light).surfaceContainer}));
}

}  // namespace
}  // namespace korvel::providers
