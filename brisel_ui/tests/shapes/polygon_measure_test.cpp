#include "brisel_ui/shapes/polygon_measure.h"

#include <gtest/gtest.h>

#include <functional>

#include "brisel_ui/shapes/feature_mapping.h"
#include "brisel_ui/shapes/material_shapes.h"
#include "brisel_ui/shapes/shape_utils.h"

namespace brisel {
namespace {

const Measurer& measurer() { return LengthMeasurer::instance(); }

TEST(LengthMeasurer, ChordsOfALineAreExact) {
  const Cubic line = Cubic::line(0, 0, 3, 4);
  EXPECT_NEAR(measurer().lengthOf(line), 5.0, 1e-12);
  EXPECT_NEAR(measurer().progressAtLength(line, 2.5), 0.5, 1e-12);
  EXPECT_DOUBLE_EQ(measurer().progressAtLength(line, 0), 0);
  EXPECT_DOUBLE_EQ(measurer().progressAtLength(line, 99), 1);

  const Cubic bend(Point{0, 0}, Point{0, 2}, Point{2, 2}, Point{2, 0});
  EXPECT_DOUBLE_EQ(measurer().progressAtLength(bend, 0), 0);
  EXPECT_GT(measurer().lengthOf(bend), 2.0);
}

TEST(MeasuredCubic, CutSplitsTheRangeAtTheProgress) {
  const MeasuredCubic piece(measurer(), Cubic::line(0, 0, 10, 0), 0.2, 0.6);
  const auto [a, b] = piece.cutAt(0.3);
  EXPECT_DOUBLE_EQ(a.startOutlineProgress(), 0.2);
  EXPECT_DOUBLE_EQ(a.endOutlineProgress(), 0.3);
  EXPECT_DOUBLE_EQ(b.startOutlineProgress(), 0.3);
  EXPECT_DOUBLE_EQ(b.endOutlineProgress(), 0.6);
  EXPECT_NEAR(a.cubic().end().x, 2.5, 1e-12);
  EXPECT_NEAR(a.measuredSize(), 2.5, 1e-12);
  // Outside the range the cut clamps to an end.
  EXPECT_DOUBLE_EQ(piece.cutAt(0.9).first.endOutlineProgress(), 0.6);
}

TEST(MeasuredPolygon, UnroundedPolygonMeasuresOnlyItsSides) {
  const RoundedPolygon square = RoundedPolygon::fromVertices({0, 0, 2, 0, 2, 2, 0, 2});
  const MeasuredPolygon m = MeasuredPolygon::measure(measurer(), square);
  ASSERT_EQ(m.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_NEAR(m[i].startOutlineProgress(), 0.25 * i, 1e-12);
    EXPECT_NEAR(m[i].endOutlineProgress(), 0.25 * (i + 1), 1e-12);
  }
  ASSERT_EQ(m.features().size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(m.features()[i].progress, 0.25 * i, 1e-12);
  EXPECT_FALSE(m.pieceAt(4).has_value());
}

TEST(MeasuredPolygon, CircleMeasuresAsTenArcs) {
  const MeasuredPolygon m = MeasuredPolygon::measure(measurer(), MaterialShapes::circle());
  ASSERT_EQ(m.size(), 10u);
  for (std::size_t i = 0; i < 10; ++i)
    EXPECT_NEAR(m[i].endOutlineProgress() - m[i].startOutlineProgress(), 0.1, 1e-9) << i;
  EXPECT_DOUBLE_EQ(m[9].endOutlineProgress(), 1.0);
  ASSERT_EQ(m.features().size(), 10u);
  for (std::size_t i = 0; i < 10; ++i) EXPECT_NEAR(m.features()[i].progress, 0.05 + 0.1 * i, 1e-9) << i;
}

TEST(MeasuredPolygon, ShiftMovesTheStartAlongTheOutline) {
  const MeasuredPolygon m = MeasuredPolygon::measure(measurer(), MaterialShapes::circle());
  const MeasuredPolygon same = m.shiftedTo(0.000005);
  EXPECT_EQ(same.size(), m.size());
  EXPECT_EQ(same[0].cubic(), m[0].cubic());

  const MeasuredPolygon shifted = m.shiftedTo(0.33);
  ASSERT_EQ(shifted.size(), 11u);  // the cut piece becomes two
  EXPECT_DOUBLE_EQ(shifted[0].startOutlineProgress(), 0);
  EXPECT_NEAR(shifted[0].endOutlineProgress(), 0.07, 1e-9);
  EXPECT_DOUBLE_EQ(shifted[10].endOutlineProgress(), 1.0);
  EXPECT_NEAR(shifted.features()[0].progress, wrapUnit(0.05 - 0.33), 1e-9);
  for (std::size_t i = 0; i + 1 < shifted.size(); ++i)
    EXPECT_NEAR((shifted[i].cubic().end() - shifted[i + 1].cubic().start()).length(), 0, 1e-12);

  // Shifting to the very end cuts off a degenerate piece that is left out.
  EXPECT_EQ(m.shiftedTo(1).size(), m.size());
  try {
    m.shiftedTo(1.5);
    FAIL();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "Cutting point is expected to be between 0 and 1");
  }
}

TEST(DoubleMapper, InterpolatesAroundTheLoop) {
  const DoubleMapper mapper({{0.1, 0.6}, {0.5, 0.9}, {0.9, 0.2}});
  EXPECT_NEAR(mapper.map(0.3), 0.75, 1e-12);
  EXPECT_NEAR(mapper.map(0.95), 0.3, 1e-12);
  EXPECT_NEAR(mapper.unmap(0.75), 0.3, 1e-12);
  EXPECT_NEAR(mapper.unmap(0.3), 0.95, 1e-12);
  EXPECT_NEAR(mapper.map(0.1), 0.6, 1e-12);
}

struct BadMapping {
  const char* name;
  std::vector<std::pair<double, double>> pairs;
  const char* message;
};

void PrintTo(const BadMapping& c, std::ostream* os) { *os << c.name; }

class DoubleMapperErrors : public ::testing::TestWithParam<BadMapping> {};

TEST_P(DoubleMapperErrors, RejectsWithTheFixedText) {
  try {
    DoubleMapper mapper(GetParam().pairs);
    FAIL() << "no error";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), GetParam().message);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Lists, DoubleMapperErrors,
    ::testing::Values(BadMapping{"Empty", {}, "List is empty."},
                      BadMapping{"WrapsTwice",
                                 {{0.1, 0.6}, {0.5, 0.2}, {0.9, 0.9}},
                                 "FloatMapping - Progress wraps more than once: 0.6, 0.2, 0.9"},
                      BadMapping{"OutOfRange", {{0.1, 0.1}, {1.0, 0.5}}, "FloatMapping - Progress outside of range: 0.1, 1.0"},
                      BadMapping{"Negative", {{-0.25, 0.1}, {0.5, 0.5}}, "FloatMapping - Progress outside of range: -0.25, 0.5"},
                      BadMapping{"Repeats",
                                 {{0.1, 0.1}, {0.100001, 0.5}},
                                 "FloatMapping - Progress repeats a value: 0.1, 0.100001"},
                      BadMapping{"RepeatsAcrossTheWrap",
                                 {{0.999999, 0.1}, {0.5, 0.5}, {0.000001, 0.9}},
                                 "FloatMapping - Progress repeats a value: 0.999999, 0.5, 1e-06"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DoubleMapper, ValueOutsideEverySegmentIsAStateError) {
  // No segment holds a NaN.
  const DoubleMapper mapper({{0.2, 0.2}, {0.6, 0.6}});
  try {
    mapper.map(std::nan(""));
    FAIL();
  } catch (const StateError& e) {
    EXPECT_STREQ(e.what(), "segmentStartIndex not found.");
  }
}

ProgressableFeature corner(double progress, bool convex, Point at) {
  return {progress, std::make_shared<const CornerFeature>(std::vector<Cubic>{Cubic::line(at, at)}, convex)};
}

TEST(MatchFeatures, ShapeWithItselfMapsToItself) {
  for (const RoundedPolygon* shape : {&MaterialShapes::circle(), &MaterialShapes::cookie9Sided(), &MaterialShapes::clover4Leaf()}) {
    const MeasuredPolygon m = MeasuredPolygon::measure(measurer(), *shape);
    const DoubleMapper mapper = matchFeatures(m.features(), m.features());
    for (double x : {0.0, 0.123, 0.5, 0.77, 0.999}) EXPECT_NEAR(mapper.map(x), x, 1e-9);
  }
}

TEST(MatchFeatures, ConvexNeverMatchesConcave) {
  const std::vector<ProgressableFeature> convex{corner(0.1, true, {0, 0}), corner(0.6, true, {1, 1})};
  const std::vector<ProgressableFeature> concave{corner(0.3, false, {0, 0}), corner(0.8, false, {1, 1})};
  const DoubleMapper mapper = matchFeatures(convex, concave);
  EXPECT_EQ(mapper.sourceValues(), (std::vector<double>{0, 0.5}));
  EXPECT_EQ(mapper.targetValues(), (std::vector<double>{0, 0.5}));
}

TEST(MatchFeatures, OneCandidateGetsItsAntipode) {
  const DoubleMapper mapper = matchFeatures({corner(0.2, true, {0, 0})}, {corner(0.9, true, {0, 0})});
  EXPECT_NEAR(mapper.map(0.2), 0.9, 1e-12);
  EXPECT_NEAR(mapper.map(0.7), 0.4, 1e-12);
}

// Several candidates that all share one corner leave one pair: a mapping needs two.
TEST(MatchFeatures, CandidatesSharingOneCornerStillMap) {
  const DoubleMapper mapper =
      matchFeatures({corner(0.2, true, {0, 0})}, {corner(0.1, true, {0, 0}), corner(0.6, true, {5, 5})});
  EXPECT_NEAR(mapper.map(0.2), 0.1, 1e-12);
  EXPECT_NEAR(mapper.map(0.7), 0.6, 1e-12);
}

TEST(MatchFeatures, ClosestCornersWinAndOrderIsKept) {
  // Target corners listed in the opposite cyclic order cannot all be matched.
  const std::vector<ProgressableFeature> a{corner(0.0, true, {0, 0}), corner(0.3, true, {1, 0}),
                                           corner(0.6, true, {1, 1})};
  const std::vector<ProgressableFeature> b{corner(0.1, true, {0, 0}), corner(0.4, true, {1, 1.2}),
                                           corner(0.7, true, {1, 0.1})};
  const DoubleMapper mapper = matchFeatures(a, b);
  EXPECT_EQ(mapper.sourceValues().size(), 2u);
  EXPECT_NEAR(mapper.map(0.0), 0.1, 1e-12);
}

TEST(MatchFeatures, TwoCornersAtOneProgressAreAStateError) {
  const std::vector<ProgressableFeature> a{corner(0.3, true, {0, 0}), corner(0.3, true, {1, 1})};
  const std::vector<ProgressableFeature> b{corner(0.2, true, {0, 0}), corner(0.7, true, {1, 1})};
  try {
    matchFeatures(a, b);
    FAIL();
  } catch (const StateError& e) {
    EXPECT_STREQ(e.what(), "There can't be two features with the same progress.");
  }
}

}  // namespace
}  // namespace brisel
