#include "brisel_ui/lists/scroll.h"

#include <gtest/gtest.h>

#include "brisel_ui/colour/color_scheme.h"
#include "brisel_ui/lists/item_position.h"

namespace brisel {
namespace {

TEST(ScrollMeasures, ScrubSpeedHalvesPer48SidewaysPixelsOnTouchOnly) {
  struct Case {
    TargetPlatform platform;
    double distance;
    double factor;
  };
  for (const Case& c : std::vector<Case>{{TargetPlatform::iOS, 0, 1},
                                         {TargetPlatform::iOS, 47.9, 1},
                                         {TargetPlatform::android, 48, 0.5},
                                         {TargetPlatform::android, 100, 0.25},
                                         {TargetPlatform::fuchsia, 1000, 0.125},
                                         {TargetPlatform::macOS, 100, 1},
                                         {TargetPlatform::linux, 500, 1}})
    EXPECT_EQ(scrubFactor(c.platform, c.distance), c.factor) << c.distance;
  EXPECT_EQ(scrubHintOffset(TargetPlatform::macOS), 20);
  EXPECT_EQ(scrubHintOffset(TargetPlatform::iOS), 40);
}

TEST(ScrollMeasures, TheThumbFollowsTheVisibleShareAndTheOffset) {
  // 1000 pixels of content in a 500 viewport on a 500 track: half the track, moving over the other half.
  ScrollbarMetrics m{0, 0, 500, 500, false};
  EXPECT_EQ(thumbGeometry(m, 0, 0, 500).length, 250);
  EXPECT_EQ(thumbGeometry(m, 0, 0, 500).centre, 125);
  m.pixels = 500;
  EXPECT_EQ(thumbGeometry(m, 0, 0, 500).centre, 375);
  m.reversed = true;
  EXPECT_EQ(thumbGeometry(m, 0, 0, 500).centre, 125);
  // A long list keeps the minimum length; overscroll shortens the visible share.
  ScrollbarMetrics longList{0, 0, 3'200'000, 500, false};
  EXPECT_EQ(thumbGeometry(longList, 0, 0, 500).length, kMinThumbLength);
  EXPECT_EQ(thumbGeometry({-400, 0, 500, 500, false}, 0, 0, 500).length, 50);
  EXPECT_EQ(thumbGeometry({-480, 0, 500, 500, false}, 0, 0, 500).length, kMinThumbLength);
  // Insets: a floating bar of 68 under a top padding of 28 moves the track 40 lower.
  const double top = floatingBarInset(68, 28);
  EXPECT_EQ(top, 40);
  const ThumbGeometry below = thumbGeometry({0, 0, 500, 500, false}, top, 0, 540);
  EXPECT_NEAR(below.centre - below.length / 2, 40, 1e-9);
  EXPECT_EQ(floatingBarInset(20, 28), 0);
  // Dragging the thumb to where it is gives back the same offset.
  ScrollbarMetrics mid{123, 0, 500, 500, false};
  EXPECT_NEAR(pixelsForThumbCentre(mid, 0, 0, 500, thumbGeometry(mid, 0, 0, 500).centre), 123, 1e-9);
}

TEST(ScrollMeasures, ThumbLooksAtRestAndEmphasised) {
  const ColorScheme light = ColorScheme::fromSeed(Brightness::light, Color(0xFF3F51B5));
  const ColorScheme dark = ColorScheme::fromSeed(Brightness::dark, Color(0xFF3F51B5));
  EXPECT_EQ(thumbThickness(0), 6);
  EXPECT_EQ(thumbThickness(1), 10);
  EXPECT_EQ(thumbColor(light, 0, 1), light.onSurface.withAlpha(64));
  EXPECT_EQ(thumbColor(light, 1, 1), light.onSurface.withAlpha(128));
  EXPECT_EQ(thumbColor(dark, 0, 1), dark.onSurface.withAlpha(89));
  EXPECT_EQ(thumbColor(dark, 1, 1), dark.onSurface.withAlpha(166));
  EXPECT_EQ(thumbColor(light, 1, 0).alpha(), 0);
}

TEST(ScrollMeasures, ThePillStaysInsideItsArea) {
  for (double thumb : {-50.0, 0.0, 200.0, 480.0, 900.0}) {
    const double centre = scrubPillCentre(thumb, 30, 500, 40);
    EXPECT_GE(centre - 15, 0) << thumb;
    EXPECT_LE(centre + 15, 500 - 40 - 8) << thumb;
  }
}

TEST(ScrollMeasures, BehavioursPlaceTheBarOnVerticalViewsOnly) {
  using K = ScrollBehaviorKind;
  EXPECT_TRUE(scrollBehaviorShowsBar(K::base, TargetPlatform::macOS, false));
  EXPECT_FALSE(scrollBehaviorShowsBar(K::base, TargetPlatform::iOS, false));
  EXPECT_TRUE(scrollBehaviorShowsBar(K::showBar, TargetPlatform::android, false));
  EXPECT_FALSE(scrollBehaviorShowsBar(K::hiddenBar, TargetPlatform::linux, false));
  for (K kind : {K::base, K::showBar, K::hiddenBar})
    EXPECT_FALSE(scrollBehaviorShowsBar(kind, TargetPlatform::macOS, true));
}

TEST(ItemPositions, OneRuleForEveryGroup) {
  EXPECT_EQ(itemPositionOf(0, 1), ItemPosition::startAndEnd);
  EXPECT_EQ(itemPositionOf(0, 3), ItemPosition::start);
  EXPECT_EQ(itemPositionOf(1, 3), ItemPosition::middle);
  EXPECT_EQ(itemPositionOf(2, 3), ItemPosition::end);
}

}  // namespace
}  // namespace brisel
