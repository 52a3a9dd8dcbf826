#include "brisel_ui/colour/color_scheme.h"

#include <gtest/gtest.h>

#include <QColor>

#include "brisel_ui/colour/color_utils.h"
#include "brisel_ui/colour/material_dynamic_colors.h"

namespace brisel {
namespace {

using M = MaterialDynamicColors;

double toneOf(Color c) { return Hct::fromInt(c.argb()).tone(); }
bool isGrey(Color c) { return c.red() == c.green() && c.green() == c.blue(); }

constexpr Color kWhite{0xFFFFFFFF};

struct SeedCase {
  const char* name;
  Argb seed;
  Brightness brightness;
  bool primaryIsSeed;
  double primaryTone;  // when re-toned
  bool onPrimaryWhite;
};

void PrintTo(const SeedCase& c, std::ostream* os) { *os << c.name; }

class SeedPrimary : public ::testing::TestWithParam<SeedCase> {};

TEST_P(SeedPrimary, VividKeepsOrRetonesTheSeed) {
  const SeedCase& c = GetParam();
  const ColorScheme scheme = ColorScheme::fromSeed(c.brightness, Color(c.seed));
  if (c.primaryIsSeed) {
    EXPECT_EQ(scheme.primary, Color(c.seed));
  } else {
    EXPECT_NEAR(toneOf(scheme.primary), c.primaryTone, 0.2);
  }
  EXPECT_EQ(scheme.surfaceTint, scheme.primary);
  const Hct seed = Hct::fromInt(c.seed);
  if (c.onPrimaryWhite) {
    EXPECT_EQ(scheme.onPrimary, kWhite);
  } else {
    EXPECT_EQ(scheme.onPrimary, Color(TonalPalette(seed.hue(), seed.chroma()).argbAt(10)));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Seeds, SeedPrimary,
    ::testing::Values(SeedCase{"BlueLight", 0xFF007AFF, Brightness::light, false, 49.5, true},
                      SeedCase{"BlueDark", 0xFF007AFF, Brightness::dark, false, 56.10, false},
                      SeedCase{"GreenLight", 0xFF4CAF50, Brightness::light, false, 49.5, true},
                      SeedCase{"GreenDark", 0xFF4CAF50, Brightness::dark, false, 66.98, false},
                      SeedCase{"DeepBlueLight", 0xFF3A5BB0, Brightness::light, true, 0, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ColorScheme, APreparedSeedGivesTheSchemeBuiltWithoutPreparing) {
  const Color seed(0xFF2E7D6B);
  ColorScheme::prepareFromSeed(seed, ColorStyle::vivid);
  const ColorScheme prepared = ColorScheme::fromSeed(Brightness::light, seed, ColorStyle::vivid);
  // Another seed in between, so that the second build solves its palettes again.
  ColorScheme::fromSeed(Brightness::light, Color(0xFF6750A4), ColorStyle::vivid);
  EXPECT_EQ(prepared, ColorScheme::fromSeed(Brightness::light, seed, ColorStyle::vivid));
}

TEST(ColorScheme, SeedOfToneFortyIsPrimaryInLightAndBrightEnoughForItsLabelInDark) {
  const Color seed(Hct::from(200, 30, 40).argb());
  EXPECT_EQ(ColorScheme::fromSeed(Brightness::light, seed).primary, seed);
  EXPECT_NEAR(toneOf(ColorScheme::fromSeed(Brightness::dark, seed).primary), 55.05, 0.2);
}

double contrastOf(Color a, Color b) {
  const double la = relativeLuminance(a.argb());
  const double lb = relativeLuminance(b.argb());
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Text meant to be read reaches 4.5:1: the label on a filled primary, and the accent's text
// variant on every surface level, for seeds light and dark, bright and deep, in every style.
TEST(ColorScheme, LabelsOnThePrimaryAndAccentTextRead) {
  const SurfaceLevel levels[] = {SurfaceLevel::page, SurfaceLevel::card, SurfaceLevel::block, SurfaceLevel::inset};
  for (Argb seed : {0xFF007AFFu, 0xFF4CAF50u, 0xFFFFCC00u, 0xFF1A3C8Cu, 0xFFFF2D55u, 0xFF808080u})
    for (ColorStyle style : {ColorStyle::vivid, ColorStyle::tinted, ColorStyle::soft, ColorStyle::monochrome})
      for (Brightness b : {Brightness::light, Brightness::dark}) {
        const ColorScheme s = ColorScheme::fromSeed(b, Color(seed), style);
        const std::string where = Color(seed).toString() + (s.isDark() ? " dark" : " light");
        EXPECT_GE(contrastOf(s.onPrimary, s.primary), 4.5) << where;
        for (SurfaceLevel level : levels)
          EXPECT_GE(contrastOf(s.primaryText(), s.surfaceForLevel(level)), 4.5) << where;
      }
}

TEST(ColorScheme, AccentTextIsThePrimaryWhereThePrimaryAlreadyReads) {
  const ColorScheme deep = ColorScheme::fromSeed(Brightness::light, Color(0xFF1A3C8C));
  EXPECT_EQ(deep.primaryText(), deep.primary);
  const ColorScheme dark = ColorScheme::fromSeed(Brightness::dark, Color(0xFF007AFF));
  const Hct text = Hct::fromInt(dark.primaryText().argb());
  EXPECT_GT(text.tone(), toneOf(dark.primary)) << "lighter on dark surfaces";
  EXPECT_NEAR(text.hue(), Hct::fromInt(dark.primary.argb()).hue(), 2.0) << "the same accent";
}

TEST(ColorScheme, SoftAndMonochromeTakePrimaryFromTheRoles) {
  const Color seed(0xFF007AFF);
  const Hct hct = Hct::fromInt(seed.argb());
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    const bool isDark = b == Brightness::dark;
    const ColorScheme soft = ColorScheme::fromSeed(b, seed, ColorStyle::soft);
    const DynamicScheme tonalSpot = DynamicScheme::tonalSpot(hct, isDark);
    EXPECT_EQ(soft.primary, Color(M::primary().resolveArgb(tonalSpot)));
    EXPECT_EQ(soft.onPrimary, Color(M::onPrimary().resolveArgb(tonalSpot)));
    EXPECT_NE(soft.primary, seed);

    const ColorScheme mono = ColorScheme::fromSeed(b, seed, ColorStyle::monochrome);
    EXPECT_EQ(mono.primary, Color(isDark ? 0xFFFFFFFF : 0xFF000000));
    EXPECT_TRUE(isGrey(mono.secondary) && isGrey(mono.surface) && isGrey(mono.outline));
  }
}

// The colours outside the roles: containers from a chroma-capped palette, and the neutral
// surfaces with their own dark tones.
TEST(ColorScheme, ContainersAndSurfacesFollowTheirOwnRules) {
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    const bool isDark = b == Brightness::dark;
    const ColorScheme scheme = ColorScheme::fromSeed(b, Color(0xFF007AFF));
    const Hct seed = Hct::fromInt(0xFF007AFF);
    const TonalPalette container(seed.hue(), std::min(seed.chroma(), 48.0));
    EXPECT_EQ(scheme.primaryContainer, Color(container.argbAt(isDark ? 30 : 90)));
    EXPECT_EQ(scheme.onPrimaryContainer, Color(container.argbAt(isDark ? 90 : 30)));

    EXPECT_NEAR(toneOf(scheme.surface), isDark ? 6 : 98, 0.5);
    EXPECT_NEAR(toneOf(scheme.surfaceContainer), isDark ? 15 : 94, 0.5);
    EXPECT_NEAR(toneOf(scheme.surfaceContainerHigh), isDark ? 21 : 92, 0.5);
    EXPECT_NEAR(toneOf(scheme.surfaceContainerHighest), isDark ? 27 : 90, 0.5);
    EXPECT_NEAR(toneOf(scheme.onSurface), isDark ? 97 : 10, 0.5);
    // Vivid surfaces keep little of the seed's chroma.
    EXPECT_LE(Hct::fromInt(scheme.surface.argb()).chroma(), (isDark ? 3.0 : 1.5) + 1.0);
    EXPECT_EQ(scheme.scrim, Color(0xFF000000));
    EXPECT_EQ(scheme.shadow, Color(0xFF000000));
  }
}

TEST(ColorScheme, TintedSurfacesCarryAFixedShareOfTheSeedChroma) {
  // Black is the one grey without chroma (white measures about 2.9).
  const ColorScheme grey = ColorScheme::fromSeed(Brightness::light, Color(0xFF000000), ColorStyle::tinted);
  for (Color c : {grey.surface, grey.surfaceDim, grey.surfaceBright, grey.surfaceContainerLowest,
                  grey.surfaceContainer, grey.surfaceContainerHighest, grey.outlineVariant})
    EXPECT_TRUE(isGrey(c)) << c.toString();

  const ColorScheme vivid = ColorScheme::fromSeed(Brightness::dark, Color(0xFF007AFF), ColorStyle::vivid);
  const ColorScheme tinted = ColorScheme::fromSeed(Brightness::dark, Color(0xFF007AFF), ColorStyle::tinted);
  EXPECT_GT(Hct::fromInt(tinted.surfaceContainer.argb()).chroma(), Hct::fromInt(vivid.surfaceContainer.argb()).chroma() + 3);
  EXPECT_EQ(tinted.primary, vivid.primary);
}

TEST(ColorScheme, SuccessAndWarningComeFromFixedPalettes) {
  const TonalPalette success = TonalPalette::fromHct(Hct::fromInt(0xFF4CAF50));
  const TonalPalette warning = TonalPalette::fromHct(Hct::fromInt(0xFFFF9800));
  for (Argb seed : {0xFF007AFFu, 0xFFB00020u}) {
    const ColorScheme light = ColorScheme::fromSeed(Brightness::light, Color(seed));
    const ColorScheme dark = ColorScheme::fromSeed(Brightness::dark, Color(seed));
    EXPECT_EQ(light.success(), Color(success.argbAt(40)));
    EXPECT_EQ(dark.success(), Color(success.argbAt(80)));
    EXPECT_EQ(light.successContainer(), Color(success.argbAt(90)));
    EXPECT_EQ(dark.onSuccessContainer(), Color(success.argbAt(90)));
    EXPECT_EQ(light.warning(), Color(warning.argbAt(40)));
    EXPECT_EQ(dark.warningContainer(), Color(warning.argbAt(30)));
    EXPECT_EQ(light.onWarningContainer(), Color(warning.argbAt(30)));
  }
}

TEST(ColorScheme, SurfaceLevelsDifferByBrightness) {
  const ColorScheme light = ColorScheme::fromSeed(Brightness::light, Color(0xFF6750A4));
  const ColorScheme dark = ColorScheme::fromSeed(Brightness::dark, Color(0xFF6750A4));
  EXPECT_EQ(light.surfaceForLevel(SurfaceLevel::page), light.surfaceContainer);
  EXPECT_EQ(light.surfaceForLevel(SurfaceLevel::card), light.surfaceBright);
  EXPECT_EQ(light.surfaceForLevel(SurfaceLevel::block), light.surfaceContainer);
  EXPECT_EQ(light.surfaceForLevel(SurfaceLevel::inset), light.surfaceContainerHighest);
  EXPECT_EQ(dark.surfaceForLevel(SurfaceLevel::page), dark.surface);
  EXPECT_EQ(dark.surfaceForLevel(SurfaceLevel::card), dark.surfaceContainer);
  EXPECT_EQ(dark.surfaceForLevel(SurfaceLevel::block), dark.surfaceContainerHigh);
  EXPECT_EQ(dark.surfaceForLevel(SurfaceLevel::inset), dark.surfaceContainerHighest);
}

TEST(ColorScheme, BarrierIsTheScrimAtAFixedAlpha) {
  const ColorScheme light = ColorScheme::fromSeed(Brightness::light, Color(0xFF6750A4));
  const ColorScheme dark = ColorScheme::fromSeed(Brightness::dark, Color(0xFF6750A4));
  EXPECT_EQ(light.barrierColor(), Color(0x33000000));  // 0.20
  EXPECT_EQ(dark.barrierColor(), Color(0x7A000000));   // 0.48
  EXPECT_EQ(light.with(&ColorScheme::scrim, Color(0xFF102030)).barrierColor(), Color(0x33102030));
}

TEST(ColorScheme, LerpBlendsColorsAndSwitchesBrightnessHalfway) {
  const ColorScheme light = ColorScheme::fromSeed(Brightness::light, Color(0xFF6750A4));
  const ColorScheme dark = ColorScheme::fromSeed(Brightness::dark, Color(0xFF6750A4));
  EXPECT_EQ(ColorScheme::lerp(light, light, 0.3), light);
  EXPECT_EQ(ColorScheme::lerp(light, dark, 0), light);
  EXPECT_EQ(ColorScheme::lerp(light, dark, 1), dark);
  EXPECT_EQ(ColorScheme::lerp(light, dark, 0.49).brightness, Brightness::light);
  const ColorScheme half = ColorScheme::lerp(light, dark, 0.5);
  EXPECT_EQ(half.brightness, Brightness::dark);
  EXPECT_EQ(half.surface, Color::lerp(light.surface, dark.surface, 0.5));
  EXPECT_EQ(half.onSurfaceVariant, Color::lerp(light.onSurfaceVariant, dark.onSurfaceVariant, 0.5));
}

TEST(ColorScheme, BrightnessSwitchReusesThePalettesOfTheSameSeedAndStyle) {
  const Hct seed = Hct::fromInt(0xFF3366CC);
  const DynamicScheme light = schemeForStyle(seed, false, ColorStyle::vivid);
  const DynamicScheme dark = schemeForStyle(seed, true, ColorStyle::vivid);
  EXPECT_EQ(dark.palettes().primary, light.palettes().primary);
  EXPECT_EQ(dark.palettes().tertiary, light.palettes().tertiary);
  EXPECT_TRUE(dark.isDark());
  EXPECT_NE(dark.id(), light.id());

  const DynamicScheme soft = schemeForStyle(seed, true, ColorStyle::soft);
  EXPECT_NE(soft.palettes().primary, light.palettes().primary);
  EXPECT_EQ(soft.variant(), Variant::tonalSpot);
  // Tinted shares the content variant with vivid, so it may reuse the same palettes.
  const DynamicScheme vividAgain = schemeForStyle(seed, false, ColorStyle::vivid);
  EXPECT_NE(vividAgain.palettes().primary, light.palettes().primary);
  EXPECT_EQ(schemeForStyle(seed, false, ColorStyle::tinted).palettes().primary, vividAgain.palettes().primary);
}

TEST(ColorScheme, StylesPersistUnderTheirNames) {
  using korvel::records::enumFromName;
  using korvel::records::enumName;
  EXPECT_EQ(enumName(ColorStyle::vivid), "vivid");
  EXPECT_EQ(enumFromName<ColorStyle>("tinted"), ColorStyle::tinted);
  EXPECT_EQ(enumFromName<ColorStyle>("soft"), ColorStyle::soft);
  EXPECT_EQ(enumFromName<ColorStyle>("monochrome"), ColorStyle::monochrome);
  EXPECT_EQ(enumFromName<ColorStyle>("Vivid"), std::nullopt);
}

TEST(Color, AlphaAndInterpolation) {
  const Color c(0xFF336699);
  EXPECT_EQ(c.withOpacity(0.5), Color(0x80336699));
  EXPECT_EQ(c.withOpacity(2), c);
  EXPECT_EQ(c.withAlpha(0), Color(0x00336699));
  EXPECT_EQ(Color::lerp(Color(0x00000000), Color(0xFFFFFFFF), 0.5), Color(0x80808080));
  EXPECT_EQ(Color::lerp(c, Color(0xFF000000), 2.0), Color(0xFF000000));
  EXPECT_EQ(c.toQColor().rgba(), 0xFF336699u);
  EXPECT_EQ(c.toString(), "Color(0xff336699)");
}

}  // namespace
}  // namespace brisel
