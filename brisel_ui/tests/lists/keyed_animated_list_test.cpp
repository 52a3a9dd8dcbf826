#include "brisel_ui/lists/keyed_animated_list.h"

#include <gtest/gtest.h>

#include <string>

#include "brisel_ui/tests/widget_test_support.h"

namespace brisel {
namespace {

using std::chrono::milliseconds;
using Rows = KeyedAnimatedRows<int, int>;

std::vector<int> range(int from, int to) {
  std::vector<int> v;
  for (int i = from; i < to; ++i) v.push_back(i);
  return v;
}

std::string phases(const Rows& rows) {
  std::string s;
  for (const auto& row : rows.rows())
    s += row.phase == RowPhase::entering ? 'e' : row.phase == RowPhase::leaving ? 'l' : 's';
  return s;
}

class KeyedAnimatedListTest : public ::testing::Test {
 protected:
  test::ManualFrames manual;
  Rows rows{manual.frames, {1, 2, 3, 4}, [](const int& i) { return i; }};
};

TEST_F(KeyedAnimatedListTest, RemovedRowsLeaveInPlaceAndNewOnesEnter) {
  rows.setItems({1, 3, 5});
  std::vector<int> keys;
  for (const auto& row : rows.rows()) keys.push_back(row.key);
  EXPECT_EQ(keys, (std::vector<int>{1, 2, 3, 5, 4}));
  EXPECT_EQ(phases(rows), "slsel");
  EXPECT_TRUE(rows.isAnimating());
  manual.clock.advance(milliseconds(0));
  manual.clock.advance(milliseconds(320));
  EXPECT_EQ(phases(rows), "sss");
  EXPECT_EQ(rows.generation(), 1);
}

TEST_F(KeyedAnimatedListTest, AChangeDuringAnimationSettlesTheFirstOne) {
  rows.setItems({1, 2});
  rows.setItems({2, 7});
  EXPECT_EQ(phases(rows), "lse") << "3 and 4 were dropped when the first change settled";
}

TEST_F(KeyedAnimatedListTest, FiftyOneChangesAreNotAnimatedFiftyAre) {
  // 30 added and 21 removed: 51 changes.
  Rows big(manual.frames, range(0, 25), [](const int& i) { return i; });
  std::vector<int> next = range(21, 25);
  for (int i = 100; i < 130; ++i) next.push_back(i);
  big.setItems(next);
  EXPECT_FALSE(big.isAnimating());
  EXPECT_EQ(big.rows().size(), next.size());
  EXPECT_EQ(phases(big).find_first_not_of('s'), std::string::npos);

  Rows fifty(manual.frames, range(0, 25), [](const int& i) { return i; });
  std::vector<int> almost = range(20, 25);
  for (int i = 100; i < 130; ++i) almost.push_back(i);
  fifty.setItems(almost);  // 30 added, 20 removed
  EXPECT_TRUE(fifty.isAnimating());
}

}  // namespace
}  // namespace brisel
