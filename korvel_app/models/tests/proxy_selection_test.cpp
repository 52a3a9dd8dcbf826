#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string>

#include "korvel_app/models/proxy_selection.h"

namespace korvel::models {
namespace {

Proxy member(const std::string& name, const std::string& type = "Shadowsocks") { return Proxy{.name = name, .type = type}; }

Group selectionGroup(const std::string& name, GroupType type, std::initializer_list<std::string> members,
            std::optional<std::string> now = std::nullopt, std::optional<std::string> testUrl = std::nullopt) {
  std::vector<Proxy> all;
  for (const auto& m : members) all.push_back(member(m));
  return Group{.type = type, .all = all, .now = std::move(now), .testUrl = std::move(testUrl), .name = name};
}

TEST(CurrentSelectedName, FollowsTheCoreOrTheSavedChoiceByGroupType) {
  struct Case {
    const char* what;
    Group group;
    std::string requested;
    std::string expected;
  };
  const Case cases[] = {
      {"url-test shows the core's choice", selectionGroup("G", GroupType::URLTest, {"a", "b"}, "a"), "b", "a"},
      {"fallback without a core choice takes the request", selectionGroup("G", GroupType::Fallback, {"a", "b"}), "b", "b"},
      {"selector takes a saved member", selectionGroup("G", GroupType::Selector, {"a", "b"}, "a"), "b", "b"},
      {"selector ignores an unknown saved name", selectionGroup("G", GroupType::Selector, {"a", "b"}, "a"), "zz", "a"},
      {"selector without members takes the request", selectionGroup("G", GroupType::Selector, {}, "a"), "zz", "zz"},
      {"nothing saved and no core choice", selectionGroup("G", GroupType::Selector, {"a"}), "", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(currentSelectedName(c.group, c.requested), c.expected) << c.what;
}

TEST(ResolveSelectedProxy, FollowsNestedGroupsToTheFinalProxy) {
  const GroupIndex groups(List<Group>{
      selectionGroup("Top", GroupType::Selector, {"Middle", "x"}, "x", "https://top/"),
      selectionGroup("Middle", GroupType::Selector, {"Bottom", "y"}, "y", "https://middle/"),
      selectionGroup("Bottom", GroupType::URLTest, {"hk", "jp"}, "jp"),
  });
  const SelectedMap selected{{"Top", "Middle"}, {"Middle", "Bottom"}, {"Bottom", "hk"}};

  // The last group passed has no test URL, so none is left.
  EXPECT_EQ(resolveSelectedProxy("Top", groups, selected),
            (SelectedProxyState{.proxyName = "jp", .group = true, .testUrl = std::nullopt}));
  EXPECT_EQ(resolveSelectedProxy("Middle", groups, SelectedMap{{"Middle", "y"}}),
            (SelectedProxyState{.proxyName = "y", .group = true, .testUrl = "https://middle/"}));
  // A plain proxy still resolves with the group flag; only the empty name does not.
  EXPECT_EQ(resolveSelectedProxy("hk", groups, selected), (SelectedProxyState{.proxyName = "hk", .group = true}));
  EXPECT_EQ(resolveSelectedProxy("", groups, selected), SelectedProxyState{});
}

TEST(ResolveSelectedProxy, StopsOnACycle) {
  const GroupIndex groups(List<Group>{
      selectionGroup("A", GroupType::Selector, {"B"}, "B"),
      selectionGroup("B", GroupType::Selector, {"A"}, "A"),
  });
  EXPECT_EQ(resolveSelectedProxy("A", groups, {}).proxyName, "A");
}

TEST(DelayStateOf, ReadsTheDelayOfTheResolvedProxyUnderTheRightUrl) {
  const GroupIndex groups(List<Group>{
      selectionGroup("Auto", GroupType::URLTest, {"hk", "jp"}, "jp", "https://auto/"),
      selectionGroup("Plain", GroupType::Selector, {"hk"}, "hk"),
  });
  const DelayMap delays{
      {"https://auto/", {{"jp", 80}, {"hk", 40}}},
      {"https://default/", {{"hk", 120}, {"jp", std::nullopt}}},
  };
  struct Case {
    const char* name;
    DelayState expected;
  };
  const Case cases[] = {
      {"Auto", {.delay = 80, .group = true}},   // its own test URL
      {"Plain", {.delay = 120, .group = true}}, // no test URL: the given one
      {"jp", {.delay = 0, .group = true}},      // recorded without a value
      {"nowhere", {.delay = 0, .group = true}},
      {"", {.delay = 0, .group = false}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(delayStateOf(delays, groups, c.name, {}, "https://default/"), c.expected) << c.name;
}

}  // namespace
}  // namespace korvel::models
