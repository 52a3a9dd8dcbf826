#include "korvel_app/providers/database.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "korvel_app/providers/tests/database_fixture.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::providers::testing {
namespace {

TEST_F(NotifierTest, CustomProxiesKeepTheirKeysInOrder) {
  auto keep = container.listen(customProxiesProvider, [](const auto&) {});
  auto& proxies = *container.read(customProxiesProvider.notifier());
  waitForData(customProxiesProvider);
  auto proxy = [](std::int64_t id) {
    return models::CustomProxy{.id = id, .definition = {{"name", AnyValue(std::string("p") + std::to_string(id))}}};
  };
  proxies.appendAll({proxy(1), proxy(2), proxy(3)});
  drain();
  EXPECT_EQ(rawOne("SELECT group_concat(id) FROM (SELECT id FROM custom_proxies ORDER BY \"order\")"), "1,2,3");
  proxies.move(2, 0);
  drain();
  EXPECT_EQ(rawOne("SELECT group_concat(id) FROM (SELECT id FROM custom_proxies ORDER BY \"order\")"), "3,1,2");
  proxies.replaceAll({proxy(2), proxy(4)});
  drain();
  EXPECT_EQ(rawOne("SELECT group_concat(id) FROM (SELECT id FROM custom_proxies ORDER BY \"order\")"), "2,4");
  proxies.deleteByIds({4});
  drain();
  EXPECT_EQ(proxies.currentValue().size(), 1u);
  EXPECT_EQ(rawOne("SELECT group_concat(id) FROM custom_proxies"), "2");
}

TEST_F(NotifierTest, AGroupNameTakenInTheProfileIsRefused) {
  await(insertProfile(1));
  auto keep = container.listen(proxyGroupsProvider(1), [](const auto&) {});
  auto& groups = *container.read(proxyGroupsProvider(1).notifier());
  waitForData(proxyGroupsProvider(1));
  models::ProxyGroup a;
  a.id = 1;
  a.name = "A";
  models::ProxyGroup b;
  b.id = 2;
  b.name = "B";
  b.proxies = List<std::string>{"A"};
  EXPECT_TRUE(groups.put(a));
  EXPECT_TRUE(groups.put(b));
  auto clash = a;
  clash.name = "B";
  EXPECT_FALSE(groups.put(clash));
  drain();
  EXPECT_EQ(rawOne("SELECT group_concat(name) FROM (SELECT name FROM proxy_groups ORDER BY \"order\")"), "A,B");
  auto renamed = a;
  renamed.name = "C";
  EXPECT_TRUE(groups.put(renamed));
  drain();
  // The renamed group keeps its place; the other group's member follows the new name.
  EXPECT_EQ(groups.currentValue()[0].name, "C");
  EXPECT_EQ(groups.currentValue()[1].proxies, (List<std::string>{"C"}));
  EXPECT_EQ(rawOne("SELECT proxies FROM proxy_groups WHERE id = 2"), "[\"C\"]");
}

TEST_F(RenameTest, ARenamedCustomProxyIsFollowedWhereItsNameMeansIt) {
  auto keep = container.listen(customProxiesProvider, [](const auto&) {});
  auto& proxies = *container.read(customProxiesProvider.notifier());
  processEventsUntil([&] { return proxies.currentValue().size() == 2; }, korvel::testing::kSafetyTimeout);
  auto renamed = [&](std::string name) {
    auto proxy = proxies.currentValue()[0];
    proxy.definition = Map<std::string, AnyValue>{{"name", AnyValue(name)}};
    return proxy;
  };
  proxies.put(renamed("p9"));
  EXPECT_EQ(proxies.currentValue()[0].name(), "p9");
  drain();
  EXPECT_EQ(column("SELECT proxies FROM proxy_groups WHERE id = 10"), "[\"p9\",\"DIRECT\"]");
  EXPECT_EQ(column("SELECT rule_target FROM rules WHERE id = 20"), "p9");
  EXPECT_EQ(column("SELECT target FROM proxy_dialers WHERE profile_id = 1"), "p9");
  EXPECT_EQ(profileOne().selectedMap, (Map<std::string, std::string>{{"G", "p9"}, {"H", "G"}}));
  EXPECT_NE(column("SELECT selected_map FROM profiles WHERE id = 1").find("p9"), std::string::npos);
  // Profile 2 has a group of the old name: its references stay.
  EXPECT_EQ(column("SELECT rule_target FROM rules WHERE id = 21"), "p1");
  EXPECT_EQ(column("SELECT name FROM proxy_groups WHERE id = 11"), "p1");

  rawExec("CREATE TRIGGER refuse_dialers BEFORE UPDATE ON proxy_dialers BEGIN SELECT RAISE(ABORT, 'refused'); END");
  const auto before = container.read(profilesProvider);
  proxies.put(renamed("p10"));
  drain();
  EXPECT_EQ(proxies.currentValue()[0].name(), "p9");
  EXPECT_EQ(container.read(profilesProvider), before);
  EXPECT_EQ(column("SELECT rule_target FROM rules WHERE id = 20"), "p9");
  EXPECT_EQ(column("SELECT proxies FROM proxy_groups WHERE id = 10"), "[\"p9\",\"DIRECT\"]");
  EXPECT_EQ(banners.size(), 1u);
}

TEST_F(RenameTest, ARenamedGroupTakesItsProfilesReferencesAlong) {
  auto keep = container.listen(proxyGroupsProvider(1), [](const auto&) {});
  auto& groups = *container.read(proxyGroupsProvider(1).notifier());
  processEventsUntil([&] { return groups.currentValue().size() == 2; }, korvel::testing::kSafetyTimeout);
  auto g = groups.currentValue()[0];
  g.name = "K";
  EXPECT_TRUE(groups.put(g));
  EXPECT_EQ(groups.currentValue()[1].proxies, (List<std::string>{"K"}));
  drain();
  EXPECT_EQ(column("SELECT group_concat(name) FROM (SELECT name FROM proxy_groups WHERE profile_id = 1 ORDER BY \"order\")"),
            "K,H");
  EXPECT_EQ(column("SELECT proxies FROM proxy_groups WHERE id = 12"), "[\"K\"]");
  EXPECT_EQ(column("SELECT rule_target FROM rules WHERE id = 22"), "K");
  const Profile p = profileOne();
  EXPECT_EQ(p.selectedMap, (Map<std::string, std::string>{{"K", "p1"}, {"H", "K"}}));
  EXPECT_EQ(p.currentGroupName, std::optional<std::string>("K"));
  EXPECT_EQ(p.unfoldSet, Set<std::string>{"K"});
  EXPECT_TRUE(banners.empty());
}

// ---- whole-list group writes ----

TEST_F(NotifierTest, GroupsAreInsertedBetweenTheirNeighboursAndReplacedAsAWhole) {
  await(insertProfile(1));
  auto keep = container.listen(proxyGroupsProvider(1), [](const auto&) {});
  auto& groups = *container.read(proxyGroupsProvider(1).notifier());
  waitForData(proxyGroupsProvider(1));
  auto group = [](std::int64_t id) {
    models::ProxyGroup g;
    g.id = id;
    g.name = "g" + std::to_string(id);
    return g;
  };
  auto tableOrder = [&] {
    return rawOne("SELECT group_concat(id) FROM (SELECT id FROM proxy_groups ORDER BY \"order\")");
  };
  groups.put(group(1));
  groups.put(group(2));
  groups.insertAfter(Map<std::int64_t, models::ProxyGroup>{{1, group(3)}, {2, group(4)}});
  groups.insertAfter(Map<std::int64_t, models::ProxyGroup>{{99, group(5)}});
  drain();
  EXPECT_EQ(tableOrder(), "1,3,2,4");
  EXPECT_EQ(groups.currentValue().size(), 4u);
  groups.replaceAll({group(4), group(6)});
  drain();
  EXPECT_EQ(tableOrder(), "4,6");
  EXPECT_EQ(groups.currentValue()[1].profileId, std::optional<std::int64_t>(1));
}

// ---- per-profile lists ----

TEST_F(NotifierTest, DisabledRulesPutTheNewestFirstAndWriteEvenWhenPresent) {
  await(insertProfile(1));
  await(insertRule(10, 1));
  await(insertRule(11, 1));
  auto keep = container.listen(profileDisabledRuleIdsProvider(1), [](const auto&) {});
  EXPECT_TRUE(waitForData(profileDisabledRuleIdsProvider(1)).empty());
  auto& disabled = *container.read(profileDisabledRuleIdsProvider(1).notifier());
  disabled.disable(10);
  disabled.disable(11);
  disabled.disable(10);
  EXPECT_EQ(disabled.currentValue(), (List<std::int64_t>{11, 10}));
  drain();
  EXPECT_EQ(rawOne("SELECT count(*) FROM disabled_rules"), "2");
  disabled.enable(10);
  drain();
  EXPECT_EQ(disabled.currentValue(), (List<std::int64_t>{11}));
  EXPECT_EQ(rawOne("SELECT rule_id FROM disabled_rules"), "11");
}

TEST_F(NotifierTest, AnEmptyDialerTargetRemovesTheAssignment) {
  await(insertProfile(1));
  for (std::int64_t id : {4, 5, 6}) {
    models::CustomProxy proxy{.id = id, .definition = {{"name", AnyValue(std::string("p") + std::to_string(id))}}};
    await(db().customProxiesDao().upsertProxy("a" + std::to_string(id), proxy));
  }
  auto keep = container.listen(proxyDialersProvider(1), [](const auto&) {});
  EXPECT_TRUE(waitForData(proxyDialersProvider(1)).empty());
  auto& dialers = *container.read(proxyDialersProvider(1).notifier());
  dialers.setDialer(4, "relay");
  drain();
  EXPECT_EQ(dialers.currentValue(), (DialerTargets{{4, "relay"}}));
  EXPECT_EQ(rawOne("SELECT target FROM proxy_dialers WHERE proxy_id = 4"), "relay");
  dialers.setDialer(4, std::string());
  drain();
  EXPECT_TRUE(dialers.currentValue().empty());
  EXPECT_EQ(rawOne("SELECT count(*) FROM proxy_dialers"), "0");
  dialers.replaceAll(DialerTargets{{5, "a"}, {6, "b"}});
  drain();
  EXPECT_EQ(dialers.currentValue(), (DialerTargets{{5, "a"}, {6, "b"}}));
  EXPECT_EQ(rawOne("SELECT count(*) FROM proxy_dialers"), "2");
}

}  // namespace
}  // namespace korvel::providers::testing
