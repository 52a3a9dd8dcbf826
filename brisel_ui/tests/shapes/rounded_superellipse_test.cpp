#include "brisel_ui/shapes/rounded_superellipse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

namespace brisel {
namespace {

using detail::superellipseOctant;
using detail::superellipseOctantShape;

struct Segment {
  QPointF a, b, c, d;
  QPointF at(double t) const {
    const double u = 1 - t;
    return a * (u * u * u) + b * (3 * t * u * u) + c * (3 * t * t * u) + d * (t * t * t);
  }
};

std::vector<Segment> segmentsOf(const QPainterPath& path) {
  std::vector<Segment> out;
  QPointF current;
  for (int i = 0; i < path.elementCount(); ++i) {
    const QPainterPath::Element e = path.elementAt(i);
    if (e.isMoveTo()) {
      current = e;
    } else if (e.isCurveTo()) {
      out.push_back({current, path.elementAt(i), path.elementAt(i + 1), path.elementAt(i + 2)});
      current = out.back().d;
      i += 2;
    } else if (QPointF(e) != current) {
      out.push_back({current, current, e, e});
      current = e;
    }
  }
  return out;
}

double angleOf(QPointF v) { return std::atan2(v.y(), v.x()); }

// The largest turn, in degrees, where one piece of the outline meets the next.
double worstKink(const QPainterPath& path) {
  const std::vector<Segment> s = segmentsOf(path);
  double worst = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const Segment& p = s[i];
    const Segment& q = s[(i + 1) % s.size()];
    const QPointF out = p.d != p.c ? p.d - p.c : p.d - p.b;
    const QPointF in = q.b != q.a ? q.b - q.a : q.c - q.a;
    worst = std::max(worst, std::abs(std::remainder(angleOf(out) - angleOf(in), 2 * std::numbers::pi)));
  }
  return worst * 180 / std::numbers::pi;
}

TEST(SuperellipseOctant, ShapeFollowsTheTunedTable) {
  struct Row {
    double ratio, n, k;
  };
  for (const Row& r : {Row{2.0, 2.0, 1.13276676}, Row{1.5, 2.0, 1.13276676}, Row{5.0, 6.43023796, 2.98020421},
                       Row{2.05, (2.0 + 2.18349805) / 2, (1.13276676 + 1.20311921) / 2},
                       Row{4.25, (4.85481134 + 5.62945551) / 2, (2.47563463 + 2.72948597) / 2},
                       Row{6.0, 6.43023796 + 1.559599389, 2.98020421 + 0.522807185}}) {
    const auto shape = superellipseOctantShape(r.ratio);
    EXPECT_NEAR(shape.n, r.n, 1e-12) << r.ratio;
    EXPECT_NEAR(shape.jointFactor, 1 - 1 / r.k, 1e-12) << r.ratio;
  }
}

TEST(SuperellipseOctant, ZeroBelowATinyRadius) {
  const auto zero = superellipseOctant(50, 0.001);
  EXPECT_EQ(zero.n, 0);
  EXPECT_EQ(zero.radius, 0);
  EXPECT_EQ(zero.joint, (Point{0, 0}));
  const auto tiny = superellipseOctant(50, 0.0011);
  EXPECT_GT(tiny.n, 0);
  EXPECT_GT(tiny.radius, 0);
}

// At ratio 2 the superellipse is a circle and the corner arc continues it.
TEST(SuperellipseOctant, RatioTwoIsACircle) {
  const auto o = superellipseOctant(20, 20);
  EXPECT_NEAR(o.n, 2, 1e-12);
  EXPECT_NEAR(o.joint.length(), 20, 1e-9);
  EXPECT_NEAR(o.radius, 20, 1e-6);
  EXPECT_NEAR(o.center.length(), 0, 1e-6);
}

struct RectCase {
  double width, height;
  CornerRadii radii;
};

std::vector<RectCase> rectCases() {
  return {{400, 400, CornerRadii::circular(120)}, {420, 140, CornerRadii::circular(1000)},
          {420, 300, CornerRadii::circular(40)},  {300, 100, CornerRadii::circular(10)},
          {1000, 10, CornerRadii::circular(5)},   {50, 50, CornerRadii::circular(0.5)},
          {200, 120, CornerRadii{0, 28, 8, 36}},  {40, 200, CornerRadii::circular(20)}};
}

TEST(RoundedSuperellipse, OutlineFillsItsRectWithoutKinks) {
  for (const RectCase& c : rectCases()) {
    const QRectF rect(10, 20, c.width, c.height);
    const QPainterPath path = roundedSuperellipsePath(rect, c.radii);
    const bool rounded = c.radii.topLeft > 0 && c.radii.topRight > 0 && c.radii.bottomRight > 0 && c.radii.bottomLeft > 0;
    if (rounded) {
      EXPECT_LT(worstKink(path), 0.01) << c.width << "x" << c.height;
    }
    const QRectF bounds = path.boundingRect();
    // Within the builder's tolerance of 0.05 units: no visible overshoot past the rect.
    EXPECT_NEAR(bounds.left(), rect.left(), 0.05);
    EXPECT_NEAR(bounds.top(), rect.top(), 0.05);
    EXPECT_NEAR(bounds.right(), rect.right(), 0.05);
    EXPECT_NEAR(bounds.bottom(), rect.bottom(), 0.05);
    EXPECT_TRUE(path.contains(rect.center()));
    EXPECT_EQ(path.currentPosition(), QPointF(rect.center().x(), rect.top()));
  }
}

TEST(RoundedSuperellipse, UniformCornersAreSymmetric) {
  const QRectF rect(0, 0, 300, 120);
  const QPainterPath path = roundedSuperellipsePath(rect, 36);
  const QPainterPath mirrored = QTransform(-1, 0, 0, 1, 300, 0).map(path);
  const QPainterPath flipped = QTransform(1, 0, 0, -1, 0, 120).map(path);
  for (int i = 0; i <= 40; ++i) {
    const QPointF p = path.pointAtPercent(i / 40.0);
    EXPECT_TRUE(mirrored.contains(p + (p - rect.center()) * -1e-3)) << i;
    EXPECT_TRUE(flipped.contains(p + (p - rect.center()) * -1e-3)) << i;
    EXPECT_FALSE(mirrored.contains(p + (p - rect.center()) * 1e-2)) << i;
  }
}

TEST(RoundedSuperellipse, HalfSideRadiusOnASquareIsACircle) {
  const QPainterPath path = roundedSuperellipsePath(QRectF(0, 0, 40, 40), 20);
  for (const Segment& s : segmentsOf(path))
    for (int i = 0; i <= 10; ++i) {
      const QPointF p = s.at(i / 10.0) - QPointF(20, 20);
      EXPECT_NEAR(std::hypot(p.x(), p.y()), 20, 0.01);
    }
}

// Between the side's middle and the joint the pieces follow the superellipse itself.
TEST(RoundedSuperellipse, SidesFollowTheSuperellipse) {
  for (double side : {120.0, 300.0, 1000.0}) {
    const double a = side / 2;
    const double r = 30;
    const auto o = superellipseOctant(a, r);
    const std::vector<Segment> segments = segmentsOf(roundedSuperellipsePath(QRectF(-a, -a, side, side), r));
    double worst = 0;
    // The first pieces run from the top middle towards the top-right corner (y up = −y).
    for (const Segment& s : segments) {
      if (s.a.x() < 0 || s.d.x() > o.joint.x + 1e-9 || s.a.y() > 0) continue;
      for (int i = 0; i <= 20; ++i) {
        const QPointF p = s.at(i / 20.0);
        const double u = p.x() / a;
        const double y = a * std::pow(1 - std::pow(u, o.n), 1 / o.n);
        worst = std::max(worst, std::abs(-p.y() - y));
      }
    }
    EXPECT_LE(worst, 0.05) << side;
  }
}

TEST(RoundedSuperellipse, RadiiAreClampedAndZeroIsSharp) {
  const QRectF rect(0, 0, 120, 40);
  const QPainterPath pill = roundedSuperellipsePath(rect, 1000);
  const QPainterPath exact = roundedSuperellipsePath(rect, 20);
  ASSERT_EQ(pill.elementCount(), exact.elementCount());
  for (int i = 0; i < pill.elementCount(); ++i) EXPECT_EQ(QPointF(pill.elementAt(i)), QPointF(exact.elementAt(i)));
  EXPECT_FALSE(pill.contains(QPointF(1, 1)));

  const QPainterPath sharp = roundedSuperellipsePath(rect, CornerRadii{0, 0, 0, 0});
  EXPECT_TRUE(sharp.contains(QPointF(0.5, 0.5)));
  EXPECT_TRUE(sharp.contains(QPointF(119.5, 39.5)));
  const QPainterPath mixed = roundedSuperellipsePath(rect, CornerRadii{0, 18, 0, 18});
  EXPECT_TRUE(mixed.contains(QPointF(0.5, 0.5)));
  EXPECT_FALSE(mixed.contains(QPointF(119.5, 0.5)));

  EXPECT_TRUE(roundedSuperellipsePath(QRectF(5, 5, 0, 10), 4).isEmpty());
  // A rect given with a negative size is the same rect.
  EXPECT_EQ(roundedSuperellipsePath(QRectF(120, 40, -120, -40), 12).boundingRect(),
            roundedSuperellipsePath(rect, 12).boundingRect());
}

// Sizes that are not numbers come from broken layouts; they must not stall the paint.
TEST(RoundedSuperellipse, SizesThatAreNoFiniteNumbers) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  for (const QRectF& r : {QRectF(0, 0, nan, 10), QRectF(0, 0, 10, nan), QRectF(nan, 0, 10, 10), QRectF(0, 0, inf, 10),
                          QRectF(-inf, 0, 10, 10)})
    EXPECT_TRUE(roundedSuperellipsePath(r, 4).isEmpty()) << r.x() << " " << r.width() << " " << r.height();

