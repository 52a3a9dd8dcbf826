#include "brisel_ui/routes/page_fades.h"

#include <gtest/gtest.h>

namespace brisel {
namespace {

TEST(PageFades, FadeThroughHidesTheNewViewForThirtyPercentAndDropsTheOldOneWithin) {
  EXPECT_DOUBLE_EQ(fadeThroughLook(0.29, 0).opacity, 0);
  EXPECT_DOUBLE_EQ(fadeThroughLook(0.29, 0).scale, 0.92);
  EXPECT_GT(fadeThroughLook(0.31, 0).opacity, 0);
  EXPECT_DOUBLE_EQ(fadeThroughLook(1, 0).opacity, 1);
  EXPECT_DOUBLE_EQ(fadeThroughLook(1, 0).scale, 1);
  // Going out: gone at 30 %, without shrinking.
  EXPECT_DOUBLE_EQ(fadeThroughLook(1, 0.3).opacity, 0);
  EXPECT_GT(fadeThroughLook(1, 0.1).opacity, 0.5);
  EXPECT_DOUBLE_EQ(fadeThroughLook(1, 0.1).scale, 1);
}

TEST(PageFades, FadeAndFadeScaleBoxesRunTheirCurves) {
  EXPECT_DOUBLE_EQ(fadeBoxLook(0, 0).opacity, 0);
  EXPECT_DOUBLE_EQ(fadeBoxLook(1, 0).opacity, 1);
  EXPECT_GT(fadeBoxLook(0.5, 0).opacity, 0.5) << "ease-out is ahead halfway";
  EXPECT_LT(fadeBoxLook(1, 0.5).opacity, 0.5) << "going out along ease-in";
  EXPECT_DOUBLE_EQ(fadeScaleLook(0, 0).scale, 0.4);
  EXPECT_DOUBLE_EQ(fadeScaleLook(1, 0).scale, 1);
  EXPECT_DOUBLE_EQ(fadeScaleLook(0.1, 0).opacity, 0) << "ease-in-back dips below zero first";
}

TEST(PageFades, FadeSlideEntranceIsOpaqueAfterAQuarter) {
  EXPECT_DOUBLE_EQ(fadeSlideEnter(0).opacity, 0);
  EXPECT_DOUBLE_EQ(fadeSlideEnter(0).offset, 12);
  EXPECT_DOUBLE_EQ(fadeSlideEnter(0.125).opacity, 0.5);
  EXPECT_DOUBLE_EQ(fadeSlideEnter(0.25).opacity, 1);
  EXPECT_DOUBLE_EQ(fadeSlideEnter(1).offset, 0);
}

}  // namespace
}  // namespace brisel
