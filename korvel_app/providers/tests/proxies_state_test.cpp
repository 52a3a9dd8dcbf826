#include "korvel_app/providers/proxies_state.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "korvel_app/providers/app.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/database.h"
#include "platform/async/microtask.h"

namespace korvel::providers {
namespace {

using container::ProviderContainer;
using container::Ref;
using models::Group;
using models::GroupType;
using models::Mode;
using models::Proxy;

Group group(const std::string& name, std::vector<std::string> members, std::optional<bool> hidden = false,
            std::optional<std::string> testUrl = std::nullopt) {
  std::vector<Proxy> all;
  for (const auto& m : members) all.push_back(Proxy{.name = m, .type = "Vmess", .now = {}, .providerName = {}});
  return Group{.type = GroupType::Selector, .all = all, .now = members.empty() ? "" : members.front(),
               .hidden = hidden, .testUrl = std::move(testUrl), .name = name};
}

std::vector<std::string> names(const List<Group>& groups) {
  std::vector<std::string> out;
  for (const auto& g : groups) out.push_back(g.name);
  return out;
}

std::vector<std::vector<std::string>> members(const List<Group>& groups) {
  std::vector<std::vector<std::string>> out;
  for (const auto& g : groups) {
    out.emplace_back();
    for (const auto& m : g.all) out.back().push_back(m.name);
  }
  return out;
}

// The profile list without a database: one current profile whose choices the test sets.
class ProxiesStateTest : public ::testing::Test {
 protected:
  ProxiesStateTest()
      : container({profilesProvider.overrideWithBuild([](Ref, Profiles&) {
          models::Profile profile;
          profile.id = 1;
          return List<models::Profile>{profile};
        })}) {
    container.read(currentProfileIdProvider.notifier())->setValue(1);
  }

  void setGroups(List<Group> groups) { container.read(groupsProvider.notifier())->setValue(std::move(groups)); }
  void setMode(Mode mode) {
    container.read(patchClashConfigProvider.notifier())->updateState([mode](auto c) {
      c.mode = mode;
      return c;
    });
  }
  void setSelected(models::SelectedMap selected) {
    auto& profiles = *container.read(profilesProvider.notifier());
    auto list = container.read(profilesProvider).toVector();
    list[0].selectedMap = std::move(selected);
    profiles.setState(List<models::Profile>(std::move(list)));
  }
  void hideTimeouts() {
    container.read(proxiesStyleSettingProvider.notifier())->updateState([](auto s) {
      s.hideTimeoutProxies = true;
      return s;
    });
  }
  void recordDelays(const std::string& url, std::vector<std::pair<std::string, std::int64_t>> delays) {
    std::vector<std::pair<std::string, std::optional<std::int64_t>>> entries(delays.begin(), delays.end());
    container.read(delayDataSourceProvider.notifier())->setValue(models::DelayMap{{url, {entries}}});
  }
  std::string defaultUrl() { return container.read(patchClashConfigProvider).testUrl; }

