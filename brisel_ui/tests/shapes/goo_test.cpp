#include "brisel_ui/shapes/goo.h"

#include <gtest/gtest.h>

#include <cmath>

#include "brisel_ui/shapes/rounded_superellipse.h"

namespace brisel {
namespace {

TEST(GooDistances, RoundedBoxesPillsAndTheSmoothMinimum) {
  const QRectF box(0, 0, 10, 10);
  EXPECT_DOUBLE_EQ(roundedBoxDistance(box, {15, 5}, 0), 5);
  EXPECT_DOUBLE_EQ(roundedBoxDistance(box, {5, 5}, 0), -5);
  // The corner of a radius-5 box (limited from 50) is a quarter circle.
  EXPECT_NEAR(roundedBoxDistance(box, {10, 10}, 50), std::sqrt(50.0) - 5, 1e-12);
  EXPECT_DOUBLE_EQ(pillDistance(QRectF(0, 0, 40, 20), {50, 10}), 10);
  // Far apart the smooth minimum is the minimum; equal values dip by k / 4.
  EXPECT_DOUBLE_EQ(smoothMin(3, 20, 8), 3);
  EXPECT_DOUBLE_EQ(smoothMin(0, 0, 8), -2);
  EXPECT_DOUBLE_EQ(lineDistance({0, 0}, {10, 0}, {5, 3}), 3);
  EXPECT_DOUBLE_EQ(lineDistance({1, 1}, {1, 1}, {4, 5}), 5);
}

TEST(GooRows, EntriesGoIntoRowsTopToBottomThenLeftToRight) {
  const std::vector<GooEntry> ordered = orderGooRows({
      {0, QRectF(100, 0, 40, 24)},
      {0, QRectF(0, 50, 40, 24)},
      {0, QRectF(0, 2, 40, 24)},  // the same row as the first: centres 2 apart
      {0, QRectF(50, 50, 0, 24)},  // empty: dropped
  });
  ASSERT_EQ(ordered.size(), 3u);
  EXPECT_EQ(ordered[0].rect.x(), 0);
  EXPECT_EQ(ordered[0].rect.y(), 2);
  EXPECT_EQ(ordered[1].rect.x(), 100);
  EXPECT_EQ(ordered[2].rect.y(), 50);
}

TEST(GooRows, ReachesGrowWithTheLiftOfEitherNeighbour) {
  struct Case {
    double liftA, liftB, dy, reach;
  };
  const Case cases[] = {
      {0, 0, 0, 8},     {1, 0, 0, 16},  {0, 1, 0, 16}, {0.5, 0.25, 0, 12},
      {0, 0, 11.9, 8},  // centres less than half the smaller height apart: one row
      {0, 0, 12, 0},    // half the height apart: another row, no bridge
      {1, 1, 30, 0},
  };
  for (const Case& c : cases) {
    const std::vector<GooEntry> pair{{c.liftA, QRectF(0, 0, 40, 24)}, {c.liftB, QRectF(50, c.dy, 40, 24)}};
    const std::vector<double> reaches = gooReaches(pair);
    ASSERT_EQ(reaches.size(), 1u);
    EXPECT_DOUBLE_EQ(reaches[0], c.reach) << c.liftA << " " << c.liftB << " " << c.dy;
  }
}

TEST(GooRows, TheGlowSitsOnTheMostLiftedPane) {
  const std::vector<GooEntry> entries{{0.2, QRectF(0, 0, 40, 24)}, {0.6, QRectF(50, 0, 40, 30)}, {0.6, QRectF(100, 0, 40, 24)}};
  const auto glow = gooGlowOf(entries, QPointF(10, 0));
  ASSERT_TRUE(glow);
  EXPECT_EQ(glow->center, QPointF(60, 15));
  EXPECT_DOUBLE_EQ(glow->radius, 30 / 1.4142135623730951);
  EXPECT_DOUBLE_EQ(glow->intensity, 0.6 * 0.16);
  const std::vector<GooEntry> resting{{0, QRectF(0, 0, 40, 24)}, {0, QRectF(50, 0, 40, 24)}};
  EXPECT_EQ(gooGlowOf(resting, {})->center, QPointF(20, 12));
  EXPECT_FALSE(gooGlowOf({}, {}));
}

TEST(GooBridge, OnlyBetweenNeighboursCloserThanTheirReach) {
  struct Case {
    double gap, reach;
    bool bridged;
    // The smooth minimum dips by at most reach / 4: only a gap under half the reach closes;
    // wider ones get fillets at both caps.
    bool closed;
  };
  const Case cases[] = {
      {2, 8, true, true},    {6, 8, true, false},   {6, 16, true, true}, {12, 16, true, false},
      {8, 8, false, false},  {16, 16, false, false}, {2, 0, false, false},
      // Overlapping cap centres: no bridge (the outlines overlap and fill as one).
      {-30, 16, false, false},
  };
  for (const Case& c : cases) {
    const QRectF a(0, 0, 40, 24);
    const QRectF b(40 + c.gap, 0, 40, 24);
    const auto bridge = gooBridge(a, b, c.reach);
    EXPECT_EQ(bridge.has_value(), c.bridged) << c.gap << " " << c.reach;
    if (!bridge) continue;
    EXPECT_EQ(bridge->contains(QPointF(40 + c.gap / 2, 12)), c.closed) << c.gap << " " << c.reach;
    // Between the cap centres, and never out to the pills' top edge.
    EXPECT_GE(bridge->boundingRect().left(), 28 - 1e-9);
    EXPECT_LE(bridge->boundingRect().right(), 40 + c.gap + 12 + 1e-9);
    EXPECT_FALSE(bridge->contains(QPointF(40 + c.gap / 2, 0.5)));
  }
}

TEST(GooBridge, TheRowPathJoinsWhatItBridgesAndWhatOverlaps) {
  const QRectF a(0, 0, 40, 24);
  const QRectF b(43, 0, 40, 24);
  EXPECT_FALSE(gooRowPath({a, b}, {0}).contains(QPointF(41.5, 12)));
  EXPECT_TRUE(gooRowPath({a, b}, {8}).contains(QPointF(41.5, 12)));
  const QRectF overlapping(30, 0, 40, 24);
  const QPainterPath merged = gooRowPath({a, overlapping}, {8});
  EXPECT_TRUE(merged.contains(QPointF(35, 12)));
  EXPECT_TRUE(merged.contains(QPointF(60, 12)));
}

TEST(GooMerge, SwallowedShapesAndTheNeckBetweenTheRest) {
  const QRectF card(0, 0, 100, 60);
  // A pill deep inside the card: the card alone.
  const QRectF inner(30, 20, 40, 20);
  EXPECT_GE(gooSwallowDepth(card, inner, 16, 8), 0);
  EXPECT_EQ(gooMerge(card, inner, false, 16, 8), roundedSuperellipsePath(card, 16));
  // A small card deep inside a large pill: the pill alone.
  const QRectF pill(-50, -50, 300, 160);
  EXPECT_EQ(gooMerge(QRectF(60, 0, 40, 30), pill, true, 8, 4), roundedSuperellipsePath(pill, 80));
  // Side by side with a gap of 10: no blend keeps them apart, a blend of 28 fills the gap.
  const QRectF beside(110, 20, 40, 20);
  const QPainterPath apart = gooMerge(card, beside, false, 16, 0);
  EXPECT_FALSE(apart.contains(QPointF(105, 30)));
  EXPECT_TRUE(apart.contains(QPointF(130, 30)));
  EXPECT_TRUE(apart.contains(QPointF(50, 30)));
  for (bool coarse : {false, true}) {
    const QPainterPath melted = gooMerge(card, beside, coarse, 16, 28);
    EXPECT_TRUE(melted.contains(QPointF(105, 30))) << coarse;
    EXPECT_TRUE(melted.contains(QPointF(50, 30))) << coarse;
    EXPECT_FALSE(melted.contains(QPointF(105, 5))) << coarse;
  }
  EXPECT_FALSE(gooFans(card, QRectF(300, 300, 40, 20), 64, 16, 8, 0.15));
  EXPECT_FALSE(gooFans(card, beside, 64, 16, 0, 0.15));
}

TEST(SimplifyPolyline, KeepsOnlyWhatBendsMoreThanTheTolerance) {
  EXPECT_EQ(simplifyPolyline({{0, 0}, {1, 0}}, 0.1).size(), 2u);
  const std::vector<QPointF> straight{{0, 0}, {1, 0}, {2, 0}, {3, 0}};
  EXPECT_EQ(simplifyPolyline(straight, 0.1), (std::vector<QPointF>{{0, 0}, {3, 0}}));
  const std::vector<QPointF> bent{{0, 0}, {1, 0.55}, {2, 1}, {3, 0.52}, {4, 0}};
  EXPECT_EQ(simplifyPolyline(bent, 0.1), (std::vector<QPointF>{{0, 0}, {2, 1}, {4, 0}}));
  // Equal distances: the lower index wins.
  const std::vector<QPointF> tie{{0, 0}, {1, 1}, {2, 1}, {3, 0}};
  EXPECT_EQ(simplifyPolyline(tie, 0.5).at(1), QPointF(1, 1));
}

}  // namespace
}  // namespace brisel
