#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "korvel_app/common/search_query.h"

namespace {

using korvel::common::SearchQuery;
using korvel::common::SearchTextCache;
using korvel::common::searchItems;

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
  EXPECT_TRUE(SearchQuery("tok 02").matchesPrepared("tokyo 02\nvmess"));
  EXPECT_FALSE(SearchQuery("TOK").matchesPrepared("TOKYO"));  // the text is taken as already lower-cased
}

struct SearchedRow {
  std::string name;
  std::optional<std::string> detail;
};
using SearchedTexts = std::vector<std::optional<std::string>>;

std::vector<std::string> namesOf(const std::vector<SearchedRow>& rows) {
  std::vector<std::string> names;
  for (const auto& r : rows) names.push_back(r.name);
  return names;
}

TEST(SearchItems, KeepsItemsWithEveryWordInAnyOfTheirTexts) {
  const std::vector<SearchedRow> rows{{"Foo bar", std::nullopt}, {"BAR", "a foo"}, {"foobar", {}}, {"foo", "baz"}};
  const auto textsOf = [](const SearchedRow& r) { return SearchedTexts{r.name, r.detail}; };
  EXPECT_EQ(namesOf(searchItems(rows, SearchQuery(" \t "), textsOf)), namesOf(rows));
  EXPECT_EQ(namesOf(searchItems(rows, SearchQuery("bar FOO"), textsOf)),
            (std::vector<std::string>{"Foo bar", "BAR", "foobar"}));
}

TEST(SearchItems, PreparesASharedItemsTextOnceWhileItLives) {
  int prepared = 0;
  const auto textsOf = [&](const std::shared_ptr<const SearchedRow>& r) {
    ++prepared;
    return SearchedTexts{r->name, r->detail};
  };
  SearchTextCache<SearchedRow> cache;
  auto hit = std::make_shared<const SearchedRow>(SearchedRow{"Tokyo", "vmess"});
  auto miss = std::make_shared<const SearchedRow>(SearchedRow{"Osaka", {}});
  std::vector<std::shared_ptr<const SearchedRow>> items{hit, miss};
  EXPECT_EQ(searchItems(items, SearchQuery("tok"), textsOf, &cache), (decltype(items){hit}));
  EXPECT_EQ(searchItems(items, SearchQuery("vmess tokyo"), textsOf, &cache), (decltype(items){hit}));
  EXPECT_EQ(prepared, 2);

  // An alias into a cached item is another item: its text is its own.
  struct Pair {
    SearchedRow a, b;
  };
  auto pair = std::make_shared<const Pair>(Pair{{"first", {}}, {"second", {}}});
  std::vector<std::shared_ptr<const SearchedRow>> aliases{{pair, &pair->a}, {pair, &pair->b}};
  EXPECT_EQ(searchItems(aliases, SearchQuery("second"), textsOf, &cache), (decltype(aliases){aliases[1]}));

  // Entries of items that are gone are dropped as the cache grows.
  for (int i = 0; i < 1000; ++i) {
    auto passing = std::make_shared<const SearchedRow>(SearchedRow{"row " + std::to_string(i), {}});
    searchItems(std::vector{passing}, SearchQuery("row"), textsOf, &cache);
  }
  EXPECT_LT(cache.size(), 200u);
  // Without a cache every search prepares again.
  prepared = 0;
  searchItems(items, SearchQuery("tok"), textsOf);
  EXPECT_EQ(prepared, 2);
}

}  // namespace
