#include "brisel_ui/colour/hct.h"

#include <gtest/gtest.h>

#include <QString>
#include <cmath>
#include <ostream>
#include <numbers>

#include "brisel_ui/colour/color_utils.h"
#include "brisel_ui/colour/viewing_conditions.h"

namespace brisel {
namespace {

struct MeasuredColor {
  Argb argb;
  double hue;
  double chroma;
  double tone;
  double tolerance;
};

void PrintTo(const MeasuredColor& c, std::ostream* os) { *os << std::hex << c.argb; }

class HctMeasure : public ::testing::TestWithParam<MeasuredColor> {};

TEST_P(HctMeasure, MeasuresHueChromaAndTone) {
  const MeasuredColor& c = GetParam();
  const Hct hct = Hct::fromInt(c.argb);
  EXPECT_NEAR(hct.hue(), c.hue, c.tolerance);
  EXPECT_NEAR(hct.chroma(), c.chroma, c.tolerance);
  EXPECT_NEAR(hct.tone(), c.tone, c.tolerance);
  EXPECT_EQ(hct.argb(), c.argb);
}

INSTANTIATE_TEST_SUITE_P(Colors, HctMeasure,
                         ::testing::Values(MeasuredColor{0xFF0000FF, 282.788, 87.231, 32.303, 6e-4},
                                           // White is not achromatic under these viewing conditions.
                                           MeasuredColor{0xFFFFFFFF, 209.49, 2.869, 100.0, 6e-3},
                                           MeasuredColor{0xFF000000, 0.0, 0.0, 0.0, 1e-9},
                                           MeasuredColor{0xFF4CAF50, 145.914, 61.242, 63.979, 6e-4},
                                           MeasuredColor{0xFFFF9800, 64.259, 62.307, 72.039, 6e-4}),
                         [](const auto& info) { return "argb_" + QString::number(info.param.argb, 16).toStdString(); });

TEST(Hct, KeepsAlphaButMeasuresWithoutIt) {
  const Hct translucent = Hct::fromInt(0x400000FF);
  const Hct opaque = Hct::fromInt(0xFF0000FF);
  EXPECT_EQ(translucent.argb(), 0x400000FFu);
  EXPECT_DOUBLE_EQ(translucent.hue(), opaque.hue());
  EXPECT_DOUBLE_EQ(translucent.chroma(), opaque.chroma());
  EXPECT_DOUBLE_EQ(translucent.tone(), opaque.tone());
}

TEST(Hct, ViewingConditionsHaveTheFixedValues) {
  const ViewingConditions& vc = ViewingConditions::sRgb();
  EXPECT_NEAR(yFromTone(50), 18.418651851244416, 1e-12);
  EXPECT_NEAR(vc.n, 0.18418651851244416, 1e-14);
  EXPECT_NEAR(vc.aw, 29.980997194447337, 1e-12);
  EXPECT_NEAR(vc.nbb, 1.0169191804458755, 1e-14);
  EXPECT_DOUBLE_EQ(vc.nbb, vc.ncb);
  EXPECT_DOUBLE_EQ(vc.c, 0.69);
  EXPECT_DOUBLE_EQ(vc.nc, 1.0);
  EXPECT_NEAR(vc.rgbD[0], 1.02117770275752, 1e-14);
  EXPECT_NEAR(vc.rgbD[1], 0.9863077294280124, 1e-14);
  EXPECT_NEAR(vc.rgbD[2], 0.9339605082802299, 1e-14);
  EXPECT_NEAR(vc.fl, 0.3884814537800353, 1e-14);
  EXPECT_NEAR(vc.z, 1.909169568483652, 1e-14);
}

// Every colour on a grid through the cube comes back unchanged from its own measurement:
// the solver and the forward model agree.
TEST(Hct, SolverReturnsEveryMeasuredColorUnchanged) {
  int mismatches = 0;
  for (int r = 0; r < 256; r += 15)
    for (int g = 0; g < 256; g += 15)
      for (int b = 0; b < 256; b += 15) {
        const Argb argb = argbFromRgb(r, g, b);
        const Hct hct = Hct::fromInt(argb);
        if (solveHctToArgb(hct.hue(), hct.chroma(), hct.tone()) != argb) ++mismatches;
      }
  EXPECT_EQ(mismatches, 0);
}

TEST(Hct, SolverFindsExactColorsAndFallsBackToTheGamutEdge) {
  // Displayable: the request comes back up to 8-bit rounding.
  const Hct exact = Hct::from(25, 84, 40);
  EXPECT_NEAR(exact.hue(), 25, 0.5);
  EXPECT_NEAR(exact.chroma(), 84, 0.5);
  EXPECT_NEAR(exact.tone(), 40, 0.1);
  // Too chromatic for tone 80: the most chromatic colour of that hue and tone.
  const Hct edge = Hct::from(25, 84, 80);
  EXPECT_NEAR(edge.chroma(), 29.38, 0.01);
  EXPECT_NEAR(edge.hue(), 25, 0.5);
  EXPECT_NEAR(edge.tone(), 80, 0.2);
}

TEST(Hct, SolverGivesGreysForNoChromaAndTheExtremeTones) {
  for (double hue : {0.0, 123.0, 300.0}) {
    EXPECT_EQ(solveHctToArgb(hue, 0.00005, 50), greyFromTone(50)) << hue;
    EXPECT_EQ(solveHctToArgb(hue, 80, 100), 0xFFFFFFFFu) << hue;
    EXPECT_EQ(solveHctToArgb(hue, 80, 0), 0xFF000000u) << hue;
  }
  const Argb grey = greyFromTone(50);
  EXPECT_TRUE(redOf(grey) == greenOf(grey) && greenOf(grey) == blueOf(grey));
}

TEST(Hct, SolverWrapsHues) {
  EXPECT_EQ(solveHctToArgb(-30, 40, 50), solveHctToArgb(330, 40, 50));
  EXPECT_EQ(solveHctToArgb(725, 40, 50), solveHctToArgb(5, 40, 50));
}

TEST(ColorUtils, ComponentTransferRoundTripsAndRoundsHalfUp) {
  for (int e = 0; e < 256; ++e) EXPECT_EQ(delinearize(linearize(e)), e) << e;
  EXPECT_EQ(delinearize(-5), 0);
  EXPECT_EQ(delinearize(150), 255);

  const auto& boundaries = componentBoundaries();
  EXPECT_NEAR(boundaries[0], 0.015176349177441876, 1e-17);
  EXPECT_NEAR(boundaries[1], 0.045529047532325624, 1e-17);
  EXPECT_NEAR(boundaries[254], 99.55452497210776, 1e-12);
  // Exactly half-way between 0 and 1 in encoded units rounds up.
  ASSERT_EQ(delinearizeUnrounded(boundaries[0]), 0.5);
  EXPECT_EQ(delinearize(boundaries[0]), 1);
}

TEST(ColorUtils, ToneAndLuminanceAreInverse) {
  for (double tone : {0.0, 5.0, 8.0, 18.0, 50.0, 73.5, 100.0}) EXPECT_NEAR(toneFromY(yFromTone(tone)), tone, 1e-9);
  EXPECT_NEAR(toneFromArgb(0xFFFFFFFF), 100.0, 1e-9);
  const Vec3 white = labFromArgb(0xFFFFFFFF);
  EXPECT_NEAR(white[0], 100.0, 1e-9);
  EXPECT_NEAR(white[1], 0.0, 0.01);
  EXPECT_NEAR(white[2], 0.0, 0.01);
}

TEST(ColorUtils, NormalizesAngles) {
  EXPECT_DOUBLE_EQ(normalizeDegrees(-30), 330);
  EXPECT_DOUBLE_EQ(normalizeDegrees(725), 5);
  EXPECT_DOUBLE_EQ(normalizeDegrees(360), 0);
  EXPECT_NEAR(normalizeRadians(-std::numbers::pi / 2), 3 * std::numbers::pi / 2, 1e-12);
  EXPECT_NEAR(normalizeRadians(5 * std::numbers::pi), std::numbers::pi, 1e-12);
}

}  // namespace
}  // namespace brisel
