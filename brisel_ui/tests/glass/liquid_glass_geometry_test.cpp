#include "brisel_ui/glass/liquid_glass_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace brisel::detail {
namespace {

constexpr double kPi = std::numbers::pi;

TEST(GlassCorners, PairListsBothOctantsOfACorner) {
  const auto pair = cornerPair(100, 30, 12);
  const SuperellipseOctant x = superellipseOctant(100, 12);
  const SuperellipseOctant y = superellipseOctant(30, 12);
  const double expected[] = {x.n,      x.joint.x, x.joint.y, x.radius,   y.n,        y.joint.x,
                             y.joint.y, y.radius, x.center.x, x.center.y, y.center.x, y.center.y};
  for (std::size_t i = 0; i < 12; ++i) EXPECT_EQ(pair[i], expected[i]) << i;
  EXPECT_NE(pair[0], pair[4]);

  // Ratio 2 on both sides of a 40 × 40 pane with radius 20: both octants are the same.
  const auto square = cornerPair(20, 20, 20);
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(square[i], square[i + 4]) << i;
  EXPECT_EQ(square[8], square[10]);
  EXPECT_EQ(square[9], square[11]);
}

TEST(GlassCorners, UniformsGoTopLeftFirstClockwise) {
  const QSizeF size(200, 80);
  const CornerRadii radii{4, 8, 16, 0};
  const auto u = cornerUniforms(size, radii);
  const double r[] = {4, 8, 16, 0};
  for (std::size_t c = 0; c < 4; ++c) {
    const auto pair = cornerPair(100, 40, r[c]);
    for (std::size_t i = 0; i < 12; ++i) EXPECT_EQ(u[c * 12 + i], pair[i]) << c << ":" << i;
  }
  // A radius of 0 gives zero octants.
  for (std::size_t i = 36; i < 48; ++i) EXPECT_EQ(u[i], 0);
}

TEST(GlassOutlineProfile, MeasuresTheOutlineInSixtyFourDirections) {
  QPainterPath square;
  square.addRect(QRectF(-40, -40, 80, 80));
  const auto bins = outlineProfile(square, QPointF(0, 0));
  EXPECT_NEAR(bins[0], 40, 1e-9);
  EXPECT_NEAR(bins[8], 40 * std::sqrt(2.0), 1e-9);
  EXPECT_NEAR(bins[16], 40, 1e-9);
  EXPECT_NEAR(bins[48], 40, 1e-9);
  EXPECT_NEAR(bins[4], 40 / std::cos(4 * 2 * kPi / 64), 1e-9);

  QPainterPath circle;
  circle.addEllipse(QPointF(10, 5), 3, 3);  // shorter than 256: still sampled 256 times
  const auto small = outlineProfile(circle, QPointF(10, 5));
  for (std::size_t i = 0; i < 64; ++i) EXPECT_NEAR(small[i], 3, 0.01) << i;
}

TEST(GlassOutlineProfile, ARadialSegmentStoresItsFartherEnd) {
  QPainterPath ray;
  ray.moveTo(10, 0);
  ray.lineTo(30, 0);
  const auto bins = outlineProfile(ray, QPointF(0, 0));
  EXPECT_EQ(bins[0], 30);
  for (std::size_t i = 1; i < 64; ++i) EXPECT_EQ(bins[i], 0) << i;
}

TEST(GlassGoo, DescribesSixBlobsCountsAllAndBridgesTheGaps) {
  LiquidGlassGoo goo;
  for (int i = 0; i < 8; ++i) goo.blobs.push_back(QRectF(i * 50, 0, 40, 20));
  goo.blobs[1] = QRectF(QPointF(90, 30), QPointF(50, 10));  // right of its left edge: signed half sizes
  goo.bridges = {0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7};
  goo.radius = 12;
  const auto u = gooUniforms(goo);
  const double firstBlob[] = {20, 10, 20, 10};
  const double secondBlob[] = {70, 20, -20, -10};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(u[i], firstBlob[i]) << i;
    EXPECT_EQ(u[4 + i], secondBlob[i]) << i;
  }
  EXPECT_EQ(u[20], 270);  // sixth blob's centre x
  EXPECT_EQ(u[24], 8);
  const double bridges[] = {0.1, 0.2, 0.3, 0.4, 0.5};
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(u[25 + i], bridges[i]);
  EXPECT_EQ(u[30], 12);
  EXPECT_EQ(u[31], 0);
  const SuperellipseOctant o = superellipseOctant(20, 10);
  const double octant[] = {o.n, o.joint.x, o.joint.y, o.radius};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(u[32 + i], octant[i]);
    EXPECT_EQ(u[36 + i], octant[i]);  // the second blob measured by its absolute size
  }
  EXPECT_EQ(u[56], o.center.x);
  EXPECT_EQ(u[57], o.center.y);

  LiquidGlassGoo two;
  two.blobs = {QRectF(0, 0, 10, 10), QRectF(20, 0, 10, 10)};
  two.bridges = {0.9, 0.8};
  const auto v = gooUniforms(two);
  EXPECT_EQ(v[25], 0.9);
  for (std::size_t i = 26; i < 30; ++i) EXPECT_EQ(v[i], 0) << i;  // only gaps between blobs present
  for (std::size_t i = 8; i < 24; ++i) EXPECT_EQ(v[i], 0) << i;
  EXPECT_EQ(v[30], 0);
}

