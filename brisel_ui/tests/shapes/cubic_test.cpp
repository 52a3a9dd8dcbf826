#include "brisel_ui/shapes/cubic.h"

#include <gtest/gtest.h>

#include <QPainterPath>
#include <cmath>

#include "brisel_ui/shapes/shape_utils.h"

namespace brisel {
namespace {

void expectNear(Point a, Point b, double tolerance = 1e-12) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
}

TEST(Cubic, LineHasControlsAtOneAndTwoThirds) {
  const Cubic line = Cubic::line(0, 0, 3, 6);
  const auto& c = line.coordinates();
  EXPECT_DOUBLE_EQ(c[2], 3 * 0.3333333333333333);
  EXPECT_DOUBLE_EQ(c[3], 6 * 0.3333333333333333);
  EXPECT_DOUBLE_EQ(c[4], 3 * 0.6666666666666666);
  EXPECT_DOUBLE_EQ(c[5], 6 * 0.6666666666666666);
  expectNear(line.pointAt(0.5), {1.5, 3});
}

TEST(Cubic, DegeneracyLooksOnlyAtTheEnds) {
  const Cubic loop(Point{1, 1}, Point{50, -20}, Point{-30, 40}, Point{1 + 9e-6, 1 - 9e-6});
  EXPECT_TRUE(loop.isDegenerate());
  const auto b = loop.bounds();
  EXPECT_EQ(b, (std::array<double, 4>{1, 1, 1, 1}));
  const Cubic open(Point{1, 1}, Point{1, 1}, Point{1, 1}, Point{1 + 2e-5, 1});
  EXPECT_FALSE(open.isDegenerate());
  const Cubic bulge(Point{0, 0}, Point{-1, 5}, Point{4, -2}, Point{3, 1});
  EXPECT_EQ(bulge.bounds(), (std::array<double, 4>{-1, -2, 4, 5}));
}

TEST(Cubic, ArcOfAQuarterCircle) {
  const Cubic arc = Cubic::arc(0, 0, 1, 0, 0, 1);
  const double k = 4.0 / 3.0 * (std::sqrt(2.0) - 1.0);
  EXPECT_NEAR(k, 0.5522847498, 1e-10);
  expectNear(arc.control1(), {1, k});
  expectNear(arc.control2(), {k, 1});
  EXPECT_NEAR(arc.pointAt(0.5).length(), 1.0, 3e-4);

  // Always the shorter way: swapping the ends traces the same curve backwards.
  const Cubic back = Cubic::arc(0, 0, 0, 1, 1, 0);
  for (std::size_t i = 0; i < 8; ++i) EXPECT_NEAR(back.reversed().coordinates()[i], arc.coordinates()[i], 1e-12);
}

TEST(Cubic, ArcBetweenAlmostEqualAnglesIsAStraightSegment) {
  const double a = 0.01;  // cosine above 0.999
  const Cubic arc = Cubic::arc(0, 0, 1, 0, std::cos(a), std::sin(a));
  EXPECT_EQ(arc, Cubic::line(1, 0, std::cos(a), std::sin(a)));
}

TEST(Cubic, SplitTracesTheSameCurve) {
  const Cubic c(Point{0, 0}, Point{1, 3}, Point{4, -2}, Point{5, 1});
  const auto [a, b] = c.splitAt(0.3);
  expectNear(a.end(), c.pointAt(0.3));
  expectNear(b.start(), c.pointAt(0.3));
  for (double t : {0.0, 0.25, 0.5, 1.0}) {
    expectNear(a.pointAt(t), c.pointAt(0.3 * t));
    expectNear(b.pointAt(t), c.pointAt(0.3 + 0.7 * t));
  }

  const auto [head0, whole0] = c.splitAt(0);
  EXPECT_TRUE(head0.isDegenerate());
  EXPECT_EQ(whole0, c);
  const auto [whole1, tail1] = c.splitAt(1);
  EXPECT_TRUE(tail1.isDegenerate());
  EXPECT_EQ(whole1, c);
}

TEST(Cubic, MappedPassesEveryPointThroughTheTransform) {
  const Cubic c(Point{1, 2}, Point{3, 4}, Point{5, 6}, Point{7, 8});
  const Cubic m = c.mapped([](double x, double y) { return Point{y, -x}; });
  EXPECT_EQ(m, Cubic(Point{2, -1}, Point{4, -3}, Point{6, -5}, Point{8, -7}));
  EXPECT_EQ(c.reversed(), Cubic(Point{7, 8}, Point{5, 6}, Point{3, 4}, Point{1, 2}));
}

TEST(ShapeUtils, WrappedProgress) {
  EXPECT_DOUBLE_EQ(wrapUnit(-0.25), 0.75);
  EXPECT_DOUBLE_EQ(wrapUnit(1), 0);
  EXPECT_DOUBLE_EQ(wrapUnit(2.5), 0.5);
  EXPECT_DOUBLE_EQ(wrapUnit(-1e-20), 0);
  EXPECT_NEAR(progressDistance(0.95, 0.05), 0.1, 1e-12);
  EXPECT_NEAR(progressDistance(0.2, 0.5), 0.3, 1e-12);
  EXPECT_NEAR(progressDistance(0.1, 0.9), 0.2, 1e-12);
  EXPECT_DOUBLE_EQ(progressDistance(0.25, 0.75), 0.5);
  EXPECT_DOUBLE_EQ(progressDistance(0.3, 0.3), 0);

  struct Between {
    double x, from, to;
    bool expected;
  };
  for (const Between& b : {Between{0.02, 0.9, 0.1, true}, Between{0.5, 0.9, 0.1, false}, Between{0.9, 0.9, 0.1, true},
                           Between{0.1, 0.9, 0.1, true}, Between{0.3, 0.2, 0.4, true}, Between{0.5, 0.2, 0.4, false}})
    EXPECT_EQ(isProgressBetween(b.x, b.from, b.to), b.expected) << b.x << " in " << b.from << ".." << b.to;
}

TEST(ShapeUtils, PathOfOneCubicIsMoveCurveClose) {
  const QPainterPath path = curvesToPath({Cubic(Point{0, 0}, Point{1, 0}, Point{1, 1}, Point{0, 1})});
  ASSERT_GE(path.elementCount(), 4);
  EXPECT_TRUE(path.elementAt(0).isMoveTo());
  EXPECT_TRUE(path.elementAt(1).isCurveTo());
  EXPECT_EQ(QPointF(path.elementAt(3)), QPointF(0, 1));
  // Closing returns to the start.
  EXPECT_EQ(path.currentPosition(), QPointF(0, 0));
  EXPECT_THROW(curvesToPath({}), std::invalid_argument);
}

}  // namespace
}  // namespace brisel
