#include "korvel_app/common/history_merge.h"

#include <gtest/gtest.h>

#include <string>

namespace korvel::common {
namespace {

struct Connection {
  std::string id;
  int upload = 0;
  bool operator==(const Connection&) const = default;
};

// "c" is the previous entry, "c+" the same connection in the snapshot with newer counters.
List<Connection> connections(std::initializer_list<const char*> names) {
  std::vector<Connection> out;
  for (std::string name : names) {
    const bool newer = name.back() == '+';
    if (newer) name.pop_back();
    out.push_back({name, newer ? 1 : 0});
  }
  return out;
}

TEST(MergeKeepingHistory, KeepsWhatLeftTheSnapshotBeforeItsFirstEntry) {
  struct Case {
    const char* name;
    List<Connection> previous, incoming;
    std::size_t maxLength;
    List<Connection> expected;
  };
  const Case cases[] = {
      {"overlap", connections({"a", "b", "c"}), connections({"c+", "d"}), 4000, connections({"a", "b", "c+", "d"})},
      {"no match", connections({"a", "b"}), connections({"x", "y"}), 4000, connections({"a", "b", "x", "y"})},
      {"match at the start", connections({"a", "b"}), connections({"a+", "z"}), 4000, connections({"a+", "z"})},
      {"empty snapshot", connections({"a", "b"}), connections({}), 4000, connections({})},
      {"nothing before", connections({}), connections({"x"}), 4000, connections({"x"})},
      {"cut to the bound", connections({"a", "b", "c"}), connections({"c+", "d"}), 3, connections({"a", "b", "c+"})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(mergeKeepingHistory(c.previous, c.incoming, c.maxLength, &Connection::id), c.expected);
  }
  // Without a key, entries match only when equal: the newer "c+" is not the old "c".
  EXPECT_EQ(mergeKeepingHistory(connections({"a", "c"}), connections({"c+"}), 10), connections({"a", "c", "c+"}));
}

}  // namespace
}  // namespace korvel::common
