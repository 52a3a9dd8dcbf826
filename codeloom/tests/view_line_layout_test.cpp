#include <gtest/gtest.h>

#include <random>

#include "codeloom/view_line_layout.h"

namespace korvel::codeloom {
namespace {

TEST(ViewLineLayoutTest, AnEmptyLayoutHasOneLineAtEveryHeight) {
  ViewLineLayout layout(10);
  layout.reset(0);
  EXPECT_EQ(layout.lineAtY(0), 0);
  EXPECT_EQ(layout.lineAtY(500), 0);
  EXPECT_EQ(layout.totalHeight(), 0);
  EXPECT_EQ(layout.visibleLine(3), 0);
}

TEST(ViewLineLayoutTest, HiddenLinesTakeNoRoomAndRowsSkipThem) {
  ViewLineLayout layout(10);
  layout.reset(10);
  layout.setCount(2, 3);
  layout.setHidden({{4, 7}, {9, 20}});
  EXPECT_EQ(layout.hiddenCount(), 4);
  struct Case {
    double y;
    std::int64_t line;
  };
  // Rows: 0 | 1 | 2 2 2 | 3 | 7 | 8, lines 4 to 6 and 9 hidden.
  for (const Case c : {Case{0, 0}, {15, 1}, {25, 2}, {49, 2}, {50, 3}, {60, 7}, {75, 8}, {1000, 8}, {-5, 0}}) {
    EXPECT_EQ(layout.lineAtY(c.y), c.line) << c.y;
  }
  EXPECT_EQ(layout.lineTop(4), 60);
  EXPECT_EQ(layout.lineTop(7), 60);
  EXPECT_EQ(layout.totalHeight(), 80);
  EXPECT_EQ(layout.visibleLine(5), 7);
  EXPECT_EQ(layout.visibleLine(3), 3);
  EXPECT_EQ(layout.visibleLine(9), 8);
  layout.setHidden({});
  EXPECT_EQ(layout.hiddenCount(), 0);
  EXPECT_EQ(layout.totalHeight(), 120);
}

TEST(ViewLineLayoutTest, SpliceReplacesLinesWithUnmeasuredOnesAndForgetsTheirHiding) {
  ViewLineLayout layout(1);
  layout.reset(6);
  layout.setDefaultCount(2);
  layout.setCount(1, 5);
  layout.setCount(4, 1);
  layout.setHidden({{2, 4}});
  layout.splice(1, 3, 1);  // lines 1 … 3 become one new line
  EXPECT_EQ(layout.lineCount(), 4);
  EXPECT_EQ(layout.hiddenCount(), 0);
  EXPECT_FALSE(layout.isMeasured(1));
  EXPECT_EQ(layout.count(1), 2);
  EXPECT_TRUE(layout.isMeasured(2));
  EXPECT_EQ(layout.totalHeight(), 2 + 2 + 1 + 2);
}

TEST(ViewLineLayoutTest, DefaultCountReachesOnlyUnmeasuredLines) {
  ViewLineLayout layout(1);
  layout.reset(4);
  EXPECT_TRUE(layout.setCount(0, 3));
  EXPECT_FALSE(layout.setCount(0, 3));
  layout.setDefaultCount(2.5);
  EXPECT_EQ(layout.totalHeight(), 3 + 3 * 2.5);
  layout.setDefaultCount(0);
  EXPECT_EQ(layout.defaultCount(), 2.5);
  layout.clearMeasurements();
  EXPECT_EQ(layout.totalHeight(), 4 * 2.5);
  EXPECT_FALSE(layout.isMeasured(0));
}

// Counts changed one by one on a built tree give what a plain sum gives.
TEST(ViewLineLayoutTest, FollowsAPlainModelThroughRandomChanges) {
  std::mt19937 random(7);
  ViewLineLayout layout(2);
  std::vector<double> counts(300, 1);
  std::vector<bool> hidden(300, false);
  layout.reset(300);
  const auto check = [&] {
    double top = 0;
    for (std::size_t line = 0; line < counts.size(); ++line) {
      ASSERT_DOUBLE_EQ(layout.lineTop(static_cast<std::int64_t>(line)), top * 2) << line;
      if (!hidden[line]) {
        ASSERT_EQ(layout.lineAtRow(top + counts[line] / 2), static_cast<std::int64_t>(line)) << line;
        top += counts[line];
      }
    }
    ASSERT_DOUBLE_EQ(layout.totalHeight(), top * 2);
  };
  for (int round = 0; round < 40; ++round) {
    for (int i = 0; i < 20; ++i) {
      const auto line = static_cast<std::int64_t>(random() % counts.size());
      const double count = 1 + static_cast<double>(random() % 4);
      layout.setCount(line, count);
      counts[static_cast<std::size_t>(line)] = count;
    }
    if (round % 10 == 0) {
      const auto start = static_cast<std::int64_t>(random() % 290);
      layout.setHidden({{start, start + 5}});
      std::fill(hidden.begin(), hidden.end(), false);
      std::fill(hidden.begin() + start, hidden.begin() + start + 5, true);
    }
    check();
  }
}

}  // namespace
}  // namespace korvel::codeloom
