// The data access objects of profiles, rules, groups, custom proxies and dialers.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "korvel_app/database/tests/db_fixture.h"

namespace korvel::database::testing {
namespace {

using models::ProfileType;
using models::RuleAction;
using Rows = std::vector<std::vector<std::string>>;

class ProfileDaosTest : public DbTest {
 protected:
  std::vector<std::int64_t> profileIds() {
    std::vector<std::int64_t> ids;
    for (const auto& p : await(db().profilesDao().selectAll().get())) ids.push_back(p.id);
    return ids;
  }
  QCoro::Task<void> insertRuleWith(std::int64_t id, std::int64_t profileId, RuleAction action, std::string content,
                                   std::optional<std::string> provider = std::nullopt) {
    models::Rule rule{.id = id, .profileId = profileId, .ruleAction = action, .content = content,
                      .ruleProvider = provider};
    auto call = db().rulesDao().upsertRule(rule);
    co_await std::move(call);
  }
  // The rename in a transaction of its own.
  QCoro::Task<std::int64_t> renameRuleProvider(Set<std::int64_t> profileIds, std::string newName, std::string oldName) {
    std::function<QCoro::Task<std::int64_t>(Tx&)> rename = [=, this](Tx& tx) {
      return db().rulesDao().renameRuleProvider(tx, profileIds, newName, oldName);
    };
    return db().transaction<std::int64_t>(std::move(rename));
  }
};

TEST_F(ProfileDaosTest, ProfilesListByPositionThenIdWithUnpositionedLast) {
  const std::vector<std::pair<std::int64_t, std::optional<std::int64_t>>> rows = {
      {1, std::nullopt}, {2, 1}, {3, 0}, {4, 1}, {5, std::nullopt}};
  for (const auto& [id, order] : rows) {
    models::Profile p = profile(id);
    p.order = order;
    await(db().insertOnConflictUpdate(db().profiles(), toCompanion(p)));
  }
  EXPECT_EQ(profileIds(), (std::vector<std::int64_t>{3, 2, 4, 1, 5}));
  await(db().update(db().profiles(), ProfilesCompanion{.type = ProfileType::file}, columnEquals("id", std::int64_t{2})));
  auto custom = await(db().profilesDao().customProfileIds().get()).toVector();
  std::sort(custom.begin(), custom.end());
  EXPECT_EQ(custom, (std::vector<std::int64_t>{1, 3, 4, 5}));
  EXPECT_EQ(await(db().profilesDao().allIds().get()).size(), 5u);
}

TEST_F(ProfileDaosTest, ReplacingAllProfilesRenumbersThemAndCascadesToWhatTheDroppedOnesOwned) {
  for (std::int64_t id : {1, 2, 3}) await(insertProfile(id));
  await(insertRule(10, 1));
  await(insertRule(11, 2));
  await(insertRule(20, std::nullopt));
  await(db().rulesDao().disableRule(1, 20));
  await(db().insert(db().proxyGroups(), ProxyGroupsCompanion::insert(1, "g", "select")));
  await(db().customProxiesDao().upsertProxy(std::nullopt, models::CustomProxy{.id = 30}));
  await(db().proxyDialersDao().setDialer(1, 30, std::string("g")));

  List<models::Profile> kept{profile(7), profile(2), profile(5)};
  await(db().batch([&](Batch& b) { db().profilesDao().replaceAll(b, kept); }));
  EXPECT_EQ(raw("SELECT id, \"order\" FROM profiles ORDER BY \"order\""),
            (Rows{{"7", "0"}, {"2", "1"}, {"5", "2"}}));
  EXPECT_EQ(raw("SELECT id FROM rules ORDER BY id"), (Rows{{"11"}, {"20"}}));

  await(db().batch([&](Batch& b) { db().profilesDao().replaceAll(b, {}); }));
  EXPECT_EQ(rawOne("SELECT COUNT(*) FROM profiles"), "0");
  EXPECT_EQ(raw("SELECT id FROM rules"), (Rows{{"20"}}));
  for (const char* table : {"disabled_rules", "proxy_groups", "proxy_dialers"})
    EXPECT_EQ(rawOne(std::string("SELECT COUNT(*) FROM ") + table), "0") << table;
  EXPECT_EQ(rawOne("SELECT COUNT(*) FROM custom_proxies"), "1");
}

TEST_F(ProfileDaosTest, GlobalAndProfileRulesNeverMix) {
  await(insertProfile(1));
  await(insertRule(1, std::nullopt));
  await(insertRule(2, 1));
  await(db().rulesDao().setRuleOrder(2, std::string("b")));
  await(insertRule(3, 1));
  await(db().rulesDao().setRuleOrder(3, std::string("a")));
  await(insertRule(4, 1));
  const auto global = await(db().rulesDao().globalRules().get());
  ASSERT_EQ(global.size(), 1u);
  EXPECT_EQ(global[0].id, 1);
  std::vector<std::int64_t> ids;
  for (const auto& rule : await(db().rulesDao().rulesOfProfile(1).get())) ids.push_back(rule.id);
  EXPECT_EQ(ids, (std::vector<std::int64_t>{3, 2, 4}));
  EXPECT_EQ(rawOne("SELECT content FROM rules WHERE id = 2"), "a.com");
}

TEST_F(ProfileDaosTest, TargetUsageFoldsIntoOneSetPerProfile) {
  await(insertProfile(1));
  await(insertProfile(2));
  await(insertRule(1, 1, RuleAction::DOMAIN, "a", std::string("HK")));
  await(insertRule(2, 1, RuleAction::DOMAIN, "b", std::string("JP")));
  await(insertRule(3, 1, RuleAction::DOMAIN, "c", std::string("HK")));
  await(insertRule(4, std::nullopt, RuleAction::DOMAIN, "d", std::string("HK")));
  await(insertRule(5, 2, RuleAction::DOMAIN, "e", std::string("US")));
  EXPECT_TRUE(await(db().rulesDao().profilesByTargets({})).empty());
  const auto byTarget = await(db().rulesDao().profilesByTargets({"HK", "JP"}));
  EXPECT_EQ(byTarget, (Map<std::int64_t, Set<std::string>>{{1, Set<std::string>{"HK", "JP"}}}));

  await(db().customProxiesDao().upsertProxy(std::nullopt, models::CustomProxy{.id = 30}));
  await(db().proxyDialersDao().setDialer(2, 30, std::string("HK")));
  EXPECT_TRUE(await(db().proxyDialersDao().profilesByTargets({})).empty());
  EXPECT_EQ(await(db().proxyDialersDao().profilesByTargets({"HK", "US"})),
            (Map<std::int64_t, Set<std::string>>{{2, Set<std::string>{"HK"}}}));

  EXPECT_EQ(await(db().rulesDao().renameRuleTarget(1, "HongKong", "HK")), 2);
  EXPECT_EQ(rawOne("SELECT rule_target FROM rules WHERE id = 4"), "HK");
  EXPECT_EQ(await(db().proxyDialersDao().renameDialerTarget(2, "HongKong", "HK")), 1);
}

TEST_F(ProfileDaosTest, RuleProviderRenamesAndUsageMatchNamesExactlyBehindTheLikeFilter) {
  await(insertProfile(1));
  await(insertProfile(2, ProfileType::file));
  await(insertRuleWith(1, 1, RuleAction::RULE_SET, "", std::string("ads")));
  await(insertRuleWith(2, 1, RuleAction::AND, "((RULE-SET,ads),(NETWORK,UDP))"));
  await(insertRuleWith(3, 1, RuleAction::OR, "((RULE-SET,ads-extra),(NETWORK,TCP))"));
  await(insertRuleWith(4, 1, RuleAction::RULE_SET, "", std::string("ads-extra")));
  await(insertRuleWith(5, 2, RuleAction::RULE_SET, "", std::string("ads")));

  auto using_ = await(db().rulesDao().profilesUsingRuleProvider("ads"));
  EXPECT_EQ(using_, Set<std::int64_t>{1});
  EXPECT_TRUE(await(db().rulesDao().profilesUsingRuleProvider("a_s")).empty());

  EXPECT_EQ(await(renameRuleProvider({}, "blocked", "ads")), 0);
  EXPECT_EQ(rawOne("SELECT rule_provider FROM rules WHERE id = 1"), "ads");

  // "a%s" and "ads-extra" pass the pre-filter; only exact references change and count.
  EXPECT_EQ(await(renameRuleProvider(Set<std::int64_t>{1}, "x", "a%s")), 0);
  EXPECT_EQ(await(renameRuleProvider(Set<std::int64_t>{1, 2}, "blocked", "ads")), 3);
  EXPECT_EQ(raw("SELECT id, rule_provider, content FROM rules ORDER BY id"),
            (Rows{{"1", "blocked", ""},
                  {"2", "NULL", "((RULE-SET,blocked),(NETWORK,UDP))"},
                  {"3", "NULL", "((RULE-SET,ads-extra),(NETWORK,TCP))"},
                  {"4", "ads-extra", ""},
                  {"5", "blocked", ""}}));
}

TEST_F(ProfileDaosTest, DeletesByIdGoOutInSlicesOf900) {
  std::vector<std::int64_t> ids;
  {
    const StatementBuildingScope builds;  // the statements are looked at, never run
    Batch none;
    deleteInChunks<RulesTable>({}, none, db().rules(), [](const RulesTable&, const std::vector<std::int64_t>& ids) {
      return columnIn("id", sqlValuesOf(ids));
    });
    EXPECT_TRUE(none.statements().empty());

    for (std::int64_t i = 1; i <= 901; ++i) ids.push_back(i);
    Batch two;
    deleteInChunks<RulesTable>(ids, two, db().rules(), [](const RulesTable&, const std::vector<std::int64_t>& slice) {
      return columnIn("id", sqlValuesOf(slice));
    });
    ASSERT_EQ(two.statements().size(), 2u);
    EXPECT_EQ(two.statements()[0].args.size(), 900u);
    EXPECT_EQ(two.statements()[1].args, std::vector<SqlValue>{std::int64_t{901}});
  }

  std::vector<models::Rule> rules;
  for (std::int64_t i = 1; i <= 2000; ++i) rules.push_back(models::Rule{.id = i, .content = "x"});
  await(db().batch([&](Batch& b) { db().rulesDao().putAll(b, rules, {}); }));
  ids.clear();
  for (std::int64_t i = 1; i <= 1999; ++i) ids.push_back(i);
  await(db().rulesDao().deleteRulesByIds(ids));
  EXPECT_EQ(raw("SELECT id FROM rules"), (Rows{{"2000"}}));
}

TEST_F(ProfileDaosTest, ListWritesReplaceInListOrderUnderFreshKeys) {
  await(insertProfile(1));
  await(insertProfile(2));
  await(insertRule(1, 1));
  await(insertRule(9, 2));
  List<models::Rule> next{models::Rule{.id = 5, .content = "e"}, models::Rule{.id = 3, .content = "c"},
                          models::Rule{.id = 4, .content = "d"}};
  await(db().batch([&](Batch& b) { db().rulesDao().replaceProfileRules(1, b, next); }));
  std::vector<std::int64_t> ids;
  for (const auto& rule : await(db().rulesDao().rulesOfProfile(1).get())) {
    ids.push_back(rule.id);
    EXPECT_EQ(rule.profileId, 1);
  }
  EXPECT_EQ(ids, (std::vector<std::int64_t>{5, 3, 4}));
  EXPECT_EQ(rawOne("SELECT COUNT(*) FROM rules WHERE profile_id = 2"), "1");

  // The whole-table replacement empties both tables first.
  await(db().rulesDao().disableRule(2, 9));
  await(db().rulesDao().disableRule(2, 9));
  EXPECT_EQ(rawOne("SELECT COUNT(*) FROM disabled_rules"), "1");
  await(db().batch([&](Batch& b) {
    db().rulesDao().replaceAll(b, {models::Rule{.id = 3, .profileId = 1, .content = "c"}},
                               {models::DisabledRule{.profileId = 1, .ruleId = 3}});
  }));
  EXPECT_EQ(raw("SELECT id, profile_id FROM rules"), (Rows{{"3", "1"}}));
  EXPECT_EQ(raw("SELECT profile_id, rule_id FROM disabled_rules"), (Rows{{"1", "3"}}));
  EXPECT_EQ(await(db().rulesDao().disabledRuleIds(1).get()).toVector(), std::vector<std::int64_t>{3});
  EXPECT_EQ(await(db().rulesDao().enableRule(1, 3)), 1);
  EXPECT_EQ(await(db().rulesDao().enableRule(1, 3)), 0);
}

// A replacement writes its rows as new ones; a row whose key is taken after all (another
// profile's rule, a repeated id) is updated in place, and a row that breaks a constraint fails
// the whole batch.
TEST_F(ProfileDaosTest, AReplacementUpdatesTheRowsWhoseKeysAreTakenAndFailsWhole) {
  await(insertProfile(1));
  await(insertProfile(2));
  await(insertRule(9, 2));
  await(db().rulesDao().disableRule(2, 9));
  await(db().batch([&](Batch& b) {
    db().rulesDao().replaceProfileRules(
        1, b,
        {models::Rule{.id = 5, .content = "a"}, models::Rule{.id = 9, .content = "taken"},
         models::Rule{.id = 5, .content = "again"}});
  }));
  EXPECT_EQ(raw("SELECT id, profile_id, content FROM rules ORDER BY id"),
            (Rows{{"5", "1", "again"}, {"9", "1", "taken"}}));
  // Updated, not replaced: what refers to the rule stays.
  EXPECT_EQ(raw("SELECT profile_id, rule_id FROM disabled_rules"), (Rows{{"2", "9"}}));

  EXPECT_THROW(await(db().batch([&](Batch& b) {
                 db().rulesDao().replaceProfileRules(3, b, {models::Rule{.id = 7, .content = "no profile"}});
               })),
               std::exception);
  EXPECT_EQ(raw("SELECT id, profile_id, content FROM rules ORDER BY id"),
            (Rows{{"5", "1", "again"}, {"9", "1", "taken"}}));
}

TEST_F(ProfileDaosTest, AddedRulesPutTheProfilesOwnFirstAndLeaveOutWhatItSwitchedOff) {
  await(insertProfile(1));
  await(insertProfile(2));
  auto put = [&](std::int64_t id, std::optional<std::int64_t> profileId, std::optional<std::string> order) {
    await(db().rulesDao().upsertRule(models::Rule{.id = id, .profileId = profileId, .content = "x", .order = order}));
  };
  put(1, std::nullopt, "a0");
  put(2, std::nullopt, std::nullopt);
  put(3, std::nullopt, "a1");
  put(4, 1, "z9");  // its own rules come first whatever their keys
  put(5, 1, "a5");
  put(6, 2, "a0");  // another profile's
  await(db().rulesDao().disableRule(1, 3));
  await(db().rulesDao().disableRule(2, 1));

  auto idsOf = [&](std::int64_t profileId) {
    std::vector<std::int64_t> ids;
    for (const auto& rule : await(db().rulesDao().addedRulesOf(profileId).get())) ids.push_back(rule.id);
    return ids;
  };
  EXPECT_EQ(idsOf(1), (std::vector<std::int64_t>{5, 4, 1, 2}));
  EXPECT_EQ(idsOf(2), (std::vector<std::int64_t>{6, 3, 2}));
}

TEST_F(ProfileDaosTest, GroupRewritesWriteOnlyWhatChanged) {
  await(insertProfile(1));
  List<models::ProxyGroup> groups{
      models::ProxyGroup{.profileId = 1, .id = 1, .name = "a", .proxies = List<std::string>{"x"}},
      models::ProxyGroup{.profileId = 1, .id = 2, .name = "b", .proxies = List<std::string>{"y"}}};
  await(db().batch([&](Batch& b) { db().proxyGroupsDao().replaceProfileGroups(1, b, groups); }));
  const auto stored = await(db().proxyGroupsDao().groupsOfProfile(1).get());

  Recorder<List<models::ProxyGroup>> watcher(db().proxyGroupsDao().groupsOfProfile(1).watch());
  ASSERT_TRUE(watcher.waitFor(1));
  await(db().proxyGroupsDao().rewriteGroups(stored, [](const models::ProxyGroup& g) { return g; }));
  settle();
  EXPECT_EQ(watcher.values.size(), 1u);

  await(db().proxyGroupsDao().rewriteGroups(stored, [](const models::ProxyGroup& g) {
    return g.name == "b" ? g.renameProxies({{"y", "z"}}) : g;
  }));
  ASSERT_TRUE(watcher.waitFor(2));
  EXPECT_EQ(watcher.values.back()[1].proxies, (List<std::string>{"z"}));
  EXPECT_EQ(watcher.values.back()[0], stored[0]);
  EXPECT_EQ(await(db().proxyGroupsDao().groupCount(1).get()).toVector(), std::vector<std::int64_t>{2});
}

TEST_F(ProfileDaosTest, ProxyProviderRenamesReplaceEveryUseAndOnlyPresentPositions) {
  await(insertProfile(1));
  await(insertProfile(2));
  List<models::ProxyGroup> groups{
      models::ProxyGroup{.profileId = 1, .id = 1, .name = "a", .use = List<std::string>{"p", "q", "p"},
                         .usePosition = Map<std::string, std::int64_t>{{"q", 0}, {"p", 2}}, .lazy = true},
      models::ProxyGroup{.profileId = 1, .id = 2, .name = "b", .use = List<std::string>{"p"}, .lazy = false},
      models::ProxyGroup{.profileId = 2, .id = 3, .name = "c", .use = List<std::string>{"pp"}}};
  await(db().batch([&](Batch& b) { db().proxyGroupsDao().putAll(b, groups); }));
  EXPECT_EQ(await(db().proxyGroupsDao().profilesUsingProxyProvider("p")), Set<std::int64_t>{1});

  const std::string untouched = rawOne("SELECT definition FROM proxy_groups WHERE id = 2");
  std::function<QCoro::Task<void>(Tx&)> rename = [this](Tx& tx) {
    return db().proxyGroupsDao().renameProxyProvider(tx, Set<std::int64_t>{1, 2}, "r", "p");
  };
  await(db().transaction(std::move(rename)));
  EXPECT_EQ(raw("SELECT id, use FROM proxy_groups ORDER BY id"),
            (Rows{{"1", R"(["r","q","r"])"}, {"2", R"(["r"])"}, {"3", R"(["pp"])"}}));
  EXPECT_EQ(Json::parse(rawOne("SELECT definition FROM proxy_groups WHERE id = 1")),
            Json::parse(R"({"use-position":{"q":0,"r":2},"lazy":true})"));
  EXPECT_EQ(rawOne("SELECT definition FROM proxy_groups WHERE id = 2"), untouched);

  // A group without a profile stops the batch before anything runs.
  EXPECT_THROW(await(db().batch([&](Batch& b) {
                 db().proxyGroupsDao().replaceAll(b, {models::ProxyGroup{.id = 4, .name = "orphan"}});
               })),
               std::invalid_argument);
  EXPECT_EQ(rawOne("SELECT COUNT(*) FROM proxy_groups"), "3");
}

TEST_F(ProfileDaosTest, DialerAssignments) {
  await(insertProfile(1));
  await(db().customProxiesDao().upsertProxy(std::nullopt, models::CustomProxy{.id = 30}));
  await(db().customProxiesDao().upsertProxy(std::nullopt, models::CustomProxy{.id = 31}));
  await(db().proxyDialersDao().setDialer(1, 30, std::nullopt));
  await(db().proxyDialersDao().setDialer(1, 30, std::string("a")));
  await(db().proxyDialersDao().setDialer(1, 30, std::string("b")));
  EXPECT_EQ(raw("SELECT proxy_id, target FROM proxy_dialers"), (Rows{{"30", "b"}}));
  await(db().batch([&](Batch& b) { db().proxyDialersDao().replaceProfileDialers(1, b, {{31, "c"}}); }));
  EXPECT_EQ(await(db().proxyDialersDao().dialersOfProfile(1).get()).toVector(),
            (std::vector<models::ProxyDialer>{{.profileId = 1, .proxyId = 31, .target = "c"}}));
  await(db().proxyDialersDao().setDialer(1, 31, std::nullopt));
  EXPECT_EQ(rawOne("SELECT COUNT(*) FROM proxy_dialers"), "0");
}

TEST_F(ProfileDaosTest, CustomProxiesReplaceAllKeepsListOrder) {
  await(db().customProxiesDao().upsertProxy(std::string("zz"), models::CustomProxy{.id = 9}));
  List<models::CustomProxy> proxies{models::CustomProxy{.id = 3, .order = "zzz"}, models::CustomProxy{.id = 1}};
  await(db().batch([&](Batch& b) { db().customProxiesDao().replaceAll(b, proxies); }));
  const auto read = await(db().customProxiesDao().selectAll().get());
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[0].id, 3);
  EXPECT_EQ(read[1].id, 1);
  EXPECT_LT(*read[0].order, *read[1].order);
}

}  // namespace
}  // namespace korvel::database::testing
