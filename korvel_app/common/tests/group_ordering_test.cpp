#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "korvel_app/common/group_ordering.h"
#include "platform/records/json.h"

namespace korvel::common {
namespace {

using models::ComputeGroupsState;
using models::DelayMap;
using models::DelayState;
using models::Group;
using models::GroupType;
using models::ProxiesSortType;
using models::Proxy;

std::vector<std::string> namesOf(const List<Proxy>& members) {
  std::vector<std::string> names;
  for (const auto& m : members) names.push_back(m.name);
  return names;
}

std::vector<std::string> namesOf(const List<Group>& groups) {
  std::vector<std::string> names;
  for (const auto& g : groups) names.push_back(g.name);
  return names;
}

Json groupEntry(const std::string& name, const std::string& type, std::initializer_list<std::string> members) {
  Json all = Json::array();
  for (const auto& m : members) all.push_back(m);
  return Json{{"name", name}, {"type", type}, {"all", all}};
}

Json proxyEntry(const std::string& name, const std::string& type = "Shadowsocks") {
  return Json{{"name", name}, {"type", type}};
}

// The core's proxy list: every entry under its name, names in the given order.
models::ProxiesData proxiesData(std::initializer_list<Json> entries) {
  std::vector<std::pair<std::string, AnyValue>> map;
  std::vector<std::string> all;
  for (const auto& e : entries) {
    map.emplace_back(e["name"].get<std::string>(), AnyValue(e));
    all.push_back(e["name"].get<std::string>());
  }
  return {.proxies = map, .all = all};
}

TEST(BuildGroups, KeepsTheCoreGroupsInOrderAndDropsWhatIsNoGroup) {
  EXPECT_TRUE(buildGroups(ComputeGroupsState{}).empty());

  auto data = proxiesData({
      proxyEntry("hk"),
      proxyEntry("jp"),
      groupEntry("Proxy", "Selector", {"Auto", "hk", "gone", "jp"}),
      groupEntry("Auto", "URLTest", {"jp", "hk"}),
      groupEntry("Lower", "selector", {"hk"}),  // neither spelling: no group
      proxyEntry("DIRECT", "Direct"),
      groupEntry("Chain", "Relay", {}),
      // The configuration's own spellings count as well.
      groupEntry("Pick", "select", {"jp"}),
      groupEntry("Fast", "url-test", {"hk"}),
      groupEntry("Spread", "load-balance", {}),
  });
  // A name without an entry in the list is passed over, and so is an entry that is no object.
  data.all = List<std::string>(std::vector<std::string>{"hk", "Proxy", "missing", "Auto", "Lower", "DIRECT", "odd",
                                                        "Chain", "jp", "Pick", "Fast", "Spread"});
  data.proxies = [&] {
    auto entries = data.proxies.toVector();
    entries.emplace_back("odd", AnyValue(Json("text")));
    return Map<std::string, AnyValue>(entries);
  }();

  const List<Group> groups = buildGroups({.proxiesData = data});
  ASSERT_EQ(namesOf(groups), (std::vector<std::string>{"Proxy", "Auto", "Chain", "Pick", "Fast", "Spread"}));
  EXPECT_EQ(groups[0].type, GroupType::Selector);
  EXPECT_EQ(namesOf(groups[0].all), (std::vector<std::string>{"Auto", "hk", "jp"}));
  EXPECT_EQ(groups[0].all[0].type, "URLTest");
  EXPECT_EQ(groups[1].type, GroupType::URLTest);
  EXPECT_TRUE(groups[2].all.empty());
  EXPECT_EQ(groups[3].type, GroupType::Selector);
  EXPECT_EQ(namesOf(groups[3].all), (std::vector<std::string>{"jp"}));
  EXPECT_EQ(groups[4].type, GroupType::URLTest);
  EXPECT_EQ(groups[5].type, GroupType::LoadBalance);
}

TEST(BuildGroups, MalformedGroupEntryFails) {
  models::ProxiesData data{.proxies = {{"5", AnyValue(Json{{"type", "Selector"}, {"name", 5}})}}, .all = {"5"}};
  EXPECT_THROW((void)buildGroups({.proxiesData = data}), records::DecodeError);
}

TEST(BuildGroups, OrdersMembersByTheSortType) {
  auto data = proxiesData({
      groupEntry("G", "Selector", {"b", "A", "a", "c", "d"}),
      proxyEntry("b"),
      proxyEntry("A"),
      proxyEntry("a"),
      proxyEntry("c"),
      proxyEntry("d"),
  });
  const DelayMap delays{{"https://default/", {{"b", 120}, {"A", 0}, {"a", -1}, {"c", 35}, {"d", -2}}}};
  struct Case {
    ProxiesSortType sort;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {ProxiesSortType::none, {"b", "A", "a", "c", "d"}},
      {ProxiesSortType::name, {"A", "a", "b", "c", "d"}},
      // 35, 120, then untested, timed out and failed.
      {ProxiesSortType::delay, {"c", "b", "A", "a", "d"}},
  };
  for (const auto& c : cases) {
    auto groups = buildGroups(
        {.proxiesData = data, .sortType = c.sort, .delayMap = delays, .defaultTestUrl = " https://default/ "});
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(namesOf(groups[0].all), c.expected) << records::enumName(c.sort);
  }
}

TEST(BuildGroups, DelaySortUsesTheGroupTestUrlAndNestedSelections) {
  Json auto_ = groupEntry("Auto", "URLTest", {"jp"});
  auto_["now"] = "jp";
  auto_["testUrl"] = "https://auto/";
  Json top = groupEntry("Top", "Selector", {"hk", "Auto"});
  top["testUrl"] = "https://top/";
  auto data = proxiesData({top, auto_, proxyEntry("hk"), proxyEntry("jp")});
  // Under the top group's URL hk is slower than jp, which Auto reaches under its own URL.
  const DelayMap delays{{"https://top/", {{"hk", 90}, {"jp", 500}}}, {"https://auto/", {{"jp", 20}}}};
  auto groups = buildGroups({.proxiesData = data, .sortType = ProxiesSortType::delay, .delayMap = delays,
                             .defaultTestUrl = "https://default/"});
  EXPECT_EQ(namesOf(groups[0].all), (std::vector<std::string>{"Auto", "hk"}));
}

TEST(SortOfName, ComparesCodeUnitsWithoutCaseFolding) {
  auto sorted = [](std::initializer_list<std::string> names) {
    std::vector<Proxy> members;
    for (const auto& n : names) members.push_back(Proxy{.name = n, .type = "Http"});
    return namesOf(sortOfName(members));
  };
  EXPECT_EQ(sorted({"b", "A", "a"}), (std::vector<std::string>{"A", "a", "b"}));
  EXPECT_EQ(sorted({"ab", "a", "B"}), (std::vector<std::string>{"B", "a", "ab"}));
  // U+FF21 is one code unit above the surrogates of U+1F600, though its code point is lower.
  EXPECT_EQ(sorted({"\xEF\xBC\xA1", "\xF0\x9F\x98\x80", "z"}),
            (std::vector<std::string>{"z", "\xF0\x9F\x98\x80", "\xEF\xBC\xA1"}));
}

TEST(CompareDelayStates, RanksMeasuredUntestedTimedOutThenFailed) {
  struct Case {
    DelayState a;
    DelayState b;
    int sign;
  };
  const Case cases[] = {
      {{.delay = 35}, {.delay = 120}, -1},
      {{.delay = 120}, {.delay = 0}, -1},
      {{.delay = 0}, {.delay = -1}, -1},
      {{.delay = -1}, {.delay = -2}, -1},
      {{.delay = -5}, {.delay = -2}, -1},  // both failed: smaller first
      {{.delay = 1}, {.delay = 1}, 0},
      {{.delay = 50, .group = true}, {.delay = 50}, -1},
      {{.delay = 0}, {.delay = 0, .group = true}, 1},
  };
  for (const auto& c : cases) {
    auto sign = [](int v) { return (v > 0) - (v < 0); };
    EXPECT_EQ(sign(compareDelayStates(c.a, c.b)), c.sign) << c.a << " vs " << c.b;
    EXPECT_EQ(sign(compareDelayStates(c.b, c.a)), -c.sign) << c.b << " vs " << c.a;
  }
}

Group group(const std::string& name, GroupType type, std::initializer_list<Proxy> members,
            std::optional<std::string> now = std::nullopt, std::optional<std::string> testUrl = std::nullopt) {
  return Group{.type = type, .all = std::vector<Proxy>(members), .now = now, .testUrl = testUrl, .name = name};
}

Proxy proxy(const std::string& name, const std::string& type = "Vmess") { return Proxy{.name = name, .type = type}; }

TEST(HideTimedOutMembers, DropsMembersWhoseResolvedDelayIsBelowOne) {
  const List<Group> all = {
      group("Main", GroupType::Selector,
            {proxy("sel"), proxy("Auto", "URLTest"), proxy("block", "Reject"), proxy("dead"), proxy("zero"),
             proxy("untested"), proxy("unset"), proxy("fast"), proxy("slowest")},
            "fast"),
      group("Auto", GroupType::URLTest, {proxy("dead")}, "dead", "https://auto/"),
  };
  const DelayMap delays{
      {"https://default/",
       {{"sel", -1}, {"block", -1}, {"dead", -1}, {"zero", 0}, {"unset", std::nullopt}, {"fast", 40}, {"slowest", 1}}},
      {"https://auto/", {{"dead", -1}}},
  };
  const models::SelectedMap selected{{"Main", "sel"}};
  auto result = hideTimedOutMembers(all, "https://default/", delays, List<Group>{all[0]}, selected);
  ASSERT_EQ(result.size(), 1u);
  // The saved choice, the nested group and the reject policy stay whatever their delays.
  EXPECT_EQ(namesOf(result[0].all),
            (std::vector<std::string>{"sel", "Auto", "block", "untested", "unset", "fast", "slowest"}));
  EXPECT_EQ(result[0].with(&Group::all, List<Proxy>{}), all[0].with(&Group::all, List<Proxy>{}));
}

TEST(HideTimedOutMembers, GroupRules) {
  const DelayMap delays{
      {"https://default/", {{"a", -1}, {"b", 0}, {"c", 60}}},
      {"https://own/", {{"a", 25}, {"b", -1}, {"c", -1}}},
  };
  struct Case {
    const char* what;
    Group group;
    models::SelectedMap selected;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"every member timed out: all stay", group("G", GroupType::Selector, {proxy("a"), proxy("b")}), {}, {"a", "b"}},
      {"the group's own test URL", group("G", GroupType::Selector, {proxy("a"), proxy("b"), proxy("c")}, {}, "https://own/"),
       {}, {"a"}},
      {"the core's choice of a URL test group stays",
       group("G", GroupType::URLTest, {proxy("a"), proxy("b"), proxy("c")}, "b"), {{"G", "c"}}, {"b", "c"}},
      {"selector without a saved choice keeps its current member",
       group("G", GroupType::Selector, {proxy("a"), proxy("b"), proxy("c")}, "a"), {}, {"a", "c"}},
  };
  for (const auto& c : cases) {
    // Groups not among all groups are their own base.
    auto result = hideTimedOutMembers({}, "https://default/", delays, List<Group>{c.group}, c.selected);
    ASSERT_EQ(result.size(), 1u) << c.what;
    EXPECT_EQ(namesOf(result[0].all), c.expected) << c.what;
  }
  EXPECT_TRUE(hideTimedOutMembers({}, "https://default/", delays, {}, {}).empty());
  // Without any recorded delays nothing is hidden.
  const Group g = group("G", GroupType::Selector, {proxy("a"), proxy("b")});
  EXPECT_EQ(hideTimedOutMembers({g}, "https://default/", {}, {g}, {}), List<Group>{g});
}

}  // namespace
}  // namespace korvel::common
