// Moving one item of a list, and saving an edited card list over the stored one.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "korvel_app/models/config.h"
#include "korvel_app/models/enum_constants.h"
#include "korvel_app/models/reorder_list.h"

namespace korvel::models {
namespace {

using enum DashboardWidget;

TEST(ReorderList, MovesOneItemToItsFinalIndexAndLeavesTheGivenListAlone) {
  struct Case {
    std::size_t from, to;
    std::vector<std::string> expected;
  };
  const std::vector<std::string> items{"a", "b", "c", "d"};
  const Case cases[] = {
      {0, 3, {"b", "c", "d", "a"}}, {3, 0, {"d", "a", "b", "c"}}, {1, 2, {"a", "c", "b", "d"}},
      {2, 1, {"a", "c", "b", "d"}}, {2, 2, {"a", "b", "c", "d"}},
      // Outside the list: nothing moves, or the item goes last.
      {4, 0, {"a", "b", "c", "d"}}, {0, 9, {"b", "c", "d", "a"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(reorderList(items, c.from, c.to), c.expected) << c.from << " -> " << c.to;
  }
  EXPECT_EQ(items, (std::vector<std::string>{"a", "b", "c", "d"}));
  const List<int> list{1, 2, 3};
  const List<int> moved = reorderList(list, 0, 2);
  EXPECT_EQ(moved, (List<int>{2, 3, 1}));
  EXPECT_EQ(list, (List<int>{1, 2, 3}));
  EXPECT_FALSE(moved.sharesStorageWith(list));
}

TEST(ToggleSetMember, RemovesAHeldValueAddsAMissingOneAndLeavesTheGivenSetAlone) {
  const Set<std::string> set{"a", "b", "c"};
  EXPECT_EQ(toggleSetMember(set, std::string("b")).items(), (std::vector<std::string>{"a", "c"}));
  EXPECT_EQ(toggleSetMember(set, std::string("d")).items(), (std::vector<std::string>{"a", "b", "c", "d"}));
  EXPECT_EQ(toggleSetMember(Set<std::string>(), std::string("a")).items(), (std::vector<std::string>{"a"}));
  EXPECT_EQ(toggleSetMember(toggleSetMember(set, std::string("a")), std::string("a")), set);
  EXPECT_EQ(set.items(), (std::vector<std::string>{"a", "b", "c"}));
}

TEST(MergeDashboardWidgets, KeepsTheCardsOfOtherPlatformsWhereTheyWere) {
  struct Case {
    const char* name;
    List<DashboardWidget> visible;
    List<DashboardWidget> stored;
    List<DashboardWidget> expected;
  };
  // vpnButton is offered on no desktop: there it is a card of another platform.
  const Case cases[] = {
      {"reordered around it: it stays after the card that preceded it",
       {networkSpeed, currentOutbound, outboundMode},
       {currentOutbound, vpnButton, networkSpeed, outboundMode},
       {networkSpeed, currentOutbound, vpnButton, outboundMode}},
      {"at the start it stays at the start",
       {outboundMode, currentOutbound},
       {vpnButton, currentOutbound, outboundMode},
       {vpnButton, outboundMode, currentOutbound}},
      {"removed cards are gone, the hidden one keeps its neighbour",
       {currentOutbound},
       {currentOutbound, networkSpeed, vpnButton, profiles},
       {currentOutbound, vpnButton}},
      {"an added card comes at the end",
       {currentOutbound, memoryInfo},
       {currentOutbound, vpnButton},
       {currentOutbound, vpnButton, memoryInfo}},
      {"nothing changed, nothing moves",
       {currentOutbound, networkSpeed},
       {currentOutbound, vpnButton, networkSpeed},
       {currentOutbound, vpnButton, networkSpeed}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(mergeDashboardWidgets(c.visible, c.stored, SupportPlatform::MacOS), c.expected) << c.name;
  }
}

// A card name that this version does not know (a newer one wrote it) is kept, not shown, and
// written back after the card it followed.
TEST(StoredDashboardWidgets, UnknownNamesAreKeptInTheirPlaces) {
  const auto read = [](const char* stored) {
    return AppSettingProps::fromJson(Json{{"dashboardWidgets", Json::parse(stored)}});
  };
  const auto written = [](const AppSettingProps& props) { return props.toJson()["dashboardWidgets"]; };
  const AppSettingProps props = read(R"(["laterCard", "currentOutbound", "trafficChart", "networkSpeed", "trafficChart"])");
  EXPECT_EQ(props.dashboardWidgets, (List<DashboardWidget>{currentOutbound, networkSpeed}));
  EXPECT_EQ(written(props), Json::parse(R"(["laterCard", "currentOutbound", "trafficChart", "networkSpeed"])"));
  EXPECT_FALSE(props.toJson().contains("storedDashboardWidgetNames"));

  const AppSettingProps moved = props.with(&AppSettingProps::dashboardWidgets,
                                           List<DashboardWidget>{networkSpeed, currentOutbound, memoryInfo});
  EXPECT_EQ(written(moved),
            Json::parse(R"(["laterCard", "networkSpeed", "currentOutbound", "trafficChart", "memoryInfo"])"));
  EXPECT_EQ(AppSettingProps::fromJson(moved.toJson()), read(R"(["laterCard", "networkSpeed", "currentOutbound",
                                                               "trafficChart", "memoryInfo"])"));
  // A removed card takes nothing with it; the names are never taken from a key of their own.
  const AppSettingProps removed = props.with(&AppSettingProps::dashboardWidgets, List<DashboardWidget>{currentOutbound});
  EXPECT_EQ(written(removed), Json::parse(R"(["laterCard", "currentOutbound", "trafficChart"])"));
  // A card older versions had and this one dropped is not kept.
  EXPECT_EQ(written(read(R"(["currentOutbound", "runTime", "laterCard"])")),
            Json::parse(R"(["currentOutbound", "laterCard"])"));
  EXPECT_EQ(read(R"(["currentOutbound", "runTime"])").storedDashboardWidgetNames, List<std::string>{});
  const AppSettingProps injected = AppSettingProps::fromJson(
      Json{{"dashboardWidgets", Json::parse(R"(["currentOutbound"])")}, {"storedDashboardWidgetNames", {"x"}}});
  EXPECT_EQ(written(injected), Json::parse(R"(["currentOutbound"])"));
}

}  // namespace
}  // namespace korvel::models