  ProviderContainer container;
};

TEST_F(ProxiesStateTest, TheModeDecidesWhichGroupsShow) {
  setGroups({group("shown", {"a"}), group("hidden", {"b"}, true), group("unflagged", {"c"}, std::nullopt)});
  struct Case {
    Mode mode;
    std::vector<std::string> groups;
  };
  for (const auto& c : std::vector<Case>{{Mode::direct, {}},
                                         {Mode::rule, {"shown"}},
                                         {Mode::global, {"shown", "hidden", "unflagged"}}}) {
    setMode(c.mode);
    EXPECT_EQ(names(container.read(currentGroupsStateProvider).value), c.groups) << static_cast<int>(c.mode);
    EXPECT_EQ(names(container.read(proxiesTabStateProvider).groups), c.groups) << static_cast<int>(c.mode);
  }
  // The core's current choices are left out.
  setMode(Mode::rule);
  EXPECT_EQ(container.read(currentGroupsStateProvider).value[0].now, "");
}

TEST_F(ProxiesStateTest, SelectionsResolveThroughNestedGroups) {
  setMode(Mode::global);
  setGroups({group("A", {"B", "x"}, false, "https://a/"), group("B", {"C", "y"}, false, "https://b/"),
             group("C", {"z", "A"}), group("L", {"M"}), group("M", {"L"})});
  struct Case {
    const char* name;
    models::SelectedMap selected;
    std::string from;
    models::SelectedProxyState expected;
  };
  const std::vector<Case> cases = {
      {"three levels to the last group's URL", {}, "A", {.proxyName = "z", .group = true, .testUrl = std::nullopt}},
      {"a saved choice is followed", {{"B", "y"}}, "A", {.proxyName = "y", .group = true, .testUrl = "https://b/"}},
      {"a stale saved choice falls back to the core's", {{"A", "gone"}}, "A",
       {.proxyName = "z", .group = true, .testUrl = std::nullopt}},
      {"a cycle stops at the group it passed", {}, "L", {.proxyName = "L", .group = true, .testUrl = std::nullopt}},
      {"a saved choice that makes a cycle stops too", {{"C", "A"}}, "A",
       {.proxyName = "A", .group = true, .testUrl = std::nullopt}},
      {"a plain proxy", {}, "x", {.proxyName = "x", .group = true, .testUrl = std::nullopt}},
      {"the empty name", {}, "", {.proxyName = "", .group = false, .testUrl = std::nullopt}},
  };
  for (const auto& c : cases) {
    setSelected(c.selected);
    EXPECT_EQ(container.read(realSelectedProxyStateProvider(c.from)), c.expected) << c.name;
  }
  EXPECT_EQ(container.read(selectedProxyNameProvider("unknown")), std::nullopt);
  EXPECT_EQ(container.read(delayProvider(ProxyDelayKey{.proxyName = "x", .testUrl = {}})), std::nullopt);
}

TEST_F(ProxiesStateTest, TimedOutMembersHideOnlyFromTheNextTestBatch) {
  setGroups({group("G", {"a", "b", "c"})});
  hideTimeouts();
  auto keep = container.listen(visibleGroupsStateProvider, [](const auto&) {});
  recordDelays(defaultUrl(), {{"a", 0}, {"b", 0}, {"c", 120}});
  async::drainMicrotasks();
  // Results that arrive after the batch started do not hide anything yet.
  EXPECT_EQ(members(container.read(visibleGroupsStateProvider).value),
            (std::vector<std::vector<std::string>>{{"a", "b", "c"}}));
  container.read(sortNumProvider.notifier())->add();
  async::drainMicrotasks();
  // "a" is the group's current member and stays.
  EXPECT_EQ(members(container.read(visibleGroupsStateProvider).value),
            (std::vector<std::vector<std::string>>{{"a", "c"}}));
  // Cleared results clear the snapshot at once.
  container.read(delayDataSourceProvider.notifier())->setValue({});
  async::drainMicrotasks();
  EXPECT_EQ(members(container.read(visibleGroupsStateProvider).value),
            (std::vector<std::vector<std::string>>{{"a", "b", "c"}}));
}

TEST_F(ProxiesStateTest, SearchKeepsTheMembersThatHoldEveryTerm) {
  setGroups({group("G", {"alpha", "beta", "alphabet"}), group("H", {"gamma"})});
  struct Case {
    const char* text;
    std::vector<std::vector<std::string>> expected;
  };
  const std::vector<Case> cases = {
      {"   ", {{"alpha", "beta", "alphabet"}, {"gamma"}}},
      {"ALPHA", {{"alpha", "alphabet"}}},
      {"al bet", {{"alphabet"}}},
      {"vmess gam", {{"gamma"}}},  // the type counts as well
      {"nothing", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(members(container.read(filterGroupsStateProvider(c.text)).value), c.expected) << c.text;
  }
}

TEST_F(ProxiesStateTest, TestUrlFallsBackToTheConfiguredOne) {
  EXPECT_EQ(container.read(realTestUrlProvider(std::string(" https://given/ "))), "https://given/");
  EXPECT_EQ(container.read(realTestUrlProvider(std::string("  "))), defaultUrl());
  container.read(patchClashConfigProvider.notifier())->updateState([](auto c) {
    c.testUrl = " ";
    return c;
  });
  EXPECT_EQ(container.read(realTestUrlProvider(std::nullopt)), "");
}

}  // namespace
}  // namespace korvel::providers
