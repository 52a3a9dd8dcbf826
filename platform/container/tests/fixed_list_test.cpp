#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/container/fixed_list.h"

namespace {

using korvel::container::FixedList;

std::vector<std::string> items(const FixedList<std::string>& list) { return *list.list(); }

TEST(FixedList, KeepsTheNewestEntriesUpToItsBound) {
  struct Case {
    std::size_t bound;
    std::vector<std::string> added;
    std::vector<std::string> kept;
  };
  const std::vector<Case> cases = {
      {2, {"a", "b", "c"}, {"b", "c"}},
      {3, {"a", "b", "c", "d"}, {"b", "c", "d"}},
      {0, {"a", "b", "c", "d"}, {"a", "b", "c", "d"}},
      {3, {"a", "b", "c", "d", "e", "f", "g"}, {"e", "f", "g"}},
  };
  for (const auto& c : cases) {
    FixedList<std::string> list(c.bound);
    for (const auto& item : c.added) list = list.copyWithAdded(item);
    EXPECT_EQ(items(list), c.kept) << "bound " << c.bound;
    for (std::size_t i = 0; i < c.kept.size(); ++i) EXPECT_EQ(list[i], c.kept[i]);
  }
}

TEST(FixedList, BuildingTrimsTheGivenListFromTheFront) {
  std::vector<int> many(10'000);
  for (int i = 0; i < 10'000; ++i) many[i] = i;
  FixedList<int> unbounded(0, many);
  EXPECT_EQ(unbounded.size(), 10'000u);
  EXPECT_EQ(unbounded.version(), 0);

  FixedList<int> lastThree(3, many);
  EXPECT_EQ(*lastThree.list(), (std::vector<int>{9'997, 9'998, 9'999}));
}

TEST(FixedList, EveryChangeGivesAnUnequalValueWhileReadsOfOneStateAreEqual) {
  FixedList<std::string> first(2);
  const FixedList<std::string> sameState = first;
  EXPECT_EQ(first, sameState);

  FixedList<std::string> second = first.copyWithAdded("a");
  EXPECT_NE(first, second);
  EXPECT_EQ(second.version(), 1);
  FixedList<std::string> third = second.copyWithReplaced({{0, "A"}});
  EXPECT_NE(second, third);
  EXPECT_EQ(third[0], "A");
  EXPECT_EQ(std::hash<FixedList<std::string>>{}(third), std::hash<FixedList<std::string>>{}(FixedList(third)));

  // A copy has its own storage: unequal, version 0, same entries.
  FixedList<std::string> copy = third.clone();
  EXPECT_NE(copy, third);
  EXPECT_EQ(copy.version(), 0);
  EXPECT_EQ(items(copy), items(third));
  copy.add("b");
  EXPECT_EQ(third.size(), 1u);
}

TEST(FixedList, ClearingACloneGivesAnEmptyUnequalList) {
  FixedList<int> traffic(30);
  for (int i = 0; i < 31; ++i) traffic = traffic.copyWithAdded(i);
  EXPECT_EQ(traffic.size(), 30u);
  EXPECT_EQ(traffic[0], 1);  // the 31st sample dropped the oldest

  FixedList<int> cleared = traffic.clone();
  cleared.clear();
  EXPECT_TRUE(cleared.empty());
  EXPECT_EQ(cleared.version(), 0);
  EXPECT_NE(cleared, traffic);
  EXPECT_EQ(traffic.size(), 30u);
}

TEST(FixedList, TheReadOnlyViewIsMadeOncePerChange) {
  FixedList<int> list(5, {1, 2});
  auto view = list.list();
  EXPECT_EQ(list.list(), view);
  list.add(3);
  auto next = list.list();
  EXPECT_NE(next, view);
  EXPECT_EQ(*next, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(*view, (std::vector<int>{1, 2}));
}

TEST(FixedList, ReplacingRespectsTheRingOrderAndRejectsIndexesOutside) {
  FixedList<int> list(3);
  for (int i = 1; i <= 5; ++i) list = list.copyWithAdded(i);  // 3, 4, 5 with the ring wrapped
  list = list.copyWithReplaced({{0, 30}, {2, 50}});
  EXPECT_EQ(*list.list(), (std::vector<int>{30, 4, 50}));
  const auto before = list;
  EXPECT_THROW(list.copyWithReplaced({{1, 0}, {3, 0}}), std::out_of_range);
  EXPECT_EQ(*list.list(), (std::vector<int>{30, 4, 50}));
  EXPECT_EQ(list, before);
}

TEST(FixedList, ALongRunAtTheBoundKeepsExactlyTheNewestEntries) {
  FixedList<int> logs(5000);
  for (int i = 0; i < 12'345; ++i) logs = logs.copyWithAdded(i);
  ASSERT_EQ(logs.size(), 5000u);
  EXPECT_EQ(logs[0], 12'345 - 5000);
  EXPECT_EQ(logs[4999], 12'344);
  const auto view = logs.list();
  for (std::size_t i = 0; i < view->size(); ++i) ASSERT_EQ((*view)[i], 12'345 - 5000 + static_cast<int>(i));
}

}  // namespace
