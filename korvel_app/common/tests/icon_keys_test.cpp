#include "korvel_app/common/icon_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvel::common {
namespace {

TEST(IconMatchKey, KeepsOnlyLowerCaseAsciiLettersAndDigits) {
  const struct {
    const char* name;
    const char* key;
  } cases[] = {
      {"Hong Kong 01", "hongkong01"},
      {"hong-kong-01", "hongkong01"},
      {"HONG_KONG_01", "hongkong01"},
      {"東京", ""},
      {"Ünïcödé", "ncd"},
      {"🇯🇵 Tokyo", "tokyo"},
      // The Kelvin sign lower-cases into an ASCII "k".
      {"\u212Aorea", "korea"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(iconMatchKey(c.name), c.key) << c.name;
}

struct Candidate {
  std::string key;
  std::size_t length = 0;
  int score = 0;
};

TEST(IconRank, HigherScoreFirstThenTheShorterKey) {
  std::vector<Candidate> candidates{{"eight888", 8, 2}, {"five5", 5, 2}, {"longest-of-all", 14, 3}, {"one", 3, 1}};
  sortByRank(candidates);
  std::vector<std::string> order;
  for (const Candidate& c : candidates) order.push_back(c.key);
  EXPECT_EQ(order, (std::vector<std::string>{"longest-of-all", "five5", "eight888", "one"}));
  EXPECT_TRUE(ranksBefore(Candidate{"a", 5, 2}, Candidate{"b", 8, 2}));
  EXPECT_FALSE(ranksBefore(Candidate{"a", 5, 2}, Candidate{"b", 5, 2})) << "equal candidates have no order";
}

}  // namespace
}  // namespace korvel::common
