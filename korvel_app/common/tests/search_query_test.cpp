#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "korvel_app/common/search_query.h"

namespace {

using korvel::common::SearchQuery;

TEST(SearchQuery, SplitsLowerCasedTextIntoTerms) {
  EXPECT_EQ(SearchQuery("  Hong   KONG\t").terms(), (std::vector<std::string>{"hong", "kong"}));
  EXPECT_EQ(SearchQuery("香港\u3000Ünïcode").terms(), (std::vector<std::string>{"香港", "ünïcode"}));
  EXPECT_TRUE(SearchQuery("a").isNotEmpty());
  EXPECT_FALSE(SearchQuery(" \n ").isNotEmpty());
  EXPECT_EQ(SearchQuery("Hong Kong"), SearchQuery("hong  kong"));
}

struct MatchCase {
  const char* name;
  std::string search;
  std::vector<std::optional<std::string>> values;
  bool expected;
};
void PrintTo(const MatchCase& c, std::ostream* os) { *os << c.name; }

class SearchQueryMatches : public ::testing::TestWithParam<MatchCase> {};

TEST_P(SearchQueryMatches, NeedsEveryTermSomewhere) {
  const MatchCase& c = GetParam();
  EXPECT_EQ(SearchQuery(c.search).matches(c.values), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    SearchQuery, SearchQueryMatches,
    ::testing::Values(MatchCase{"BothWordsSeparately", "hong   kong", {"HONG KONG 01"}, true},
                      MatchCase{"BothWordsJoined", "hong kong", {"Hongkong"}, true},
                      MatchCase{"OneWordMissing", "hong kong", {"Hong"}, false},
                      MatchCase{"TermsInAnyOrderAcrossValues", "socks hk", {"HK-01", std::nullopt, "Shadowsocks"}, true},
                      MatchCase{"TermDoesNotSpanTwoValues", "ab", {"a", "b"}, false},
                      MatchCase{"EmptySearchMatchesEverything", "   ", {std::nullopt}, true},
                      MatchCase{"NonAsciiCaseFolded", "ünï", {"ÜNÏCODE"}, true},
                      MatchCase{"NothingPresent", "a", {std::nullopt}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SearchQuery, MatchesTakesViewsAndPreparedText) {
  const std::string name = "Tokyo 02";
  EXPECT_TRUE(SearchQuery("tok 02").matches({name, std::nullopt}));
  EXPECT_TRUE(SearchQuery("tok 02").matchesText("tokyo 02\nvmess"));
  EXPECT_FALSE(SearchQuery("TOK").matchesText("TOKYO"));  // the text is taken as already lower-cased
}

}  // namespace
