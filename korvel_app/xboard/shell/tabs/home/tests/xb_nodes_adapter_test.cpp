// The nodes adapter: the line in use, the groups the panel lists, the delays it shows and the
// nodes being measured.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <ostream>
#include <optional>
#include <string>
#include <vector>

#include "korvel_app/providers/app.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/xboard/providers/home_latency_provider.h"
#include "korvel_app/xboard/providers/network_recovery_provider.h"
#include "korvel_app/xboard/shell/adapters/xb_nodes_adapter.h"
#include "platform/container/container.h"
#include "platform/testsupport/manual_clock.h"

namespace korvel::xboard {

void PrintTo(const XbCurrentRoute& r, std::ostream* os) {
  *os << "(" << r.group.value_or("-") << ", " << r.node.value_or("-") << ")";
}

namespace {

using models::Group;
using models::GroupType;
using models::Mode;
using namespace std::chrono_literals;

Group adapterGroup(const std::string& name, GroupType type, std::optional<std::string> now, std::vector<std::string> members,
            bool hidden = false) {
  Group g;
  g.name = name;
  g.type = type;
  g.now = std::move(now);
  g.hidden = hidden;
  std::vector<models::Proxy> all;
  for (auto& member : members) all.push_back(models::Proxy{.name = member, .type = "Shadowsocks"});
  g.all = List<models::Proxy>(std::move(all));
  return g;
}

TEST(CurrentRoute, WalksFromTheEntryGroupToTheLineInUse) {
  const Group global = adapterGroup("GLOBAL", GroupType::Selector, "Proxy", {"Proxy", "Tokyo"});
  struct Case {
    const char* name;
    List<Group> groups;
    Mode mode;
    models::SelectedMap selected;
    XbCurrentRoute route;
  };
  const Case cases[] = {
      {"no groups", {}, Mode::rule, {}, {}},
      {"the user's choice leads through a nested group",
       {global, adapterGroup("Proxy", GroupType::Selector, "Auto", {"Auto", "Osaka"}),
        adapterGroup("Auto", GroupType::URLTest, "Tokyo", {"Tokyo", "Osaka"})},
       Mode::rule,
       {{"Proxy", "Auto"}},
       {"Auto", "Tokyo"}},
      {"global mode enters at GLOBAL", {adapterGroup("Proxy", GroupType::Selector, "", {"Osaka"}), global}, Mode::global, {},
       {"Proxy", "Osaka"}},
      {"a cycle stops at the first group seen again",
       {adapterGroup("A", GroupType::Selector, "", {"B", "x"}), adapterGroup("B", GroupType::Selector, "", {"A", "y"})},
       Mode::rule,
       {{"A", "B"}, {"B", "A"}},
       {"B", "A"}},
      {"a DIRECT the core chose falls back to the first real member",
       {adapterGroup("Proxy", GroupType::Selector, "DIRECT", {"DIRECT", "REJECT", "Tokyo"})},
       Mode::rule,
       {},
       {"Proxy", "Tokyo"}},
      {"an explicit DIRECT is kept",
       {adapterGroup("Proxy", GroupType::Selector, "Tokyo", {"DIRECT", "Tokyo"})},
       Mode::rule,
       {{"Proxy", "DIRECT"}},
       {"Proxy", "DIRECT"}},
      {"only built-in members and no choice: nothing",
       {adapterGroup("Proxy", GroupType::Selector, "DIRECT", {"DIRECT", "REJECT"})},
       Mode::rule,
       {},
       {}},
      {"every group hidden: the first group is the entry",
       {adapterGroup("First", GroupType::Selector, "", {"Tokyo"}, true), adapterGroup("Second", GroupType::Selector, "", {"Osaka"}, true)},
       Mode::rule,
       {},
       {"First", "Tokyo"}},
      {"rule mode skips hidden groups and GLOBAL",
       {global, adapterGroup("Hidden", GroupType::Selector, "", {"x"}, true), adapterGroup("Proxy", GroupType::Selector, "", {"Osaka"})},
       Mode::rule,
       {},
       {"Proxy", "Osaka"}},
  };
  for (const Case& c : cases) EXPECT_EQ(currentRouteOf(c.groups, c.mode, c.selected), c.route) << c.name;
}

TEST(NodesView, ListsTheProxiesViewsGroupsWithTheirKinds) {
  Group relay = adapterGroup("Chain", GroupType::Relay, std::nullopt, {"a", "b"});
  relay.testUrl = "https://t.example/204";
  const models::ProxiesTabState view{
      .groups = {adapterGroup("Proxy", GroupType::Selector, std::nullopt, {"Tokyo"}),
                 adapterGroup("Auto", GroupType::URLTest, std::nullopt, {}), adapterGroup("Fall", GroupType::Fallback, std::nullopt, {}),
                 adapterGroup("Balance", GroupType::LoadBalance, std::nullopt, {}), relay},
      .currentGroupName = "Auto"};
  const XbNodesView rule = nodesViewOf(view, Mode::rule);
  EXPECT_FALSE(rule.isGlobal);
  EXPECT_EQ(rule.currentGroupName, "Auto");
  ASSERT_EQ(rule.groups.size(), 5u);
  std::vector<XbGroupKind> kinds;
  for (const auto& g : rule.groups) kinds.push_back(g.kind);
  EXPECT_EQ(kinds, (std::vector<XbGroupKind>{XbGroupKind::selector, XbGroupKind::urlTest, XbGroupKind::fallback,
                                             XbGroupKind::loadBalance, XbGroupKind::relay}));
  EXPECT_EQ(rule.groups[4].items.toVector(),
            (std::vector<XbNodeItem>{{"a", "Shadowsocks", "https://t.example/204"}, {"b", "Shadowsocks", "https://t.example/204"}}));
  EXPECT_EQ(rule.groups[0].now, "");
  const XbNodesView global = nodesViewOf(view, Mode::global);
  EXPECT_TRUE(global.isGlobal);
  EXPECT_EQ(global.currentGroupName, "GLOBAL");
}

struct AdapterFixture : ::testing::Test {
  korvel::testing::ManualClock clock;
  container::ProviderContainer container{{}, nullptr, &clock};
  detail::ContainerReader reader{container};
  void pump() { clock.advance(0ms); }
};

TEST_F(AdapterFixture, DelaysComeFromTheApplicationUntilARouteIsVerified) {
  const std::string url = "https://t.example/204";
  container.read(providers::delayDataSourceProvider.notifier())->setState({{url, {{"Tokyo", 203}}}});
  pump();
  EXPECT_EQ(XbNodesAdapter::delayOf(reader, "Tokyo", url), 203);

  container.read(verifiedRouteEpochProvider.notifier())->bump();
  pump();
  // Nothing is verified under the new route yet.
  EXPECT_EQ(XbNodesAdapter::delayOf(reader, "Tokyo", url), std::nullopt);
  auto verified = container.read(detail::verifiedNodeDelaysProvider.notifier());
  verified->record({"Tokyo", url}, 90);
  EXPECT_EQ(XbNodesAdapter::delayOf(reader, "Tokyo", url), 90);
  EXPECT_EQ(XbNodesAdapter::delayOf(reader, "Tokyo", std::nullopt), std::nullopt);

  // The same value again publishes nothing.
  int published = 0;
  const Subscription watching =
      container.listen(detail::verifiedNodeDelaysProvider, [&](const detail::VerifiedDelayMap&) { ++published; });
  verified->record({"Tokyo", url}, 90);
  pump();
  EXPECT_EQ(published, 0);

  // Another verified route, another profile: the verified delays start again.
  for (const auto& change : std::vector<std::function<void()>>{
           [&] { container.read(verifiedRouteEpochProvider.notifier())->bump(); },
           [&] { container.read(providers::currentProfileIdProvider.notifier())->setState(7); }}) {
    container.read(detail::verifiedNodeDelaysProvider.notifier())->record({"Tokyo", url}, 90);
    change();
    pump();
    EXPECT_TRUE(container.read(detail::verifiedNodeDelaysProvider).empty());
  }
}

TEST_F(AdapterFixture, ANodeMeasuredTwiceStaysMeasuringUntilBothEnd) {
  const Subscription keep = container.listen(xbMeasuringNodesProvider, [](const Set<std::string>&) {});
  auto measuring = container.read(xbMeasuringNodesProvider.notifier());
  measuring->add("Tokyo");
  measuring->add("Tokyo");
  measuring->remove("Tokyo");
  EXPECT_TRUE(container.read(xbMeasuringNodesProvider).contains("Tokyo"));
  measuring->remove("Tokyo");
  EXPECT_FALSE(container.read(xbMeasuringNodesProvider).contains("Tokyo"));
  // A name never added is ignored.
  measuring->remove("Osaka");
  EXPECT_TRUE(container.read(xbMeasuringNodesProvider).empty());
}

}  // namespace
}  // namespace korvel::xboard
