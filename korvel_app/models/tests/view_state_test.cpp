#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "korvel_app/models/view_state.h"

namespace korvel::models {
namespace {

std::vector<PageLabel> labels(const List<NavigationItem>& items) {
  std::vector<PageLabel> out;
  for (const auto& item : items) out.push_back(item.label);
  return out;
}

using P = PageLabel;

TEST(Navigation, EntriesByWidthAndSettings) {
  struct Case {
    bool proxiesAvailable;
    bool openLogs;
    double width;
    std::vector<PageLabel> listed;
  };
  const Case cases[] = {
      {true, false, 601, {P::dashboard, P::proxies, P::profiles, P::requests, P::tools}},
      {true, true, 601, {P::dashboard, P::proxies, P::profiles, P::requests, P::logs, P::tools}},
      {true, true, 600, {P::dashboard, P::proxies, P::profiles, P::tools}},  // exactly 600 is narrow
      {false, true, 320, {P::dashboard, P::profiles, P::tools}},
      {false, false, 1280, {P::dashboard, P::profiles, P::requests, P::tools}},
  };
  for (const auto& c : cases) {
    const auto all = navigationItems(c.proxiesAvailable, c.openLogs);
    EXPECT_EQ(all.size(), 8u);
    EXPECT_EQ(labels(currentNavigationItems(all, c.width)), c.listed) << c.width << " " << c.openLogs;
  }
}

TEST(Navigation, ToolsPage) {
  const auto withLogs = navigationItems(true, true);
  EXPECT_EQ(labels(moreToolsItems(withLogs, ViewMode::desktop)), (std::vector<PageLabel>{P::dns, P::resources}));
  EXPECT_EQ(labels(moreToolsItems(withLogs, ViewMode::laptop)), (std::vector<PageLabel>{P::dns, P::resources}));
  EXPECT_EQ(labels(moreToolsItems(withLogs, ViewMode::mobile)),
            (std::vector<PageLabel>{P::requests, P::dns, P::resources, P::logs}));
  EXPECT_EQ(labels(moreToolsItems(navigationItems(true, false), ViewMode::mobile)),
            (std::vector<PageLabel>{P::requests, P::dns, P::resources}));
}

TEST(Navigation, IndexAndBuilders) {
  const auto narrow = currentNavigationItems(navigationItems(true, true), 400);
  EXPECT_EQ(navigationIndexOf(narrow, P::profiles), 2);
  EXPECT_EQ(navigationIndexOf(narrow, P::logs), 0);  // not listed at this width

  const PageBuilder dashboard([](QWidget*) -> QWidget* { return nullptr; });
  const auto built = navigationItems(true, true, [&](PageLabel label) {
    return label == P::dashboard ? dashboard : PageBuilder{};
  });
  EXPECT_EQ(built[0].builder, dashboard);
  EXPECT_FALSE(built[1].builder);
  // Equal entries compare equal: builders by identity, the rest by value.
  EXPECT_EQ(built, navigationItems(true, true, [&](PageLabel label) {
              return label == P::dashboard ? dashboard : PageBuilder{};
            }));
  EXPECT_NE(built, navigationItems(true, true));
}

Group viewGroup(std::string name, std::optional<bool> hidden) {
  return Group{.type = GroupType::Selector,
               .all = {Proxy{.name = "a", .type = "Shadowsocks", .now = std::nullopt},
                       Proxy{.name = "inner", .type = "Selector", .now = "a"}},
               .now = "inner",
               .hidden = hidden,
               .name = std::move(name)};
}

TEST(VisibleGroups, ByModeWithoutSelections) {
  const List<Group> groups{viewGroup("shown", false), viewGroup("unflagged", std::nullopt), viewGroup("hidden", true)};
  auto names = [](const List<Group>& list) {
    std::vector<std::string> out;
    for (const auto& g : list) out.push_back(g.name);
    return out;
  };
  EXPECT_TRUE(visibleGroups(groups, Mode::direct).empty());
  EXPECT_EQ(names(visibleGroups(groups, Mode::rule)), std::vector<std::string>{"shown"});
  EXPECT_EQ(names(visibleGroups(groups, Mode::global)), (std::vector<std::string>{"shown", "unflagged", "hidden"}));

  const auto visible = visibleGroups(groups, Mode::rule);
  EXPECT_EQ(visible[0].now, "");
  EXPECT_EQ(visible[0].all[0].now, std::nullopt);
  EXPECT_EQ(visible[0].all[1].now, "");

  // A selection change in the core leaves the list unchanged.
  Group reselected = viewGroup("shown", false);
  reselected.now = "a";
  EXPECT_EQ(visibleGroups({reselected}, Mode::rule), visibleGroups({viewGroup("shown", false)}, Mode::rule));
}

TEST(ThemeColors, DefaultOnlyInOrderAndVivid) {
  const auto colors = defaultPrimaryColors();
  EXPECT_TRUE(isDefaultThemeColors(kDefaultPrimaryColor, colors, ColorStyle::vivid));
  EXPECT_FALSE(isDefaultThemeColors(kDefaultPrimaryColor, colors, ColorStyle::soft));
  EXPECT_FALSE(isDefaultThemeColors(std::nullopt, colors, ColorStyle::vivid));
  std::vector<std::int64_t> reversed(colors.begin(), colors.end());
  std::reverse(reversed.begin(), reversed.end());
  EXPECT_FALSE(isDefaultThemeColors(kDefaultPrimaryColor, reversed, ColorStyle::vivid));
}

}  // namespace
}  // namespace korvel::models
