#include "brisel_ui/colour/dynamic_scheme.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <ostream>
#include <string>
#include <vector>

namespace brisel {
namespace {

bool isGrey(Argb argb) { return redOf(argb) == greenOf(argb) && greenOf(argb) == blueOf(argb); }

TEST(TonalPalette, SolvesEachToneOnceAndKeepsIt) {
  const TonalPalette palette(25, 84);
  EXPECT_EQ(palette.argbAt(40), solveHctToArgb(25, 84, 40));
  EXPECT_EQ(palette.cachedToneCount(), 1u);
  EXPECT_EQ(palette.argbAt(40), solveHctToArgb(25, 84, 40));
  EXPECT_EQ(palette.cachedToneCount(), 1u);
}

TEST(TonalPalette, FromHctTakesTheMeasuredHueAndChroma) {
  const Hct seed = Hct::fromInt(0xFF4CAF50);
  const TonalPalette palette = TonalPalette::fromHct(seed);
  EXPECT_DOUBLE_EQ(palette.hue(), seed.hue());
  EXPECT_DOUBLE_EQ(palette.chroma(), seed.chroma());
  EXPECT_NEAR(Hct::fromInt(palette.argbAt(40)).tone(), 40, 0.5);
}

TEST(DynamicScheme, MonochromeIsGreyExceptForErrors) {
  const DynamicScheme scheme = DynamicScheme::monochrome(Hct::fromInt(0xFF007AFF), false);
  for (int tone = 0; tone <= 100; tone += 10) {
    for (const TonalPalette* p : {&scheme.primaryPalette(), &scheme.secondaryPalette(), &scheme.tertiaryPalette(),
                                  &scheme.neutralPalette(), &scheme.neutralVariantPalette()})
      EXPECT_TRUE(isGrey(p->argbAt(tone))) << tone;
  }
  EXPECT_FALSE(isGrey(scheme.errorPalette().argbAt(40)));
  EXPECT_DOUBLE_EQ(scheme.errorPalette().hue(), 25);
  EXPECT_DOUBLE_EQ(scheme.errorPalette().chroma(), 84);
}

TEST(DynamicScheme, TonalSpotUsesFixedChromas) {
  const Hct source = Hct::fromInt(0xFF6750A4);
  const DynamicScheme scheme = DynamicScheme::tonalSpot(source, true);
  EXPECT_DOUBLE_EQ(scheme.primaryPalette().chroma(), 36);
  EXPECT_DOUBLE_EQ(scheme.secondaryPalette().chroma(), 16);
  EXPECT_DOUBLE_EQ(scheme.tertiaryPalette().chroma(), 24);
  EXPECT_DOUBLE_EQ(scheme.tertiaryPalette().hue(), normalizeDegrees(source.hue() + 60));
  EXPECT_DOUBLE_EQ(scheme.neutralPalette().chroma(), 6);
  EXPECT_DOUBLE_EQ(scheme.neutralVariantPalette().chroma(), 8);
  EXPECT_TRUE(scheme.isDark());
  EXPECT_EQ(scheme.sourceArgb(), 0xFF6750A4u);
}

TEST(DynamicScheme, ContentSecondaryChromaTakesTheLargerReduction) {
  for (double requested : {40.0, 80.0}) {
    const Hct source = Hct::from(260, requested, 50);
    const double c = source.chroma();
    const DynamicScheme scheme = DynamicScheme::content(source, false);
    // Half wins below a chroma of 64, c − 32 above it.
    EXPECT_DOUBLE_EQ(scheme.secondaryPalette().chroma(), c < 64 ? c * 0.5 : c - 32) << requested;
    EXPECT_DOUBLE_EQ(scheme.neutralPalette().chroma(), c / 8);
    EXPECT_DOUBLE_EQ(scheme.neutralVariantPalette().chroma(), c / 8 + 4);
  }
}

struct TertiaryCase {
  Argb source;
  double hue;
  double chroma;
  double tone;
};

void PrintTo(const TertiaryCase& c, std::ostream* os) { *os << std::hex << c.source; }

class AnalogousTertiary : public ::testing::TestWithParam<TertiaryCase> {};

TEST_P(AnalogousTertiary, FindsTheColorASixthRoundInTemperature) {
  const TertiaryCase& c = GetParam();
  const Hct tertiary = analogousTertiary(Hct::fromInt(c.source));
  EXPECT_NEAR(tertiary.hue(), c.hue, 0.006);
  if (c.chroma > 0) {
    EXPECT_NEAR(tertiary.chroma(), c.chroma, 0.006);
  }
  if (c.tone > 0) {
    EXPECT_NEAR(tertiary.tone(), c.tone, 0.006);
  }
  EXPECT_EQ(fixDisliked(tertiary).argb(), tertiary.argb());
  // The content scheme's tertiary palette is measured from that colour.
  const DynamicScheme scheme = DynamicScheme::content(Hct::fromInt(c.source), false);
  EXPECT_DOUBLE_EQ(scheme.tertiaryPalette().hue(), tertiary.hue());
}

INSTANTIATE_TEST_SUITE_P(Sources, AnalogousTertiary,
                         ::testing::Values(TertiaryCase{0xFF4CAF50, 242.07, 56.15, 63.84},
                                           TertiaryCase{0xFF007AFF, 321.90, 0, 0}),
                         [](const auto& info) { return info.index == 0 ? std::string("Green") : std::string("Blue"); });

// The tertiary as first written: every hue of the circle measured through Hct::from.
Argb tertiaryThroughHctFrom(const Hct& source) {
  auto temperature = [](Argb argb) {
    const Vec3 lab = labFromArgb(argb);
    const double hue = normalizeDegrees(std::atan2(lab[2], lab[1]) * 180.0 / std::numbers::pi);
    return -0.5 + 0.02 * std::pow(std::hypot(lab[1], lab[2]), 1.07) *
                      std::cos(normalizeDegrees(hue - 50.0) * std::numbers::pi / 180.0);
  };
  std::vector<Hct> colors;
  std::vector<double> temperatures;
  for (int hh = 0; hh <= 360; ++hh) {
    colors.push_back(Hct::from(hh, source.chroma(), source.tone()));
    temperatures.push_back(temperature(colors.back().argb()));
  }
  const double coldest = std::min(*std::min_element(temperatures.begin(), temperatures.end()), temperature(source.argb()));
  const double range = *std::max_element(temperatures.begin(), temperatures.end()) - coldest;
  auto relative = [&](int i) { return range == 0 ? 0.5 : (temperatures[std::size_t(i)] - coldest) / range; };
  const int start = int(std::round(source.hue()));
  double total = 0;
  for (int i = 0, prev = start; i < 360; ++i) {
    const int k = (start + i) % 360;
    total += std::abs(relative(k) - relative(prev));
    prev = k;
  }
  double sum = 0;
  for (int j = 1, prev = start; j <= 360; ++j) {
    const int k = (start + j) % 360;
    sum += std::abs(relative(k) - relative(prev));
    if (sum >= total / 6.0) return colors[std::size_t(k)].argb();
    prev = k;
  }
  return colors[std::size_t(start % 360)].argb();
}

TEST(AnalogousTertiaryExactness, SolvedInPlaceOrPreparedItIsTheColourOfTheWholeCircle) {
  // Chromatic, dark, light, a hue near 360 and a near grey.
  for (const Argb argb : {0xFF007AFFu, 0xFF4CAF50u, 0xFF1A0F3Cu, 0xFFF7E8D0u, 0xFFFF0040u, 0xFF808081u}) {
    const Hct source = Hct::fromInt(argb);
    const Argb expected = tertiaryThroughHctFrom(source);
    EXPECT_EQ(analogousTertiary(source).argb(), expected) << std::hex << argb;
    prepareAnalogousTertiary(source);
    EXPECT_EQ(analogousTertiary(source).argb(), expected) << std::hex << argb << " prepared";
  }
}

TEST(AnalogousTertiaryExactness, APreparedColourServesOnlyItsOwnSource) {
  const Hct blue = Hct::fromInt(0xFF007AFF);
  const Hct green = Hct::fromInt(0xFF4CAF50);
  const Argb greenTertiary = tertiaryThroughHctFrom(green);
  prepareAnalogousTertiary(blue);
  EXPECT_EQ(analogousTertiary(green).argb(), greenTertiary);
  // Asking for another colour discarded the prepared one; blue is solved again, the same.
  EXPECT_EQ(analogousTertiary(blue).argb(), tertiaryThroughHctFrom(blue));
}

TEST(DynamicScheme, FixDislikedLiftsOnlyDarkChromaticYellowGreens) {
  const Hct disliked = Hct::from(100, 40, 50);
  const Hct fixed = fixDisliked(disliked);
  EXPECT_NEAR(fixed.tone(), 70, 0.2);
  EXPECT_NEAR(fixed.hue(), disliked.hue(), 0.5);
  EXPECT_NEAR(fixed.chroma(), disliked.chroma(), 0.5);

  const Hct dull = Hct::from(100, 10, 50);
  EXPECT_EQ(fixDisliked(dull).argb(), dull.argb());
  const Hct light = Hct::from(100, 40, 80);
  EXPECT_EQ(fixDisliked(light).argb(), light.argb());
  const Hct blue = Hct::from(250, 40, 50);
  EXPECT_EQ(fixDisliked(blue).argb(), blue.argb());
}

TEST(DynamicScheme, EachSchemeHasItsOwnIdentity) {
  const Hct source = Hct::fromInt(0xFF007AFF);
  const DynamicScheme a = DynamicScheme::tonalSpot(source, false);
  const DynamicScheme b = DynamicScheme::tonalSpot(source, false);
  EXPECT_NE(a.id(), b.id());
  const DynamicScheme copy = a;
  EXPECT_EQ(copy.id(), a.id());
}

}  // namespace
}  // namespace brisel