  // A radius that is no number gives a sharp corner.
  const QRectF rect(0, 0, 120, 40);
  const QPainterPath oneSharp = roundedSuperellipsePath(rect, CornerRadii{nan, 18, 18, 18});
  const QPainterPath expected = roundedSuperellipsePath(rect, CornerRadii{0, 18, 18, 18});
  ASSERT_EQ(oneSharp.elementCount(), expected.elementCount());
  for (int i = 0; i < oneSharp.elementCount(); ++i)
    EXPECT_EQ(QPointF(oneSharp.elementAt(i)), QPointF(expected.elementAt(i)));
}

// Outlines asked for again (kept per thread) are the same shape at the new place, whatever
// sizes, radii and places came in between.
TEST(RoundedSuperellipse, AnOutlineAskedForAgainIsTheSameShapeMoved) {
  const QPainterPath first = roundedSuperellipsePath(QRectF(0, 0, 100, 70), CornerRadii{35, 10, 35, 0});
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 12; ++i) {
      const QRectF rect(3.25 * i, -7.5 * i, 100 + (i % 3), 70);
      const CornerRadii radii{35, 10, 35, double(i % 2)};
      const QPainterPath path = roundedSuperellipsePath(rect, radii);
      const QPainterPath expected = roundedSuperellipsePath(QRectF(QPointF(), rect.size()), radii);
      ASSERT_EQ(path.elementCount(), expected.elementCount());
      for (int e = 0; e < path.elementCount(); ++e) {
        EXPECT_NEAR(path.elementAt(e).x, expected.elementAt(e).x + rect.left(), 1e-9);
        EXPECT_NEAR(path.elementAt(e).y, expected.elementAt(e).y + rect.top(), 1e-9);
      }
    }
  }
  EXPECT_EQ(roundedSuperellipsePath(QRectF(0, 0, 100, 70), CornerRadii{35, 10, 35, 0}), first);
}

}  // namespace
}  // namespace brisel
