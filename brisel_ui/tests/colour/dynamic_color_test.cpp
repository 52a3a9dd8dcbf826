#include "brisel_ui/colour/dynamic_color.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "brisel_ui/colour/material_dynamic_colors.h"

namespace brisel {
namespace {

using M = MaterialDynamicColors;

TEST(Contrast, RatiosAndTonesThatReachThem) {
  EXPECT_DOUBLE_EQ(contrastRatioOfTones(0, 100), 21);
  EXPECT_DOUBLE_EQ(contrastRatioOfTones(100, 0), 21);
  EXPECT_DOUBLE_EQ(contrastRatioOfTones(42, 42), 1);
  EXPECT_DOUBLE_EQ(contrastRatioOfTones(-10, 120), 21);

  EXPECT_NEAR(foregroundTone(98, 4.5), 48.116, 6e-4);
  EXPECT_NEAR(foregroundTone(6, 4.5), 52.786, 6e-4);
  // Neither side reaches 7 on a mid tone, and the darker side contrasts more.
  EXPECT_DOUBLE_EQ(foregroundTone(50, 7), 0);

  EXPECT_DOUBLE_EQ(lighterTone(90, 3), -1);
  EXPECT_DOUBLE_EQ(darkerTone(10, 3), -1);
  EXPECT_DOUBLE_EQ(lighterToneOrMax(90, 3), 100);
  EXPECT_DOUBLE_EQ(darkerToneOrMin(10, 3), 0);
  EXPECT_DOUBLE_EQ(lighterTone(-1, 3), -1);
  EXPECT_GE(contrastRatioOfTones(lighterTone(40, 3), 40), 3 - 0.04);
  EXPECT_GE(contrastRatioOfTones(darkerTone(60, 3), 60), 3 - 0.04);

  EXPECT_TRUE(prefersLightForeground(59.4));
  EXPECT_FALSE(prefersLightForeground(59.5));
}

TEST(DynamicColor, PairLeavesTheSurfaceBandAndDragsItsPartner) {
  const Hct source = Hct::fromInt(0xFF007AFF);
  ASSERT_NEAR(source.tone(), 53.10, 0.005);
  const DynamicScheme light = DynamicScheme::content(source, false);
  EXPECT_DOUBLE_EQ(M::primaryContainer().resolveTone(light), 49);
  EXPECT_DOUBLE_EQ(M::primary().resolveTone(light), 39);
  const DynamicScheme dark = DynamicScheme::content(source, true);
  EXPECT_DOUBLE_EQ(M::primaryContainer().resolveTone(dark), 60);
  EXPECT_DOUBLE_EQ(M::primary().resolveTone(dark), 80);
}

TEST(DynamicColor, SurfacesAndOutlinesKeepTheirTones) {
  for (bool isDark : {false, true}) {
    const DynamicScheme scheme = DynamicScheme::tonalSpot(Hct::fromInt(0xFF6750A4), isDark);
    EXPECT_DOUBLE_EQ(M::surfaceContainerHighest().resolveTone(scheme), isDark ? 22 : 90);
    EXPECT_DOUBLE_EQ(M::surface().resolveTone(scheme), isDark ? 6 : 98);
    EXPECT_DOUBLE_EQ(M::outlineVariant().resolveTone(scheme), isDark ? 30 : 80);
    EXPECT_EQ(&M::highestSurface(scheme), isDark ? &M::surfaceBright() : &M::surfaceDim());
  }
  // A lone role may sit in the 50s: outline against surfaceDim (87) contrasts about 3.2.
  const DynamicScheme light = DynamicScheme::content(Hct::fromInt(0xFF007AFF), false);
  EXPECT_DOUBLE_EQ(M::outline().resolveTone(light), 50);
  EXPECT_NEAR(contrastRatioOfTones(50, 87), 3.2, 0.05);
}

std::vector<const DynamicColor*> pairRoles() {
  return {&M::primary(),          &M::primaryContainer(),   &M::primaryFixed(),   &M::primaryFixedDim(),
          &M::secondary(),        &M::secondaryContainer(), &M::secondaryFixed(), &M::secondaryFixedDim(),
          &M::tertiary(),         &M::tertiaryContainer(),  &M::tertiaryFixed(),  &M::tertiaryFixedDim(),
          &M::error(),            &M::errorContainer()};
}

struct ForegroundRole {
  const DynamicColor* role;
  const DynamicColor* background;
  double contrast;
};

std::vector<ForegroundRole> foregroundRoles() {
  return {{&M::onPrimary(), &M::primary(), 7.0},
          {&M::onSecondary(), &M::secondary(), 7.0},
          {&M::onTertiary(), &M::tertiary(), 7.0},
          {&M::onError(), &M::error(), 7.0},
          {&M::onErrorContainer(), &M::errorContainer(), 4.5},
          {&M::onSecondaryContainer(), &M::secondaryContainer(), 4.5},
          {&M::onTertiaryContainer(), &M::tertiaryContainer(), 4.5},
          {&M::inverseOnSurface(), &M::inverseSurface(), 7.0}};
}

DynamicScheme schemeOf(Argb seed, Variant variant, bool isDark) {
  const Hct source = Hct::fromInt(seed);
  switch (variant) {
    case Variant::content:
      return DynamicScheme::content(source, isDark);
    case Variant::tonalSpot:
      return DynamicScheme::tonalSpot(source, isDark);
    case Variant::fidelity:
      return DynamicScheme::fidelity(source, isDark);
    case Variant::monochrome:
      break;
  }
  return DynamicScheme::monochrome(source, isDark);
}

// Across seeds, variants and brightness: partners stay out of the tones 50-59 and at least
// 10 apart, and foregrounds reach their contrast wherever a tone can.
TEST(DynamicColor, RolesKeepTheirRulesAcrossSchemes) {
  for (Argb seed : {0xFF007AFFu, 0xFF4CAF50u, 0xFF6750A4u, 0xFFFF9800u, 0xFF808080u}) {
    for (Variant variant : {Variant::content, Variant::tonalSpot, Variant::monochrome, Variant::fidelity}) {
      for (bool isDark : {false, true}) {
        const DynamicScheme scheme = schemeOf(seed, variant, isDark);
        for (const DynamicColor* role : pairRoles()) {
          const double tone = role->resolveTone(scheme);
          EXPECT_FALSE(tone >= 50 && tone < 60) << std::hex << seed << " " << int(variant) << " " << isDark;
        }
        EXPECT_GE(std::abs(M::primary().resolveTone(scheme) - M::primaryContainer().resolveTone(scheme)), 10 - 1e-9);
        for (const ForegroundRole& f : foregroundRoles()) {
          const double bg = f.background->resolveTone(scheme);
          const double fg = f.role->resolveTone(scheme);
          const double best = std::max(contrastRatioOfTones(bg, 0), contrastRatioOfTones(bg, 100));
          EXPECT_GE(contrastRatioOfTones(bg, fg), std::min(f.contrast, best) - 0.05)
              << std::hex << seed << " " << int(variant) << " " << isDark << " bg " << bg << " fg " << fg;
        }
      }
    }
  }
}

TEST(DynamicColor, ResolvedColorIsThePaletteAtTheResolvedTone) {
  const DynamicScheme scheme = DynamicScheme::content(Hct::fromInt(0xFF4CAF50), true);
  const Hct hct = M::onPrimaryFixedVariant().resolveHct(scheme);
  EXPECT_EQ(hct.argb(), scheme.primaryPalette().hctAt(M::onPrimaryFixedVariant().resolveTone(scheme)).argb());
  EXPECT_EQ(M::onPrimaryFixedVariant().resolveArgb(scheme), hct.argb());
}

// A scheme made where an earlier one lived must not be served the earlier one's colours.
TEST(DynamicColor, CacheNeverConfusesSchemesThatShareAnAddress) {
  std::optional<DynamicScheme> slot;
  slot.emplace(DynamicScheme::tonalSpot(Hct::fromInt(0xFF007AFF), false));
  const Argb first = M::primary().resolveArgb(*slot);
  slot.emplace(DynamicScheme::tonalSpot(Hct::fromInt(0xFFFF9800), false));
  const Argb second = M::primary().resolveArgb(*slot);
  EXPECT_NE(first, second);
  EXPECT_EQ(second, slot->primaryPalette().hctAt(M::primary().resolveTone(*slot)).argb());
}

TEST(DynamicColor, CacheStaysCorrectPastItsLimit) {
  std::vector<DynamicScheme> schemes;
  for (Argb seed : {0xFF007AFFu, 0xFF4CAF50u, 0xFF6750A4u, 0xFFFF9800u, 0xFF808080u, 0xFFB00020u, 0xFF00897Bu})
    schemes.push_back(DynamicScheme::tonalSpot(Hct::fromInt(seed), true));
  for (int round = 0; round < 2; ++round)
    for (const DynamicScheme& s : schemes)
      EXPECT_EQ(M::onSurface().resolveArgb(s), s.neutralPalette().hctAt(M::onSurface().resolveTone(s)).argb());
}

// The fidelity variant keeps the primary at the seed's hue in both brightnesses, and at its
// chroma where the soft variant mutes it (the light primary; the dark one's light tone holds
// less chroma than these seeds in any variant).
TEST(DynamicColor, FidelityPrimaryStaysCloseToTheSeed) {
  for (Argb seed : {0xFFD92E1Au, 0xFF2563EBu, 0xFF16A34Au}) {
    const Hct source = Hct::fromInt(seed);
    for (bool isDark : {false, true}) {
      const Hct primary = Hct::fromInt(M::primary().resolveArgb(DynamicScheme::fidelity(source, isDark)));
      EXPECT_NEAR(primary.hue(), source.hue(), 3.0) << std::hex << seed << " " << isDark;
      if (isDark) continue;
      EXPECT_GT(primary.chroma(), source.chroma() * 0.75) << std::hex << seed;
      const Hct soft = Hct::fromInt(M::primary().resolveArgb(DynamicScheme::tonalSpot(source, isDark)));
      EXPECT_LT(soft.chroma(), primary.chroma()) << std::hex << seed;
    }
  }
  EXPECT_EQ(DynamicScheme::fidelity(Hct::fromInt(0xFFD92E1A), false).variant(), Variant::fidelity);
}

}  // namespace
}  // namespace brisel
