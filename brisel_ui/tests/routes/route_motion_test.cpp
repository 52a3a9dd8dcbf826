#include "brisel_ui/routes/route_motion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace brisel {
namespace {

TEST(RouteSprings, ControllerDurationsAreTheSettleTimesOfTheirSprings) {
  EXPECT_EQ(settleTime(pushSpring(), 9).count(), 449);
  EXPECT_EQ(settleTime(openSpring(), openSpeed()).count(), 513);
  EXPECT_EQ(settleTime(closeSpring()).count(), 405);
  EXPECT_NEAR(openSpeed(), 5.464, 1e-3);
}

TEST(DragBack, PopDecisionProjectsTheOffsetAheadByTheVelocity) {
  struct Case {
    double offset, velocity, width;
    bool pops;
  };
  const Case cases[] = {
      {240, 0, 600, false},     // 40 % at rest returns
      {120, 1000, 600, true},   // 120 + 350 ≥ 279.9
      {280, 0, 600, true},      // just past 46.65 %
      {279.8, 0, 600, false},   //
      {300, -200, 600, false},  // flung back
  };
  for (const Case& c : cases)
    EXPECT_EQ(dragBackPops(c.offset, c.velocity, c.width), c.pops) << c.offset << " " << c.velocity;
}

TEST(DragBack, ReleaseVelocityIsBoostedFromOneWidthPerSecond) {
  EXPECT_DOUBLE_EQ(releaseVelocity(0.5), 0.5);
  EXPECT_DOUBLE_EQ(releaseVelocity(1), 1);
  EXPECT_DOUBLE_EQ(releaseVelocity(1.25), 3.28125);
  EXPECT_DOUBLE_EQ(releaseVelocity(3), 12.75);
  EXPECT_DOUBLE_EQ(releaseVelocity(-2), -2);
}

TEST(DragBack, PullingAgainstTheClosingDirectionIsARubberBandTowardsHalfTheWidth) {
  EXPECT_DOUBLE_EQ(dragBackTarget(200, 600), 200);
  EXPECT_DOUBLE_EQ(dragBackTarget(900, 600), 600);
  double previous = 0;
  for (double x : {-10.0, -100.0, -1000.0, -1e6}) {
    const double target = dragBackTarget(x, 600);
    EXPECT_LT(target, previous);
    EXPECT_GT(target, -300);
    previous = target;
  }
  // Near rest the band gives 0.55 of the pull.
  EXPECT_NEAR(dragBackTarget(-1, 600), -0.55, 0.01);
  // The follower pulled there: the value stays just below 1 and the overdrag shows the rest.
  const auto pulled = dragValue(dragBackTarget(-100, 600), 600);
  ASSERT_TRUE(pulled);
  EXPECT_DOUBLE_EQ(pulled->value, 0.999999);
  EXPECT_GT(pulled->overdrag, 0);
  const auto closed = dragValue(600, 600);
  EXPECT_DOUBLE_EQ(closed->value, 0.000001);
  EXPECT_DOUBLE_EQ(closed->overdrag, 0);
  EXPECT_FALSE(dragValue(10, 0));
}

TEST(DragBack, AxesOfATwoAxisDragAreMirroredRightToLeft) {
  struct Case {
    QPointF d;
    int sign;
    DragAxis axis;
  };
  const Case cases[] = {
      {{10, 3}, 1, DragAxis::horizontal}, {{2, 10}, 1, DragAxis::vertical},   {{5, 5}, 1, DragAxis::none},
      {{10, -0.1}, 1, DragAxis::none},    {{-10, 3}, 1, DragAxis::none},      {{-10, 3}, -1, DragAxis::horizontal},
      {{10, 3}, -1, DragAxis::none},      {{-2, 10}, -1, DragAxis::vertical},
  };
  for (const Case& c : cases)
    EXPECT_EQ(dismissAxis(c.d, c.sign), c.axis) << c.d.x() << "," << c.d.y() << " sign " << c.sign;
  EXPECT_EQ(dragSlop(true), 2);
  EXPECT_EQ(dragSlop(false), 36);
  EXPECT_EQ(dragSlop(false, 8.0), 16);
}

TEST(CardRoute, RectSlidesFromTheTrailingEdgeAndMirrorsRightToLeft) {
  const QRectF bounds(0, 0, 600, 400);
  EXPECT_EQ(cardRect(bounds, {.primary = 0.25}, 1, false), QRectF(450, 0, 600, 400));
  EXPECT_EQ(cardRect(bounds, {.primary = 0.25}, 1, true), QRectF(-450, 0, 600, 400));
  // Covered and slid aside: 30 % of the width per unit of cover.
  EXPECT_EQ(cardRect(bounds, {.secondary = 0.5, .nextOverdrag = 0.5}, 1, false), QRectF(-180, 0, 600, 400));
  // Snapped to physical pixels.
  EXPECT_DOUBLE_EQ(cardRect(bounds, {.primary = 0.9991}, 2, false).left(), 0.5);
  // Receded: k = min(34.667 / 600, 0.2).
  const QRectF receded = cardRect(bounds, {.secondary = 1, .nextRecedes = true}, 1, false);
  EXPECT_NEAR(receded.width(), 600 * (1 - 34.667 / 600), 1e-9);
  EXPECT_EQ(receded.center(), bounds.center());
  EXPECT_DOUBLE_EQ(recedeFactor(100), 0.2);
  EXPECT_DOUBLE_EQ(coverDim(2, true), 0.15);
  EXPECT_DOUBLE_EQ(coverDim(0.5, false), 0.05);
}

TEST(OpenContainer, ResistanceFollowsSixtyPercentForwardsAndResistsBackAndAcross) {
  const QSizeF size(600, 800);
  EXPECT_EQ(resistedOffset({300, 0}, DragAxis::horizontal, size), QPointF(300, 0));
  // Beyond 60 % of the extent the page resists, never beyond one width more.
  const QPointF far = resistedOffset({5000, 0}, DragAxis::horizontal, size);
  EXPECT_GT(far.x(), 360);
  EXPECT_LT(far.x(), 360 + 600);
  // Vertical: the main component is dy, and the limit is 60 % of the height.
  EXPECT_EQ(resistedOffset({0, 480}, DragAxis::vertical, size), QPointF(0, 480));
  EXPECT_LT(resistedOffset({0, 500}, DragAxis::vertical, size).y(), 500);
  // Backwards and across from the first pixel, always less than a width.
  const QPointF back = resistedOffset({-100000, 50}, DragAxis::horizontal, size);
  EXPECT_GT(back.x(), -600);
  EXPECT_LT(back.y(), 50);
  EXPECT_GT(back.y(), 0);
  EXPECT_EQ(resistedOffset({0, 0}, DragAxis::horizontal, size), QPointF(0, 0));
}

TEST(OpenContainer, DismissalDistanceIsOneHundredFiftyWithATenthOfTheVelocity) {
  EXPECT_TRUE(shouldDismiss({150, 0}, {}, DragAxis::horizontal));
  EXPECT_FALSE(shouldDismiss({149.9, 0}, {}, DragAxis::horizontal));
  EXPECT_TRUE(shouldDismiss({0, 100}, {0, 500}, DragAxis::vertical));
  EXPECT_FALSE(shouldDismiss({400, 100}, {0, 400}, DragAxis::vertical));
  // A backward drag never gets there from the offset alone.
  EXPECT_FALSE(shouldDismiss(resistedOffset({-1e6, 0}, DragAxis::horizontal, {600, 800}), {}, DragAxis::horizontal));
}

TEST(OpenContainer, TrackingFadesTheOpenBarItemsOutAndTheCoveredOnesIn) {
  EXPECT_DOUBLE_EQ(dragProgress({180, 0}, DragAxis::horizontal, {600, 800}), 0.5);
  EXPECT_DOUBLE_EQ(dragProgress({0, 240}, DragAxis::vertical, {600, 800}), 0.5);
  EXPECT_DOUBLE_EQ(openTracking(0), 1);
  EXPECT_DOUBLE_EQ(openTracking(0.6), 0);
  EXPECT_DOUBLE_EQ(coveredTracking(0.4), 0);
  EXPECT_DOUBLE_EQ(coveredTracking(1), 1);
  EXPECT_DOUBLE_EQ(openTracking(std::numeric_limits<double>::quiet_NaN()), 1);
}

TEST(ContainerTransform, FadeThresholds) {
  EXPECT_DOUBLE_EQ(openFade(0, false), 0);
  EXPECT_DOUBLE_EQ(openFade(0.325, false), 0.5);
  EXPECT_DOUBLE_EQ(openFade(0.65, false), 1);
  EXPECT_DOUBLE_EQ(openFade(0.2, true), 1);
  EXPECT_DOUBLE_EQ(closedFade(0.35, false), 1);
  EXPECT_DOUBLE_EQ(closedFade(0.675, false), 0.5);
  EXPECT_DOUBLE_EQ(closedFade(1, false), 0);
  EXPECT_DOUBLE_EQ(closedFade(0.1, true), 0);
}

void expectFrame(const ZoomFrame& a, const ZoomFrame& b) {
  EXPECT_NEAR(a.rect.left(), b.rect.left(), 1e-9);
  EXPECT_NEAR(a.rect.top(), b.rect.top(), 1e-9);
  EXPECT_NEAR(a.rect.width(), b.rect.width(), 1e-9);
  EXPECT_NEAR(a.rect.height(), b.rect.height(), 1e-9);
  EXPECT_NEAR(a.radius, b.radius, 1e-9);
  EXPECT_NEAR(a.shadowBlur, b.shadowBlur, 1e-9);
  EXPECT_NEAR(a.shadowOffsetY, b.shadowOffsetY, 1e-9);
}

TEST(ContainerTransform, FramesRunFromTheCardToTheFullAreaAndReverseWithoutAJump) {
  const FrameEnds ends{QRectF(40, 100, 300, 60), QRectF(0, 0, 600, 800), 12, 0};
  expectFrame(openingFrame(ends, 0), {QRectF(40, 100, 300, 60), 12, 3, -3});
  expectFrame(openingFrame(ends, 1), {QRectF(0, 0, 600, 800), 0, 40, 10});
  // Reversing at 0.5 starts on the opening path and meets the lerp path at 0.
  const ReverseStart start{0.5, lerpFrame(ends, 0.5), openingFrame(ends, 0.5)};
  expectFrame(reversingFrame(ends, 0.5, start), openingFrame(ends, 0.5));
  expectFrame(reversingFrame(ends, 0, start), lerpFrame(ends, 0));
  // A card of no width falls back to the lerp path.
  const FrameEnds flat{QRectF(40, 100, 0, 60), QRectF(0, 0, 600, 800), 12, 0};
  expectFrame(openingFrame(flat, 0.3), lerpFrame(flat, 0.3));
}

TEST(ContainerTransform, DraggedPageShrinksAroundTheFinger) {
  const QSizeF size(600, 800);
  const QPointF anchor(450, 200);
  const QPointF follow(0, 240);
  const ZoomFrame frame = dragFrame(size, follow, DragAxis::vertical, anchor, false);
  const double s = 1 - 0.4 * 0.5;
  EXPECT_NEAR(frame.rect.width(), 600 * s, 1e-9);
  // The point that was under the finger is under it still.
  const QPointF mapped = frame.rect.topLeft() + anchor * s;
  EXPECT_NEAR(mapped.x(), anchor.x() + follow.x(), 1e-9);
  EXPECT_NEAR(mapped.y(), anchor.y() + follow.y(), 1e-9);
  // Right to left the horizontal follow is mirrored.
  const ZoomFrame rtl = dragFrame(size, {60, 0}, DragAxis::horizontal, {300, 400}, true);
  EXPECT_LT(rtl.rect.center().x(), 300);
}

TEST(ContainerTransform, DragDismissChasesTheCardUntilEverythingSettles) {
  const QRectF card(40, 100, 300, 60);
  DragDismiss dismiss(0.999999, 0.8, -0.5, {350, 500}, {200, 900}, [&](double) {
    return DragDismiss::Target{card.width() / 600, card.center()};
  });
  double t = 0;
  while (!dismiss.isDone(t) && t < 5) t += 1.0 / 60;
  EXPECT_LT(t, 5);
  EXPECT_NEAR(dismiss.x(t), 0, 1e-3);
  EXPECT_NEAR(dismiss.scale(), 0.5, 1e-4);
  EXPECT_NEAR(dismiss.center().x(), card.center().x(), 0.05);
  const FrameEnds ends{card, QRectF(0, 0, 600, 800), 12, 0};
  const ZoomFrame end = dismissFrame(ends, 0, dismiss.scale(), dismiss.center());
  EXPECT_NEAR(end.rect.width(), card.width(), 0.1);
  EXPECT_NEAR(end.rect.height(), card.height(), 0.1);
}

}  // namespace
}  // namespace brisel
