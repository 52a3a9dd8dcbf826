#include "brisel_ui/lists/extent_list.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace brisel {
namespace {

ExtentList::Estimator uniform(double extent) {
  return [extent](std::optional<std::size_t>) { return extent; };
}

ExtentList listOf(const std::vector<double>& extents) {
  ExtentList list;
  list.resize(extents.size(), uniform(1));
  for (std::size_t i = 0; i < extents.size(); ++i) list.storeExtent(i, extents[i]);
  return list;
}

TEST(ExtentList, AnEmptyListHasNoItemAtAnyOffset) {
  ExtentList list;
  EXPECT_EQ(list.totalExtent(), 0);
  EXPECT_EQ(list.itemAtOffset(0), std::nullopt);
  EXPECT_EQ(list.capacity(), 16u);
}

TEST(ExtentList, OffsetsAndItemsAtOffsetsFollowThePartialSums) {
  ExtentList list = listOf({10, 20, 30});
  const std::vector<double> offsets = {0, 10, 30, 60};
  for (std::size_t i = 0; i < offsets.size(); ++i) EXPECT_EQ(list.offsetOf(i), offsets[i]) << i;
  struct Case {
    double offset;
    std::optional<std::size_t> item;
  };
  for (const Case& c : std::vector<Case>{{0, 0}, {9.99, 0}, {10, 1}, {59.9, 2}, {60, std::nullopt}, {-5, 0}})
    EXPECT_EQ(list.itemAtOffset(c.offset), c.item) << c.offset;
}

TEST(ExtentList, ItemsOfZeroExtentArePassedOver) {
  ExtentList list = listOf({10, 0, 0, 5});
  EXPECT_EQ(list.itemAtOffset(10), 3u);
}

TEST(ExtentList, AUniformEstimateFillsWithoutAskingPerItem) {
  ExtentList list;
  int perItemCalls = 0;
  list.resize(50'000, [&](std::optional<std::size_t> index) {
    if (index) ++perItemCalls;
    return 48.0;
  });
  EXPECT_EQ(list.totalExtent(), 2'400'000);
  EXPECT_EQ(perItemCalls, 0);
  EXPECT_EQ(list.capacity(), 65'536u);
  EXPECT_EQ(list.offsetOf(40'000), 40'000 * 48.0);
  EXPECT_EQ(list.itemAtOffset(40'000 * 48.0 + 47), 40'000u);
}

TEST(ExtentList, WithoutAUniformEstimateEachNewItemIsEstimatedOnceInOrder) {
  for (double noUniform : {0.0, -1.0, std::nan("")}) {
    ExtentList list;
    list.resize(2, uniform(5));
    std::vector<std::size_t> asked;
    list.resize(5, [&](std::optional<std::size_t> index) {
      if (!index) return noUniform;
      asked.push_back(*index);
      return double(*index);
    });
    EXPECT_EQ(asked, (std::vector<std::size_t>{2, 3, 4}));
    EXPECT_EQ(list.totalExtent(), 10 + 2 + 3 + 4);
    asked.clear();
    list.resize(3, [&](std::optional<std::size_t> index) {
      if (index) asked.push_back(*index);
      return noUniform;
    });
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(list.totalExtent(), 12);
  }
}

TEST(ExtentList, ShrinkingSumsTheShorterSideWithTheSameResult) {
  const std::vector<double> extents = {1.1, 2.2, 3.3, 4.4, 5.5, 6.6, 7.7, 8.8, 9.9, 10.1};
  ExtentList dropFour = listOf(extents);
  dropFour.resize(6, uniform(1));
  ExtentList dropFive = listOf(extents);
  dropFive.resize(5, uniform(1));
  EXPECT_NEAR(dropFour.totalExtent(), 1.1 + 2.2 + 3.3 + 4.4 + 5.5 + 6.6, 1e-9);
  EXPECT_NEAR(dropFive.totalExtent(), 1.1 + 2.2 + 3.3 + 4.4 + 5.5, 1e-9);
  EXPECT_NEAR(dropFour.offsetOf(5), dropFive.totalExtent(), 1e-9);
}

TEST(ExtentList, ItemsAllMeasuredToZeroLeaveExactlyZero) {
  ExtentList list = listOf({0.1, 0.2, 0.7, 1e-3, 3.3});
  for (std::size_t i = 0; i < list.length(); ++i) list.storeExtent(i, 0);
  EXPECT_EQ(list.totalExtent(), 0.0);
  EXPECT_EQ(list.itemAtOffset(0), std::nullopt);
}

TEST(ExtentList, AChangedExtentUpdatesTotalAndLaterOffsetsInPlace) {
  ExtentList list = listOf({10, 20, 30, 40});
  EXPECT_EQ(list.offsetOf(3), 60);
  ASSERT_TRUE(list.hasTree());
  list.storeExtent(1, 25);
  EXPECT_TRUE(list.hasTree());
  EXPECT_EQ(list.totalExtent(), 105);
  EXPECT_EQ(list.offsetOf(2), 35);
  EXPECT_EQ(list.offsetOf(4), 105);
  EXPECT_EQ(list.itemAtOffset(35), 2u);
}

TEST(ExtentList, CapacityDoublesAndHalvesWithAFloorOf16) {
  ExtentList list;
  list.resize(1000, uniform(2));
  EXPECT_EQ(list.capacity(), 1024u);
  list.resize(10, uniform(2));
  EXPECT_EQ(list.capacity(), 16u);
  EXPECT_EQ(list.totalExtent(), 20);
  list.resize(16, uniform(2));
  list.resize(17, uniform(2));
  EXPECT_EQ(list.capacity(), 32u);
}

TEST(ExtentList, ExtentsLeftBehindByAShrinkNeverChangeAnAnswer) {
  std::vector<double> extents;
  for (int i = 0; i < 20; ++i) extents.push_back(3 + i);
  ExtentList shrunk = listOf(extents);
  shrunk.resize(17, uniform(1));
  EXPECT_EQ(shrunk.capacity(), 32u);
  EXPECT_EQ(shrunk[17], 20);  // kept in storage
  ExtentList alone = listOf(std::vector<double>(extents.begin(), extents.begin() + 17));
  for (std::size_t i = 0; i <= 17; ++i) EXPECT_EQ(shrunk.offsetOf(i), alone.offsetOf(i)) << i;
  for (double offset = 0; offset < alone.totalExtent() + 30; offset += 2.5)
    EXPECT_EQ(shrunk.itemAtOffset(offset), alone.itemAtOffset(offset)) << offset;
}

}  // namespace
}  // namespace brisel
