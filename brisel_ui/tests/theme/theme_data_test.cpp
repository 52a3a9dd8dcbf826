#include "brisel_ui/theme/theme_data.h"

#include <gtest/gtest.h>

namespace brisel {
namespace {

TEST(ThemeData, DefaultsFollowTheDesktopAndTheKitSeed) {
  const ThemeData theme;
  EXPECT_EQ(theme.colorScheme(), ColorScheme::fromSeed(Brightness::light, Color(0xFF6750A4), ColorStyle::soft));
  EXPECT_EQ(theme.brightness(), Brightness::light);
  EXPECT_EQ(theme.platform(), TargetPlatform::macOS);
  EXPECT_EQ(theme.visualDensity(), VisualDensity::compact());
  EXPECT_EQ(theme.tapTargetSize(), TapTargetSize::shrinkWrap);
  EXPECT_EQ(theme.scaffoldBackgroundColor(), theme.colorScheme().surfaceContainer);
  EXPECT_FALSE(theme.fontFamily());
  EXPECT_FALSE(theme.fontFamilyFallback());
  EXPECT_FALSE(theme.elevatedColorScheme());
}

TEST(ThemeData, BrightnessOnlyChoosesTheDefaultScheme) {
  const ThemeData dark({.brightness = Brightness::dark});
  EXPECT_EQ(dark.colorScheme(), ColorScheme::fromSeed(Brightness::dark, Color(0xFF6750A4), ColorStyle::soft));
  EXPECT_EQ(dark.scaffoldBackgroundColor(), dark.colorScheme().surface);

  // A given scheme wins over the brightness argument.
  const auto darkScheme = std::make_shared<const ColorScheme>(ColorScheme::fromSeed(Brightness::dark, Color(0xFF007AFF)));
  const ThemeData mixed({.brightness = Brightness::light, .colorScheme = darkScheme});
  EXPECT_EQ(mixed.brightness(), Brightness::dark);
  EXPECT_EQ(mixed.colorSchemePtr(), darkScheme);
}

TEST(ThemeData, ThemesWithoutSchemesShareOneSchemePerBrightness) {
  const ThemeData a;
  const ThemeData b({.platform = TargetPlatform::linux});
  const ThemeData c({.brightness = Brightness::dark});
  const ThemeData d({.brightness = Brightness::dark});
  EXPECT_EQ(a.colorSchemePtr(), b.colorSchemePtr());
  EXPECT_EQ(c.colorSchemePtr(), d.colorSchemePtr());
  EXPECT_NE(a.colorSchemePtr(), c.colorSchemePtr());
}

struct PlatformCase {
  TargetPlatform platform;
  VisualDensity density;
  TapTargetSize tapTargetSize;
};

void PrintTo(const PlatformCase& c, std::ostream* os) { *os << korvel::records::enumName(c.platform); }

class ThemePlatform : public ::testing::TestWithParam<PlatformCase> {};

TEST_P(ThemePlatform, DesktopsAreCompactAndShrinkWrapped) {
  const PlatformCase& c = GetParam();
  const ThemeData theme({.platform = c.platform});
  EXPECT_EQ(theme.visualDensity(), c.density);
  EXPECT_EQ(theme.tapTargetSize(), c.tapTargetSize);
}

INSTANTIATE_TEST_SUITE_P(
    Platforms, ThemePlatform,
    ::testing::Values(PlatformCase{TargetPlatform::android, VisualDensity::standard(), TapTargetSize::padded},
                      PlatformCase{TargetPlatform::iOS, VisualDensity::standard(), TapTargetSize::padded},
                      PlatformCase{TargetPlatform::fuchsia, VisualDensity::standard(), TapTargetSize::padded},
                      PlatformCase{TargetPlatform::linux, VisualDensity::compact(), TapTargetSize::shrinkWrap},
                      PlatformCase{TargetPlatform::windows, VisualDensity::compact(), TapTargetSize::shrinkWrap},
                      PlatformCase{TargetPlatform::macOS, VisualDensity::compact(), TapTargetSize::shrinkWrap}),
    [](const auto& info) { return std::string(korvel::records::enumName(info.param.platform)); });

TEST(ThemeData, GivenValuesAreKept) {
  const auto elevated = std::make_shared<const ColorScheme>(ColorScheme::fromSeed(Brightness::light, Color(0xFF4CAF50)));
  const ThemeData theme({.elevatedColorScheme = elevated,
                         .fontFamily = QString("Inter"),
                         .fontFamilyFallback = QStringList{"Noto Sans"},
                         .platform = TargetPlatform::android,
                         .scaffoldBackgroundColor = Color(0xFF101010),
                         .tapTargetSize = TapTargetSize::shrinkWrap,
                         .visualDensity = VisualDensity{-1, 1}});
  EXPECT_EQ(theme.elevatedColorScheme(), elevated);
  EXPECT_EQ(theme.fontFamily(), QString("Inter"));
  EXPECT_EQ(theme.fontFamilyFallback(), QStringList{"Noto Sans"});
  EXPECT_EQ(theme.scaffoldBackgroundColor(), Color(0xFF101010));
  EXPECT_EQ(theme.tapTargetSize(), TapTargetSize::shrinkWrap);
  EXPECT_EQ(theme.visualDensity(), (VisualDensity{-1, 1}));
}

TEST(ThemeData, FallbackIsOneObject) {
  const ThemeDataPtr first = ThemeData::fallback();
  EXPECT_EQ(ThemeData::fallback(), first);
  EXPECT_EQ(first->brightness(), Brightness::light);
  EXPECT_EQ(first->platform(), TargetPlatform::macOS);
}

TEST(ThemeData, CopyWithSchemeTakesTheNewPageSurface) {
  const auto base = ThemeData::create({.brightness = Brightness::light, .fontFamily = QString("Inter")});
  const auto dark = std::make_shared<const ColorScheme>(ColorScheme::fromSeed(Brightness::dark, Color(0xFF007AFF)));
  const ThemeDataPtr copy = base->copyWith({.colorScheme = dark});
  EXPECT_NE(copy, base);
  EXPECT_EQ(copy->colorSchemePtr(), dark);
  EXPECT_EQ(copy->scaffoldBackgroundColor(), dark->surface);
  EXPECT_EQ(copy->fontFamily(), QString("Inter"));

  const ThemeDataPtr painted = base->copyWith({.colorScheme = dark, .scaffoldBackgroundColor = Color(0xFF123456)});
  EXPECT_EQ(painted->scaffoldBackgroundColor(), Color(0xFF123456));
}

TEST(ThemeData, CopyWithPlatformKeepsDensityAndTapTargets) {
  const auto elevated = std::make_shared<const ColorScheme>(ColorScheme::fromSeed(Brightness::dark, Color(0xFF4CAF50)));
  const auto base = ThemeData::create({.elevatedColorScheme = elevated, .scaffoldBackgroundColor = Color(0xFF222222)});
  const ThemeDataPtr copy = base->copyWith({.platform = TargetPlatform::android});
  EXPECT_EQ(copy->platform(), TargetPlatform::android);
  EXPECT_EQ(copy->visualDensity(), VisualDensity::compact());
  EXPECT_EQ(copy->tapTargetSize(), TapTargetSize::shrinkWrap);
  EXPECT_EQ(copy->elevatedColorScheme(), elevated);
  EXPECT_EQ(copy->scaffoldBackgroundColor(), Color(0xFF222222));
  EXPECT_EQ(copy->colorSchemePtr(), base->colorSchemePtr());
}

}  // namespace
}  // namespace brisel
