#include "brisel_ui/shapes/morph.h"

#include <gtest/gtest.h>

#include <QPainterPath>

#include "brisel_ui/shapes/feature_mapping.h"
#include "brisel_ui/shapes/material_shapes.h"
#include "brisel_ui/shapes/polygon_measure.h"
#include "brisel_ui/shapes/rounded_polygon.h"

namespace brisel {
namespace {

constexpr double kProgressValues[] = {-0.25, 0.0, 0.1, 0.25, 0.5, 0.6, 0.75, 0.9, 1.0, 1.25};

double worstRadiusError(const std::vector<Cubic>& curves) {
  double worst = 0;
  for (const Cubic& c : curves)
    for (int i = 0; i <= 10; ++i) worst = std::max(worst, std::abs((c.pointAt(i / 10.0) - Point{0.5, 0.5}).length() - 0.5));
  return worst;
}

struct MorphCase {
  const char* name;
  RoundedPolygon start;
  RoundedPolygon end;
};

std::vector<MorphCase> morphCases() {
  // An arrowhead wound so that its one reflex corner is the only "convex" one, against a square
  // whose four corners are all convex: only that corner can be matched.
  const RoundedPolygon arrowhead = RoundedPolygon::fromVertices({0, 0, 0.5, 1, 1, 0, 0.5, 0.3}, {0.1, 0});
  const RoundedPolygon square = RoundedPolygon::fromVertices({0, 0, 1, 0, 1, 1, 0, 1}, {0.2, 0.5});
  return {
      {"CircleToCookie9", MaterialShapes::circle(), MaterialShapes::cookie9Sided()},
      {"CloverToCookie12", MaterialShapes::clover4Leaf(), MaterialShapes::cookie12Sided()},
      {"Cookie6ToCircle", MaterialShapes::cookie6Sided(), MaterialShapes::circle()},
      {"TriangleToSquare", RoundedPolygon::fromVertices({0.5, 0, 1, 1, 0, 1}), square},
      {"ArrowheadToSquare", arrowhead, square},
  };
}

// The in-between outline is closed at every progress value, and its size never changes.
TEST(Morph, OutlineIsClosedAtEveryProgress) {
  for (const MorphCase& c : morphCases()) {
    const Morph morph(c.start, c.end);
    ASSERT_FALSE(morph.matches().empty()) << c.name;
    for (double progress : kProgressValues) {
      const std::vector<Cubic> curves = morph.curvesAt(progress);
      ASSERT_EQ(curves.size(), morph.matches().size()) << c.name;
      EXPECT_EQ(curves.back().end(), curves.front().start()) << c.name << " at " << progress;
      for (std::size_t i = 0; i + 1 < curves.size(); ++i)
        EXPECT_LT((curves[i].end() - curves[i + 1].start()).length(), 1e-9) << c.name << " at " << progress << " #" << i;
      const QPainterPath path = morph.pathAt(progress);
      EXPECT_EQ(path.elementCount(), 1 + 3 * int(curves.size())) << c.name;
      EXPECT_EQ(path.currentPosition(), QPointF(curves.front().start().x, curves.front().start().y));
    }
  }
}

TEST(Morph, EndsTraceTheStartAndEndShapes) {
  const Morph grow(MaterialShapes::circle(), MaterialShapes::cookie9Sided());
  EXPECT_LT(worstRadiusError(grow.curvesAt(0)), 1e-6);
  EXPECT_GT(worstRadiusError(grow.curvesAt(1)), 0.05);
  const Morph shrink(MaterialShapes::cookie9Sided(), MaterialShapes::circle());
  EXPECT_LT(worstRadiusError(shrink.curvesAt(1)), 1e-6);

  // The start outline is the start shape's measured outline, piece for piece.
  const MeasuredPolygon measured = MeasuredPolygon::measure(LengthMeasurer::instance(), MaterialShapes::circle());
  const std::vector<Cubic> atStart = grow.curvesAt(0);
  EXPECT_LT((atStart.front().start() - measured[0].cubic().start()).length(), 1e-12);
}

TEST(Morph, ShapeToItselfStaysPut) {
  const Morph still(MaterialShapes::clover4Leaf(), MaterialShapes::clover4Leaf());
  const std::vector<Cubic> a = still.curvesAt(0);
  for (double progress : {0.3, 1.0}) {
    const std::vector<Cubic> b = still.curvesAt(progress);
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i)
      for (std::size_t k = 0; k < 8; ++k) EXPECT_NEAR(a[i].coordinates()[k], b[i].coordinates()[k], 1e-9);
  }
}

TEST(Morph, CircleToStarMatchesOnlyConvexCorners) {
  const auto& measure = [](const RoundedPolygon& p) { return MeasuredPolygon::measure(LengthMeasurer::instance(), p); };
  const DoubleMapper mapper =
      matchFeatures(measure(MaterialShapes::circle()).features(), measure(MaterialShapes::cookie9Sided()).features());
  EXPECT_GE(mapper.sourceValues().size(), 2u);
  EXPECT_LE(mapper.sourceValues().size(), 9u);
}

}  // namespace
}  // namespace brisel
