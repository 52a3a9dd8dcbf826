#include "brisel_ui/status/dashboard_colors.h"

#include <gtest/gtest.h>

#include "brisel_ui/colour/accent_colors.h"
#include "brisel_ui/theme/theme.h"
#include "brisel_ui/tests/widget_test_support.h"

namespace brisel {
namespace {

TEST(DashboardColors, ComeFromTheSurfaceLevelsAndTheFixedPalettes) {
  for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
    const ColorScheme scheme = ColorScheme::fromSeed(brightness, Color(0xFF007AFF));
    const DashboardColors colors = DashboardColors::fromScheme(scheme);
    EXPECT_EQ(colors.page, scheme.surfaceForLevel(SurfaceLevel::page));
    EXPECT_EQ(colors.card, scheme.surfaceForLevel(SurfaceLevel::card));
    EXPECT_EQ(colors.block, scheme.surfaceForLevel(SurfaceLevel::block));
    EXPECT_EQ(colors.inset, scheme.surfaceForLevel(SurfaceLevel::inset));
    EXPECT_EQ(colors.warning, scheme.warning());
    EXPECT_EQ(colors.onSuccessContainer, scheme.onSuccessContainer());
    EXPECT_EQ(colors.primaryTint.alpha(), 255) << "over an opaque card";
  }
}

TEST(DashboardColors, ThePrimaryTintIsThePrimaryAtFortyFivePercentOverTheCard) {
  const ColorScheme scheme = ColorScheme::fromSeed(Brightness::light, Color(0xFF007AFF))
                                 .with(&ColorScheme::primary, Color(0xFF007AFF))
                                 .with(&ColorScheme::surfaceBright, Color(0xFFFFFFFF));
  // Alpha 115 of blue over white: each channel (c * 115 + 255 * 140) / 255.
  EXPECT_EQ(DashboardColors::fromScheme(scheme).primaryTint, Color(0xFF8CC3FF));
}

TEST(DashboardColors, FollowTheNearestTheme) {
  QWidget host;
  auto* reader = new test::Reader(&host, [](ScopeWatcher&) {});
  EXPECT_EQ(DashboardColors::of(*reader->watcher), DashboardColors::fromScheme(ThemeData::fallback()->colorScheme()));
  const ThemeDataPtr dark = ThemeData::create({.brightness = Brightness::dark});
  auto* theme = new Theme(&host, ThemeData::create());
  EXPECT_EQ(DashboardColors::of(*reader->watcher), DashboardColors::fromScheme(theme->value()->colorScheme()));
  const int refreshes = reader->refreshes();
  theme->setValue(dark);
  test::settle();
  EXPECT_GT(reader->refreshes(), refreshes) << "a reader of the colours follows the theme";
  EXPECT_EQ(DashboardColors::of(*reader->watcher), DashboardColors::fromScheme(dark->colorScheme()));
}

struct BlendCase {
  const char* name;
  Argb foreground;
  Argb background;
  Argb expected;
};

void PrintTo(const BlendCase& c, std::ostream* os) { *os << c.name; }

class AlphaBlend : public ::testing::TestWithParam<BlendCase> {};

TEST_P(AlphaBlend, PaintsTheForegroundOverTheBackground) {
  const BlendCase& c = GetParam();
  EXPECT_EQ(Color::alphaBlend(Color(c.foreground), Color(c.background)), Color(c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Colors, AlphaBlend,
    ::testing::Values(BlendCase{"TransparentLeavesTheBackground", 0x00FF0000, 0x80102030, 0x80102030},
                      BlendCase{"OpaqueCoversTheBackground", 0xFF336699, 0x80102030, 0xFF336699},
                      BlendCase{"HalfOverOpaque", 0x80FFFFFF, 0xFF000000, 0xFF808080},
                      // Half over half: the background shows through at 63 of 255.
                      BlendCase{"HalfOverHalf", 0x80FF0000, 0x800000FF, 0xBFAA0054}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AccentColors, StartBlueAndSeedEachBrightnessWithItsOwnWhereThereIsOne) {
  AccentColors accent;
  EXPECT_EQ(accent, (AccentColors{Color(0xFF007AFF), std::nullopt, std::nullopt}));
  EXPECT_EQ(accent.seedFor(Brightness::dark), Color(0xFF007AFF));
  accent.darkSeed = Color(0xFF34C759);
  EXPECT_EQ(accent.seedFor(Brightness::dark), Color(0xFF34C759));
  EXPECT_EQ(accent.seedFor(Brightness::light), Color(0xFF007AFF));
}

}  // namespace
}  // namespace brisel
