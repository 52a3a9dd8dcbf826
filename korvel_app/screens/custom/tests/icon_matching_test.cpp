// The icon picker's matching: scores of icon names against a group's name, the rank and the cap
// of the suggestions, the tabs with the recently used icons, the tab the page opens on, the
// search sections, and the memo that sends many icons to a background run.

#include "korvel_app/screens/custom/icon/icon_matching.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "korvel_app/screens/components/icon_grid.h"

namespace korvel::screens::custom {
namespace icon_matching_test {

using detail::IconMatch;
using detail::IconSource;
using detail::SuggestionMemo;
using models::IconSet;
using models::IconSetIcon;

IconSetIcon iconNamed(const std::string& name, const std::string& set = "flags") {
  return {.name = name, .url = "https://icons.example/" + set + "/" + name};
}

IconSet setOf(std::int64_t id, const std::string& name, const std::vector<std::string>& files) {
  std::vector<IconSetIcon> icons;
  for (const std::string& file : files) icons.push_back(iconNamed(file, name));
  return {.id = id, .name = name, .icons = List<IconSetIcon>(std::move(icons))};
}

std::vector<std::string> urlsOf(const std::vector<IconSetIcon>& icons) {
  std::vector<std::string> urls;
  for (const IconSetIcon& icon : icons) urls.push_back(icon.url);
  return urls;
}

TEST(MatchIconNames, ScoresEqualKeysThenNamesInTheTargetThenTheTargetInNames) {
  const struct {
    const char* name;
    int score;  // 0: no match
  } cases[] = {
      {"hong_kong.png", 3},      // both give "hongkong"
      {"kong.svg", 2},           // the target holds "kong"
      {"hongkong-flag.png", 1},  // "hongkongflag" holds the target
      {"hk.png", 0},
      {"ko.png", 0},          // too short to be held
      {".hong_kong.png", 1},  // a name opening with its dot is not cut: "hongkongpng"
      {"東京.png", 0},        // an empty key never matches
  };
  std::vector<std::string> names;
  for (const auto& c : cases) names.push_back(c.name);
  const std::vector<IconMatch> matches = detail::matchIconNames(names, "Hong Kong");
  for (std::size_t i = 0; i < names.size(); ++i) {
    const auto found = std::find_if(matches.begin(), matches.end(), [&](const IconMatch& m) { return m.index == i; });
    const int score = found == matches.end() ? 0 : found->score;
    EXPECT_EQ(score, cases[i].score) << cases[i].name;
  }
  // In name order, with the length of the name's key.
  ASSERT_GE(matches.size(), 3u);
  EXPECT_EQ(matches[0], (IconMatch{.index = 0, .length = 8, .score = 3}));
  EXPECT_EQ(matches[1], (IconMatch{.index = 1, .length = 4, .score = 2}));
  EXPECT_EQ(matches[2], (IconMatch{.index = 2, .length = 12, .score = 1}));
}

TEST(MatchIconNames, AShortTargetMatchesOnlyTheSameKeyAndAnEmptyOneNothing) {
  const std::vector<std::string> names{"hk.png", "hkg.png", "hong_kong.png", "HK"};
  const std::vector<IconMatch> matches = detail::matchIconNames(names, "HK");
  ASSERT_EQ(matches.size(), 2u);
  EXPECT_EQ(matches[0].index, 0u);
  EXPECT_EQ(matches[1].index, 3u);
  EXPECT_TRUE(detail::matchIconNames(names, "🇭🇰 ·").empty());
}

TEST(RankIconMatches, KeepsTheFirstPerAddressRanksAndCapsAt24) {
  std::vector<ScoredIcon> scored;
  for (int i = 0; i < 30; ++i)
    scored.push_back({.icon = iconNamed("n" + std::to_string(i)), .length = std::size_t(30 - i), .score = 1});
  scored.push_back({.icon = iconNamed("best"), .length = 40, .score = 3});
  // A later entry of an address already listed is dropped, whatever its score.
  scored.push_back({.icon = iconNamed("n0"), .length = 1, .score = 3});
  const std::vector<IconSetIcon> ranked = rankIconMatches(scored);
  ASSERT_EQ(ranked.size(), kMaxRankedIcons);
  EXPECT_EQ(ranked[0].name, "best");
  EXPECT_EQ(ranked[1].name, "n29") << "the shortest key among equal scores";
  EXPECT_EQ(ranked.back().name, "n7");
}

database::IconRecord recordOf(const std::string& url) { return {.url = url, .lastAccessed = 1}; }

TEST(IconSourcesOf, SuggestionsComeFirstAndAnAddressInASetAndTheRecentOnesShowsOnce) {
  const List<IconSet> sets{setOf(1, "flags", {"hong_kong.png", "japan.png"}), setOf(2, "empty", {}),
                           setOf(3, "services", {"video.svg"})};
  const IconSetIcon hongKong = iconNamed("hong_kong.png", "flags");
  const std::vector<ScoredIcon> suggestions{{.icon = hongKong, .length = 8, .score = 3}};
  const std::vector<database::IconRecord> recent{
      recordOf(hongKong.url), recordOf("https://cdn.example/a/hk_office.png"), recordOf("data:image/png;base64,AAAA")};
  const std::vector<IconSource> sources = iconSourcesOf(sets, recent, suggestions, "Hong Kong", "Suggested");
  ASSERT_EQ(sources.size(), 3u) << "the set without icons gives no tab";
  EXPECT_EQ(sources[0].key, "recommended");
  EXPECT_EQ(sources[0].title, "Suggested");
  EXPECT_EQ(urlsOf(sources[0].icons), (std::vector<std::string>{hongKong.url, "https://cdn.example/a/hk_office.png",
                                                                "data:image/png;base64,AAAA"}));
  EXPECT_EQ(sources[0].icons[1].name, "hk_office.png");
  EXPECT_EQ(sources[0].icons[2].name, "") << "an inline image has no name";
  EXPECT_EQ(sources[1].key, "1");
  EXPECT_EQ(sources[1].title, "flags");
  EXPECT_EQ(sources[2].key, "3");

  // A recent icon's name is matched too and ranked with the suggestions.
  const std::vector<IconSource> ranked =
      iconSourcesOf(sets, {recordOf("https://cdn.example/kong.png")}, {{.icon = iconNamed("japan.png"), .score = 1}},
                    "Hong Kong", "Suggested");
  EXPECT_EQ(ranked[0].icons.front().url, "https://cdn.example/kong.png");

  EXPECT_EQ(iconSourcesOf({}, {}, {}, "Hong Kong", "Suggested").size(), 0u);
}

TEST(DefaultIconTab, TheChosenTabThenTheSetOfTheCurrentIconThenTheFirst) {
  const IconSource recommended{.key = "recommended", .icons = {iconNamed("a.png")}};
  const IconSource flags{.key = "1", .icons = {iconNamed("a.png"), iconNamed("b.png")}};
  const IconSource services{.key = "3", .icons = {iconNamed("c.png", "services")}};
  const std::vector<IconSource> sources{recommended, flags, services};
  const std::string inSets = iconNamed("c.png", "services").url;
  EXPECT_EQ(defaultIconTab(sources, std::string("1"), inSets), "1");
  EXPECT_EQ(defaultIconTab(sources, std::string("gone"), inSets), "3") << "suggestions exist, yet the set's tab opens";
  EXPECT_EQ(defaultIconTab(sources, std::nullopt, iconNamed("a.png").url), "1")
      << "an icon in the suggestions and a set opens the set";
  EXPECT_EQ(defaultIconTab(sources, std::nullopt, std::string("https://elsewhere.example/x.png")), "recommended");
  EXPECT_EQ(defaultIconTab(sources, std::nullopt, std::nullopt), "recommended");
  EXPECT_EQ(defaultIconTab({}, std::nullopt, inSets), std::nullopt);
}

TEST(IconSearchSections, MatchLabelsLeaveOutAddressesShownBeforeAndSkipEmptyTabs) {
  const IconSetIcon unitedKingdom = iconNamed("united_kingdom.png");
  const std::vector<IconSource> sources{
      {.key = "recommended", .title = "Suggested", .icons = {unitedKingdom}},
      {.key = "1", .title = "flags", .icons = {unitedKingdom, iconNamed("united_states.png"), iconNamed("japan.png")}},
      {.key = "3", .title = "services", .icons = {iconNamed("video.svg", "services")}},
      {.key = "4", .title = "more", .icons = {iconNamed("united_arab_emirates.png", "more")}}};
  IconLabelCache labels;
  const IconLabelOf labelOf = [&](const IconSetIcon& icon) -> const std::string& { return labels.labelOf(icon); };
  const std::vector<IconSearchSection> sections = iconSearchSections(sources, common::SearchQuery("united "), labelOf);
  ASSERT_EQ(sections.size(), 3u);
  EXPECT_EQ(sections[0].title, "Suggested");
  EXPECT_EQ(urlsOf(sections[1].icons), (std::vector<std::string>{iconNamed("united_states.png").url}));
  EXPECT_EQ(sections[2].title, "more");
  EXPECT_TRUE(iconSearchSections(sources, common::SearchQuery("png"), labelOf).empty())
      << "the extension is no part of the label";
}

List<IconSet> manyIcons(std::size_t count, const std::string& first) {
  std::vector<std::string> files{first};
  for (std::size_t i = 1; i < count; ++i) files.push_back("icon_" + std::to_string(i) + ".png");
  return {setOf(1, "big", files)};
}

TEST(SuggestionMemo, MatchesFewerThan1000IconsAtOnceAndHandsMoreToABackgroundRun) {
  SuggestionMemo memo;
  EXPECT_FALSE(memo.update({.sets = manyIcons(999, "hong_kong.png"), .name = "Hong Kong"}));
  ASSERT_TRUE(memo.suggestions());
  ASSERT_EQ(memo.suggestions()->size(), 1u);
  EXPECT_EQ(memo.suggestions()->front().icon.name, "hong_kong.png");
  EXPECT_FALSE(memo.update({.sets = manyIcons(999, "hong_kong.png"), .name = "Hong Kong"})) << "the same key: nothing";

  const auto run = memo.update({.sets = manyIcons(1000, "kong.png"), .name = "Hong Kong"});
  ASSERT_TRUE(run);
  EXPECT_EQ(run->icons.size(), 1000u);
  EXPECT_EQ(memo.suggestions()->front().icon.name, "hong_kong.png") << "the previous suggestions stay meanwhile";
  std::vector<std::string> names;
  for (const IconSetIcon& icon : run->icons) names.push_back(icon.name);
  EXPECT_TRUE(memo.land(run->key, run->icons, detail::matchIconNames(names, run->key.name)));
  EXPECT_EQ(memo.suggestions()->front().icon.name, "kong.png");
  EXPECT_EQ(memo.suggestions()->front().score, 2);
}

TEST(SuggestionMemo, OnlyTheRunOfTheCurrentKeyLands) {
  SuggestionMemo memo;
  const auto first = memo.update({.sets = manyIcons(1200, "hong_kong.png"), .name = "Hong Kong"});
  const auto second = memo.update({.sets = manyIcons(1500, "kong.png"), .name = "Hong Kong"});
  ASSERT_TRUE(first && second);
  EXPECT_FALSE(memo.suggestions()) << "none at first";
  const std::uint64_t version = memo.version();
  EXPECT_FALSE(memo.land(first->key, first->icons, {{.index = 0, .length = 8, .score = 3}}));
  EXPECT_FALSE(memo.suggestions());
  EXPECT_EQ(memo.version(), version);
  EXPECT_TRUE(memo.land(second->key, second->icons, {}));
  ASSERT_TRUE(memo.suggestions());
  EXPECT_TRUE(memo.suggestions()->empty()) << "a failed run lands as no suggestions";
}

}  // namespace icon_matching_test
}  // namespace korvel::screens::custom
