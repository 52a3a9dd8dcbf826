#include "brisel_ui/shapes/rounded_polygon.h"

#include <gtest/gtest.h>

#include <QPainterPath>
#include <cmath>
#include <functional>
#include <numbers>

#include "brisel_ui/shapes/material_shapes.h"
#include "brisel_ui/shapes/shape_utils.h"

namespace brisel {
namespace {

int countCorners(const RoundedPolygon& p, const std::function<bool(const CornerFeature&)>& pred) {
  int n = 0;
  for (const FeaturePtr& f : p.features())
    if (f->isCorner() && pred(static_cast<const CornerFeature&>(*f))) ++n;
  return n;
}

// The largest distance of any point on the outline from a circle.
double worstRadiusError(const std::vector<Cubic>& curves, Point center, double radius) {
  double worst = 0;
  for (const Cubic& c : curves)
    for (int i = 0; i <= 20; ++i) worst = std::max(worst, std::abs((c.pointAt(i / 20.0) - center).length() - radius));
  return worst;
}

void expectChained(const RoundedPolygon& p) {
  const auto& curves = p.curves();
  for (std::size_t i = 0; i < curves.size(); ++i) EXPECT_EQ(curves[i].end(), curves[(i + 1) % curves.size()].start());
}

TEST(RoundedPolygon, UnroundedTriangleIsThreeStraightSides) {
  const RoundedPolygon t = RoundedPolygon::fromVertices({0, 0, 4, 0, 0, 3});
  ASSERT_EQ(t.features().size(), 6u);
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(t.features()[i]->isCorner(), i % 2 == 0);
    if (i % 2 == 0) {
      ASSERT_EQ(t.features()[i]->curves().size(), 1u);
      EXPECT_TRUE(t.features()[i]->curves()[0].isDegenerate());
    }
  }
  ASSERT_EQ(t.curves().size(), 3u);
  EXPECT_EQ(t.curves()[0], Cubic::line(0, 0, 4, 0));
  EXPECT_EQ(t.curves()[1], Cubic::line(4, 0, 0, 3));
  EXPECT_EQ(t.curves()[2], Cubic::line(0, 3, 0, 0));
  EXPECT_DOUBLE_EQ(t.centerX(), 4.0 / 3.0);
  EXPECT_DOUBLE_EQ(t.centerY(), 1.0);
}

TEST(RoundedPolygon, CoincidentAndStraightVerticesStaySharp) {
  // Vertex 1 repeats vertex 0; vertex 4 lies on the line from vertex 3 to vertex 5.
  const RoundedPolygon p = RoundedPolygon::fromVertices({0, 0, 0, 0, 4, 0, 4, 4, 2, 4, 0, 4}, {0.5, 0});
  const auto& f = p.features();
  EXPECT_EQ(f[0]->curves().size(), 1u);
  EXPECT_EQ(f[2]->curves().size(), 1u);
  EXPECT_EQ(f[8]->curves().size(), 1u);
  EXPECT_EQ(f[4]->curves().size(), 3u);  // a real corner is rounded
  expectChained(p);
}

TEST(RoundedPolygon, OversizedRoundingsShareTheSideAndMeetInTheMiddle) {
  const RoundedPolygon square = RoundedPolygon::fromVertices({0, 0, 1, 0, 1, 1, 0, 1}, {0.8, 1.0});
  // Each corner asks for 0.8 on a side of 1: both shrink to 0.5, no smoothing is left.
  for (const FeaturePtr& f : square.features()) {
    if (f->isCorner()) {
      ASSERT_EQ(f->curves().size(), 3u);
      EXPECT_TRUE(f->curves()[0].isDegenerate());
      EXPECT_TRUE(f->curves()[2].isDegenerate());
    } else {
      EXPECT_TRUE(f->curves()[0].isDegenerate());
    }
  }
  // Four quarter circles of radius 0.5: the circle.
  EXPECT_LT(worstRadiusError(square.curves(), {0.5, 0.5}, 0.5), 3e-4);
  expectChained(square);
}

TEST(RoundedPolygon, SmoothingIsCutBackWhereOnlyTheArcsFit) {
  // Arcs need 0.3 at each end of a side of 1; full smoothing would need 0.6 each.
  const RoundedPolygon square = RoundedPolygon::fromVertices({0, 0, 1, 0, 1, 1, 0, 1}, {0.3, 1.0});
  const Cubic& flank = square.features()[2]->curves()[0];  // corner of vertex (1, 0), incoming side
  // The flank starts where the share of smoothing ends: 0.3 + 0.3 × 2/3 from the vertex.
  EXPECT_NEAR(flank.start().x, 1 - 0.5, 1e-12);
  EXPECT_NEAR(flank.start().y, 0, 1e-12);
  EXPECT_TRUE(square.features()[1]->curves()[0].isDegenerate());
  // The arc keeps its full radius: its middle lies 0.3 from the rounding centre (0.7, 0.3).
  const Cubic& arc = square.features()[2]->curves()[1];
  EXPECT_NEAR((arc.pointAt(0.5) - Point{0.7, 0.3}).length(), 0.3, 1e-3);
}

TEST(RoundedPolygon, NeighboursShareASideInProportionToTheirDemands) {
  const RoundedPolygon square = RoundedPolygon::fromVertices(
      {0, 0, 1, 0, 1, 1, 0, 1}, {}, std::vector<std::optional<CornerRounding>>{CornerRounding{0.6, 0}, CornerRounding{0.9, 0},
                                                                             std::nullopt, std::nullopt});
  // Side from (0, 0) to (1, 0): demands 0.6 and 0.9 on a length of 1 shrink to 0.4 and 0.6.
  const Cubic& edge = square.features()[1]->curves()[0];
  EXPECT_TRUE(edge.isDegenerate());
  EXPECT_NEAR(edge.start().x, 0.4, 1e-9);
  // The unrounded corners (entries left out, default rounding) stay sharp.
  EXPECT_EQ(square.features()[4]->curves().size(), 1u);
  EXPECT_EQ(square.features()[6]->curves().size(), 1u);
}

TEST(RoundedPolygon, CirclePresetIsElevenCubicsOnTheCircle) {
  const RoundedPolygon& circle = MaterialShapes::circle();
  EXPECT_EQ(circle.center(), (Point{0.5, 0.5}));
  ASSERT_EQ(circle.curves().size(), 11u);
  EXPECT_NEAR(circle.curves()[0].start().x, 1.0, 1e-12);
  EXPECT_NEAR(circle.curves()[0].start().y, 0.5, 1e-12);
  EXPECT_LT(worstRadiusError(circle.curves(), {0.5, 0.5}, 0.5), 1e-6);
  expectChained(circle);
}

TEST(RoundedPolygon, FitsIntoTheUnitSquareKeepingProportions) {
  const RoundedPolygon wide = RoundedPolygon::fromVertices({-3, 1, 5, 1, 5, 5, -3, 5});
  const auto [minX, minY, maxX, maxY] = wide.fitToUnitSquare().bounds();
  EXPECT_NEAR(minX, 0, 1e-12);
  EXPECT_NEAR(maxX, 1, 1e-12);
  EXPECT_NEAR(minY, 0.25, 1e-12);
  EXPECT_NEAR(maxY, 0.75, 1e-12);
}

TEST(RoundedPolygon, MirroringKeepsConvexity) {
  const RoundedPolygon star = starPolygon(5);
  const RoundedPolygon mirrored = star.mapped([](double x, double y) { return Point{-x, y}; });
  ASSERT_EQ(mirrored.features().size(), star.features().size());
  for (std::size_t i = 0; i < star.features().size(); i += 2)
    EXPECT_EQ(static_cast<const CornerFeature&>(*mirrored.features()[i]).isConvex(),
              static_cast<const CornerFeature&>(*star.features()[i]).isConvex());
  EXPECT_EQ(mirrored.center(), (Point{-0.0, 0.0}));
}

TEST(RoundedPolygon, RepeatedPolygonVertexCounts) {
  const std::vector<detail::PointNRound> entries{{{0.5, 0.1}, {}}, {{0.8, 0.0}, {0.1, 0}}};
  EXPECT_EQ(repeatedPolygon(entries, 4, true).features().size(), 2u * 12u);
  EXPECT_EQ(repeatedPolygon(entries, 4, false).features().size(), 2u * 8u);
}

struct BadPolygon {
  const char* name;
  std::function<void()> build;
  const char* message;
};

void PrintTo(const BadPolygon& c, std::ostream* os) { *os << c.name; }

class RoundedPolygonErrors : public ::testing::TestWithParam<BadPolygon> {};

TEST_P(RoundedPolygonErrors, RejectsWithTheFixedText) {
  try {
    GetParam().build();
    FAIL() << "no error";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), GetParam().message);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, RoundedPolygonErrors,
    ::testing::Values(
        BadPolygon{"TwoVertices", [] { RoundedPolygon::fromVertices({0, 0, 1, 1}); },
                   "Polygons must have at least 3 vertices."},
        BadPolygon{"OddCount", [] { RoundedPolygon::fromVertices({0, 0, 1, 1, 2, 0, 5}); },
                   "The vertices array should have even size."},
        BadPolygon{"NegativeRepetitions", [] { repeatedPolygon({{{0.5, 0.1}, {}}, {{0.8, 0.0}, {}}}, -1); },
                   "Repetitions must be at least 1."},
        BadPolygon{"NoRepetitionsMirrored", [] { repeatedPolygon({{{0.5, 0.1}, {}}, {{0.8, 0.0}, {}}}, 0, true); },
                   "Repetitions must be at least 1."},
        BadPolygon{"RoundingCount",
                   [] {
                     RoundedPolygon::fromVertices({0, 0, 1, 1, 2, 0}, {},
                                                  std::vector<std::optional<CornerRounding>>(2));
                   },
                   "perVertexRounding list should be either null or the same size as the number of vertices "
                   "(vertices.size / 2)."},
        BadPolygon{"OneFeature",
                   [] {
                     RoundedPolygon({std::make_shared<const EdgeFeature>(std::vector<Cubic>{Cubic::line(0, 0, 1, 1)})},
                                    {0, 0});
                   },
                   "Polygons must have at least 2 features."},
        BadPolygon{"StarRadius", [] { starPolygon(5, 1.0, 0.0); }, "Star radii must both be greater than 0."},
        BadPolygon{"StarInnerRadius", [] { starPolygon(5, 1.0, 1.0); }, "innerRadius must be less than radius."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MaterialShapes, CookiesAlternateConvexAndConcaveRoundedCorners) {
  struct Cookie {
    const RoundedPolygon* shape;
    int points;
  };
  for (const Cookie& c : {Cookie{&MaterialShapes::cookie9Sided(), 9}, Cookie{&MaterialShapes::cookie12Sided(), 12}}) {
    EXPECT_EQ(countCorners(*c.shape, [](const CornerFeature& f) { return f.isConvex(); }), c.points);
    EXPECT_EQ(countCorners(*c.shape, [](const CornerFeature& f) { return !f.isConvex(); }), c.points);
    EXPECT_EQ(countCorners(*c.shape, [](const CornerFeature& f) { return f.curves().size() == 3; }), 2 * c.points);
  }
  // The outline starts in the middle of the first outer corner, on top.
  const RoundedPolygon& nine = MaterialShapes::cookie9Sided();
  EXPECT_NEAR(nine.curves()[0].start().x, 0.5, 1e-9);
  for (const Cubic& c : nine.curves()) EXPECT_GE(c.pointAt(0.5).y, nine.curves()[0].start().y - 1e-9);
}

TEST(MaterialShapes, FittedPresetsSpanTheUnitSquare) {
  for (const RoundedPolygon* shape : {&MaterialShapes::cookie6Sided(), &MaterialShapes::cookie9Sided(),
                                      &MaterialShapes::cookie12Sided(), &MaterialShapes::clover4Leaf()}) {
    const auto [minX, minY, maxX, maxY] = shape->bounds();
    const double w = maxX - minX;
    const double h = maxY - minY;
    EXPECT_NEAR(std::max(w, h), 1.0, 1e-12);
    EXPECT_NEAR(minX + maxX, 1.0, 1e-12);
    EXPECT_NEAR(minY + maxY, 1.0, 1e-12);
  }
}

TEST(MaterialShapes, CloverHasSharpInnerPointsAndRoundedLeaves) {
  const RoundedPolygon& clover = MaterialShapes::clover4Leaf();
  EXPECT_EQ(clover.features().size(), 24u);
  EXPECT_EQ(countCorners(clover, [](const CornerFeature& f) { return f.curves().size() == 1; }), 4);
  EXPECT_EQ(countCorners(clover, [](const CornerFeature& f) { return f.curves().size() == 3; }), 8);
  EXPECT_EQ(MaterialShapes::cookie6Sided().features().size(), 24u);
}

TEST(MaterialShapes, PresetsAreBuiltOnce) {
  EXPECT_EQ(&MaterialShapes::circle(), &MaterialShapes::circle());
  EXPECT_EQ(&MaterialShapes::clover4Leaf(), &MaterialShapes::clover4Leaf());
}

TEST(RoundedPolygon, PathFollowsTheOutline) {
  const QPainterPath path = MaterialShapes::circle().toPath();
  EXPECT_TRUE(path.contains(QPointF(0.5, 0.5)));
  EXPECT_FALSE(path.contains(QPointF(0.05, 0.05)));
  EXPECT_NEAR(path.boundingRect().width(), 1.0, 1e-6);
}

}  // namespace
}  // namespace brisel
