#include "brisel_ui/glass/liquid_glass_style.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "brisel_ui/colour/hct.h"
#include "brisel_ui/colour/color_scheme.h"

namespace brisel {
namespace {

TEST(LiquidGlassStyle, StartsFromTheDefaultsOfANewPane) {
  const LiquidGlassStyle s;
  EXPECT_EQ(s.tint, Color());
  const double expected[] = {0, 2.5, 0, 0, 60, 20, 1.5, 1.0, 0.6, 1.3, 0, 0, 0, 0, 0, 0, 0};
  const double actual[] = {s.tone,       s.blur,     s.haze,      s.hazeBlur,     s.refraction, s.bezel,
                           s.saturation, s.brightness, s.highlight, s.edgeWidth,    s.paramA,     s.paramB,
                           s.paramC,     s.paramD,   s.sampleMargin, s.sampleSpread, s.shade};
  for (std::size_t i = 0; i < std::size(expected); ++i) EXPECT_EQ(actual[i], expected[i]) << "number " << i + 1;
  EXPECT_FALSE(s.shadeEnd.has_value());
}

TEST(LiquidGlassStyle, EqualityComparesEveryFieldExactly) {
  const LiquidGlassStyle base;
  EXPECT_EQ(base, LiquidGlassStyle{});
  const std::function<void(LiquidGlassStyle&)> changes[] = {
      [](auto& s) { s.tint = Color(0x01000000); }, [](auto& s) { s.tone = 0.1; },
      [](auto& s) { s.blur = 2.6; },               [](auto& s) { s.haze = 1; },
      [](auto& s) { s.hazeBlur = 1; },             [](auto& s) { s.refraction = 61; },
      [](auto& s) { s.bezel = 21; },               [](auto& s) { s.saturation = 1.4; },
      [](auto& s) { s.brightness = 1.1; },         [](auto& s) { s.highlight = 0.5; },
      [](auto& s) { s.edgeWidth = 1; },            [](auto& s) { s.paramA = 1; },
      [](auto& s) { s.paramB = 1; },               [](auto& s) { s.paramC = 1; },
      [](auto& s) { s.paramD = 1; },               [](auto& s) { s.sampleMargin = 1; },
      [](auto& s) { s.sampleSpread = 1; },         [](auto& s) { s.shade = 1; },
      [](auto& s) { s.shadeEnd = 0; }};
  for (std::size_t i = 0; i < std::size(changes); ++i) {
    LiquidGlassStyle changed = base;
    changes[i](changed);
    EXPECT_NE(changed, base) << "field " << i + 1;
  }
  // Absent and equal to `shade` send the same number but are different styles.
  LiquidGlassStyle explicitEnd = base;
  explicitEnd.shadeEnd = base.shade;
  EXPECT_NE(explicitEnd, base);
  EXPECT_EQ(explicitEnd.shadeEndOrShade(), base.shadeEndOrShade());
  LiquidGlassStyle notANumber = base;
  notANumber.tone = std::numeric_limits<double>::quiet_NaN();
  EXPECT_NE(notANumber, notANumber);
}

TEST(LiquidGlassStyle, HazedReplacesTheBlurAndOnlyAGivenHazeBlur) {
  LiquidGlassStyle s;
  s.tone = 0.4;
  const LiquidGlassStyle hazed = s.hazed(16);
  EXPECT_EQ(hazed.blur, 16);
  EXPECT_EQ(hazed.hazeBlur, 0);
  EXPECT_EQ(hazed.tone, 0.4);
  EXPECT_EQ(s.hazed(16, 30).hazeBlur, 30);
}

TEST(LiquidGlassStyle, PopupStyleFollowsTheScheme) {
  const ColorScheme dark = ColorScheme::fromSeed(Brightness::dark, Color(0xff6750a4));
  const LiquidGlassStyle d = LiquidGlassStyle::popup(dark);
  EXPECT_NEAR(Hct::fromInt(dark.surfaceContainer.argb()).tone(), 15, 0.5);
  EXPECT_NEAR(Hct::fromInt(d.tint.withAlpha(255).argb()).tone(), 22, 0.5);
  EXPECT_EQ(d.tint.alpha(), 161);
  EXPECT_EQ(d.tone, -0.53);
  EXPECT_EQ(d.blur, 12);
  EXPECT_EQ(d.saturation, 1.75);
  EXPECT_EQ(d.brightness, 1.8);
  EXPECT_EQ(d.highlight, 0);
  EXPECT_EQ(d.refraction, 60);
  EXPECT_EQ(d.bezel, 20);

  const ColorScheme light = ColorScheme::fromSeed(Brightness::light, Color(0xff6750a4));
  const LiquidGlassStyle l = LiquidGlassStyle::popup(light);
  EXPECT_EQ(l.tint, light.surfaceBright.withAlpha(140));
  EXPECT_EQ(l.tone, 0);
  EXPECT_EQ(l.saturation, 2.0);
  EXPECT_EQ(l.brightness, 1.1);
  EXPECT_EQ(l.edgeWidth, 1.3);
}

// A style's numbers in field order, without `shadeEnd`.
std::vector<double> numbersOf(const LiquidGlassStyle& s) {
  return {s.tone,      s.blur,      s.haze,   s.hazeBlur, s.refraction,   s.bezel,        s.saturation, s.brightness,
          s.highlight, s.edgeWidth, s.paramA, s.paramB,   s.paramC,       s.paramD,       s.sampleMargin,
          s.sampleSpread, s.shade};
}

TEST(LiquidGlassStyle, PaneAndControlPresetsFollowTheBrightness) {
  const ColorScheme light = ColorScheme::fromSeed(Brightness::light, Color(0xff6750a4));
  const ColorScheme dark = ColorScheme::fromSeed(Brightness::dark, Color(0xff6750a4));
  struct Case {
    LiquidGlassStyle style;
    Color tint;
    std::vector<double> numbers;
  };
  const Case cases[] = {
      {LiquidGlassStyle::pane(light), Color(0x8AFDFDFD),
       {0.4, 2.5, 0, 0, 60, 20, 2.08, 1, 0.28, 1.2, 0.17, 1, 0.38, 0, 0, 0, 0.25, 0.75}},
      {LiquidGlassStyle::pane(dark), detail::darkGlassTint(dark).withAlpha(158),
       {-0.4, 2.5, 0, 0, 60, 20, 2.84, 1, 0.28, 1.2, 0.17, 1, 0.38, 0, 0, 0, 0, 0.75}},
      {LiquidGlassStyle::control(light, light.primary), light.primary.withAlpha(209),
       {0, 2.5, 0, 0, 60, 20, 1.2, 1, 0.2, 1.2, 0.17, 1, 0.38, 0, 0, 0, 0.34, 0.5}},
      {LiquidGlassStyle::control(dark, dark.primary), dark.primary.withAlpha(209),
       {0, 2.5, 0, 0, 60, 20, 1.2, 1, 0.14, 1.2, 0.17, 1, 0.38, 0, 0, 0, 0, 0.73}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.style.tint, c.tint);
    std::vector<double> n = numbersOf(c.style);
    n.push_back(*c.style.shadeEnd);
    EXPECT_EQ(n, c.numbers);
  }
}

TEST(LiquidGlassStyle, DockLensBrightensOnlyInTheDark) {
  const auto lens = [](Brightness b) { return LiquidGlassStyle::dockLens(ColorScheme::fromSeed(b, Color(0xff6750a4))); };
  const LiquidGlassStyle d = lens(Brightness::dark);
  EXPECT_EQ(numbersOf(d), (std::vector<double>{0, 0, 0, 0, 14, 11.2, 1, 1.33, 0, 1.3, 0, 0, 0, 0, 3.6, 2.5, 0}));
  EXPECT_EQ(d.tint, Color());
  EXPECT_EQ(lens(Brightness::light).brightness, 1.0);
}

TEST(LiquidGlassStyle, LerpMixesEveryFieldAndAlwaysHasAShadeEnd) {
  LiquidGlassStyle a;
  a.tint = Color(0xFF000000);
  a.shade = 0.2;
  LiquidGlassStyle b = a;
  b.tint = Color(0xFFFFFFFF);
  b.blur = 12.5;
  b.saturation = 2.5;
  b.shadeEnd = 1.0;
  EXPECT_EQ(LiquidGlassStyle::lerp(a, b, 0), [&] {
    LiquidGlassStyle s = a;
    s.shadeEnd = 0.2;  // its shade stands in
    return s;
  }());
  EXPECT_EQ(LiquidGlassStyle::lerp(a, b, 1), b);
  const LiquidGlassStyle half = LiquidGlassStyle::lerp(a, b, 0.5);
  EXPECT_DOUBLE_EQ(half.blur, 7.5);
  EXPECT_DOUBLE_EQ(half.saturation, 2);
  EXPECT_DOUBLE_EQ(*half.shadeEnd, 0.6);
  EXPECT_EQ(half.tint, Color::lerp(a.tint, b.tint, 0.5));
}

TEST(ShiftTone, ClampsTheToneAndDropsAlpha) {
  const Color near = Color(Hct::from(200, 10, 97).argb()).withAlpha(40);
  EXPECT_NEAR(Hct::fromInt(shiftTone(near, 7).argb()).tone(), 100, 0.5);
  EXPECT_NEAR(Hct::fromInt(shiftTone(near, -120).argb()).tone(), 0, 0.5);
  EXPECT_EQ(shiftTone(near, 7).alpha(), 255);
}

TEST(DarkGlassTint, ItsCacheEmptiesItselfPastEightEntries) {
  ColorScheme scheme = ColorScheme::fromSeed(Brightness::dark, Color(0xff6750a4));
  // Fill the cache to nine entries, whatever earlier tests left in it.
  for (int i = 0; detail::darkGlassTintCacheSize() < 9; ++i) {
    scheme.surfaceContainer = Color(0xff101010u + Argb(i));
    detail::darkGlassTint(scheme);
  }
  // The last key is present, and still the cache starts again.
  const Color again = detail::darkGlassTint(scheme);
  EXPECT_EQ(detail::darkGlassTintCacheSize(), 1u);
  EXPECT_EQ(again, shiftTone(scheme.surfaceContainer, 7));
}

TEST(LiquidGlassRim, ScaledClampsItsFactor) {
  const LiquidGlassRim rim{0.2, 0.4, 0.6, 0.8};
  EXPECT_EQ(rim.scaled(1.7), rim.scaled(1.0));
  EXPECT_EQ(rim.scaled(1.0), rim);
  EXPECT_EQ(rim.scaled(-1), (LiquidGlassRim{0, 0, 0, 0}));
  EXPECT_EQ(rim.scaled(0.5), (LiquidGlassRim{0.1, 0.2, 0.3, 0.4}));
}

TEST(LiquidGlassGlow, ComparesCentreAndNumbers) {
  const LiquidGlassGlow glow;
  EXPECT_EQ(glow, (LiquidGlassGlow{QPointF(0, 0), 1.0, 0, 0}));
  EXPECT_NE(glow, (LiquidGlassGlow{QPointF(1, 0), 1.0, 0, 0}));
  EXPECT_NE(glow, (LiquidGlassGlow{QPointF(0, 0), 1.0, 0, 0.1}));
}

}  // namespace
}  // namespace brisel
