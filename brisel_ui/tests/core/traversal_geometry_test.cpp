#include "brisel_ui/core/traversal_geometry.h"

#include <gtest/gtest.h>

#include <vector>

namespace brisel {
namespace {

// The focused control: x 100 … 150, y 100 … 150.
const QRectF kTarget(100, 100, 50, 50);

struct PickCase {
  const char* name;
  TraversalDirection direction;
  std::vector<QRectF> candidates;
  std::optional<std::size_t> expected;
};

void PrintTo(const PickCase& c, std::ostream* os) { *os << c.name; }

class PageSearchPick : public ::testing::TestWithParam<PickCase> {};

TEST_P(PageSearchPick, PicksByBandGapAndRow) {
  const PickCase& c = GetParam();
  EXPECT_EQ(pickOnPage(kTarget, c.direction, c.candidates), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PageSearchPick,
    ::testing::Values(
        // Up and down never leave their column.
        PickCase{"DownWithOnlyOutOfBandCandidates", TraversalDirection::down,
                 {{200, 200, 50, 50}, {0, 300, 60, 50}}, std::nullopt},
        PickCase{"UpWithOnlyOutOfBandCandidates", TraversalDirection::up, {{151, 0, 50, 50}}, std::nullopt},
        PickCase{"DownTakesTheSmallestGapInTheBand", TraversalDirection::down,
                 {{100, 300, 50, 50}, {130, 200, 80, 50}, {0, 160, 60, 50}}, 1},
        // Left and right fall back to the nearest row, whatever the distance along it.
        PickCase{"RightWithoutBandTakesTheNearestRow", TraversalDirection::right,
                 {{160, 300, 50, 50}, {600, 180, 50, 50}}, 1},
        PickCase{"LeftWithoutBandIgnoresWhatLiesBehind", TraversalDirection::left,
                 {{400, 110, 50, 50}, {0, 300, 50, 50}}, 1},
        PickCase{"RightInBandBeatsANearerRowOutside", TraversalDirection::right,
                 {{155, 160, 50, 50}, {500, 140, 50, 50}}, 1},
        // Gaps: touching counts as zero, overlapping as zero too; ties go to the centred one.
        PickCase{"ATouchingCandidateSortsFirst", TraversalDirection::down,
                 {{100, 160, 50, 50}, {100, 150, 50, 50}}, 1},
        PickCase{"NegativeGapsCountAsZero", TraversalDirection::down,
                 {{120, 150, 50, 50}, {100, 140, 50, 50}}, 1},
        // Only what lies beyond the edge counts.
        PickCase{"CentreShortOfTheEdgeIsNotAhead", TraversalDirection::up, {{100, 90, 50, 50}}, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(InScopePick, UpAndDownFallBackToTheNearestColumnInsideAScope) {
  const std::vector<QRectF> candidates{{200, 300, 50, 50}, {0, 200, 60, 50}};
  EXPECT_EQ(pickInScope(kTarget, TraversalDirection::down, candidates), 1u);
  EXPECT_EQ(pickOnPage(kTarget, TraversalDirection::down, candidates), std::nullopt);
}

TEST(InScopePick, PrefersTheNearestInBandAlongTheMove) {
  const std::vector<QRectF> candidates{{100, 400, 50, 50}, {140, 220, 50, 50}, {100, 100, 50, 50}};
  EXPECT_EQ(pickInScope(kTarget, TraversalDirection::down, candidates), 1u);
  EXPECT_EQ(pickInScope(kTarget, TraversalDirection::up, candidates), std::nullopt);
}

TEST(TraversalDirections, HaveTheirAxisAndOpposite) {
  EXPECT_TRUE(isVertical(TraversalDirection::up));
  EXPECT_FALSE(isVertical(TraversalDirection::left));
  EXPECT_EQ(opposite(TraversalDirection::left), TraversalDirection::right);
  EXPECT_EQ(opposite(TraversalDirection::down), TraversalDirection::up);
}

}  // namespace
}  // namespace brisel