TEST(GlassRim, RadiusIsClampedToHalfTheShorterSide) {
  EXPECT_EQ(rimRadius(QSizeF(100, 30), 40), 15);
  EXPECT_EQ(rimRadius(QSizeF(100, 30), -3), 0);
  EXPECT_EQ(rimRadius(QSizeF(100, 300), 20), 20);
}

TEST(GlassRim, ProfileRunsFromTheTopEdgeToTheSide) {
  const auto p = rimProfile(QSizeF(200, 100), 20);
  const RimEntry expected[] = {{0, 1.0},
                               {0.946469668514375, 0.68},
                               {1.012197011451334, 0.48},
                               {1.13300502315335, 0.38},
                               {1.27933953231703, 0.17},
                               {1.373400766945016, 0.07},
                               {1.471127674303735, 0.03},
                               {kPi / 2, 0.0}};
  for (std::size_t i = 0; i < 8; ++i) {
    EXPECT_NEAR(p[i].first, expected[i].first, 1e-12) << i;
    EXPECT_EQ(p[i].second, expected[i].second) << i;
  }
  // The long side reached before the last points: angles never decrease.
  const auto tall = rimProfile(QSizeF(40, 40), 20);
  for (std::size_t i = 1; i < 8; ++i) EXPECT_GE(tall[i].first, tall[i - 1].first) << i;
  EXPECT_EQ(tall[1].first, 0);
  EXPECT_NEAR(tall[3].first, kPi / 4, 1e-12);
}

TEST(GlassRim, StopsGoRoundThePaneInFourMirroredRuns) {
  const QSizeF size(200, 100);
  const auto p = rimProfile(size, 20);
  const auto s = rimStops(size, 20);
  const auto stop = [&](double base, double sign, std::size_t i) { return (base + sign * p[i].first) / (2 * kPi); };
  std::size_t k = 0;
  for (std::size_t i = 8; i-- > 0; ++k) EXPECT_NEAR(s[k].first, stop(kPi / 2, -1, i), 1e-12) << k;
  for (std::size_t i = 1; i < 8; ++i, ++k) EXPECT_NEAR(s[k].first, stop(kPi / 2, 1, i), 1e-12) << k;
  for (std::size_t i = 7; i-- > 0; ++k) EXPECT_NEAR(s[k].first, stop(3 * kPi / 2, -1, i), 1e-12) << k;
  for (std::size_t i = 1; i < 8; ++i, ++k) EXPECT_NEAR(s[k].first, stop(3 * kPi / 2, 1, i), 1e-12) << k;
  ASSERT_EQ(k, 29u);
  for (std::size_t i = 1; i < 29; ++i) EXPECT_GE(s[i].first, s[i - 1].first) << i;
  const RimEntry landmarks[] = {s[0], s[7], s[14], s[21], s[28]};
  const RimEntry expected[] = {{0, 0}, {0.25, 1}, {0.5, 0}, {0.75, 1}, {1, 0}};
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_NEAR(landmarks[i].first, expected[i].first, 1e-12) << i;
    EXPECT_EQ(landmarks[i].second, expected[i].second) << i;
  }
}

TEST(GlassRim, ShineBlockCarriesProfileAndBands) {
  const LiquidGlassRim rim{0.1, 0.2, 0.3, 0.5};
  const auto u = rimShineUniforms(rim, QSizeF(200, 100), 20);
  const auto p = rimProfile(QSizeF(200, 100), 20);
  for (std::size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(u[i], p[i].first);
    EXPECT_EQ(u[8 + i], 0.5 * p[i].second);
  }
  const double edges[] = {1.0 / 3, 2.0 / 3, 1, 5.0 / 3, 7.0 / 3, 3, 11.0 / 3, 13.0 / 3, 5, 5, 5, 5};
  const double lits[] = {1.0, 0.7, 0.47, 0.18, 0.12, 0.085, 0.065, 0.045, 0.035, 0, 0, 0};
  for (std::size_t i = 0; i < 12; ++i) {
    EXPECT_NEAR(u[16 + i], edges[i], 1e-12) << i;
    EXPECT_EQ(u[28 + i], lits[i]) << i;
  }
  // The corner radius is clamped before the profile is taken.
  EXPECT_EQ(rimShineUniforms(rim, QSizeF(100, 30), 40)[1], rimProfile(QSizeF(100, 30), 15)[1].first);
}

TEST(GlassRim, OutlineGradientNarrowsItsCornersToTheRadius) {
  const LiquidGlassRim rim{0.1, 0.2, 0.3, 0};
  struct Case {
    QRectF rect;
    double radius;
    double b;
  };
  for (const Case& c : {Case{QRectF(0, 0, 200, 50), 100, 0.125}, Case{QRectF(0, 0, 40, 200), 20, 0.4}}) {
    const auto stops = rimOutlineStops(rim, c.rect, c.radius);
    const RimEntry expected[] = {{0, 0.1}, {c.b / 4, 0.2}, {c.b, 0.3}, {1 - c.b, 0.3}, {1 - c.b / 4, 0.2}, {1, 0.1}};
    for (std::size_t i = 0; i < 6; ++i) {
      EXPECT_NEAR(stops[i].first, expected[i].first, 1e-12) << c.b << ":" << i;
      EXPECT_EQ(stops[i].second, expected[i].second);
    }
  }
}

}  // namespace
}  // namespace brisel::detail
