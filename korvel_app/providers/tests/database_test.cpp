#include "korvel_app/providers/database.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "korvel_app/common/tests/log_capture.h"
#include "korvel_app/database/tests/db_fixture.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::providers {
namespace {

using container::AsyncValue;
using container::ProviderContainer;
using container::Ref;
using database::testing::DbTest;
using korvel::testing::processEventsUntil;
using models::Profile;

// A container whose notifiers work on the test's temporary database and record banners.
class NotifierTest : public DbTest {
 protected:
  NotifierTest()
      : container({databaseBindingProvider.overrideWithBuild([this](Ref) {
          return DatabaseBinding{.db = &db(), .showErrorBanner = [this](const std::string& text) {
                                   banners.push_back(text);
                                 }};
        })}) {}

  // Refuses every write of `table` whose row has this id.
  void refuseWrites(const std::string& table, std::int64_t id) {
    for (const char* event : {"INSERT", "UPDATE"}) {
      rawExec("CREATE TRIGGER refuse_" + std::string(event) + "_" + table + " BEFORE " + event + " ON " + table +
              " WHEN NEW.id = " + std::to_string(id) + " BEGIN SELECT RAISE(ABORT, 'refused'); END");
    }
  }

  template <class P>
  auto waitForData(const P& provider) {
    processEventsUntil([&] { return container.read(provider).hasValue(); }, korvel::testing::kSafetyTimeout);
    return *container.read(provider).valueOrNull();
  }

  // Waits until every write and read-back has run.
  void drain() {
    for (int i = 0; i < 3; ++i) settle();
  }

  std::vector<std::int64_t> ids(const List<Profile>& profiles) {
    std::vector<std::int64_t> out;
    for (const auto& p : profiles) out.push_back(p.id);
    return out;
  }

  std::vector<std::string> banners;
  common::testing::LogCapture log;
  ProviderContainer container;
};

class ProfilesTest : public NotifierTest {
 protected:
  Profiles& profiles() { return *container.read(profilesProvider.notifier()); }
  List<Profile> state() { return container.read(profilesProvider); }
  void load(std::vector<std::int64_t> idsToInsert) {
    for (auto id : idsToInsert) await(insertProfile(id));
    container.read(profilesProvider);
    processEventsUntil([&] { return state().size() == idsToInsert.size(); }, korvel::testing::kSafetyTimeout);
  }
};

TEST_F(ProfilesTest, PutShowsAtOnceAndWritesTheRow) {
  load({1});
  auto changed = profile(1);
  changed.label = "renamed";
  profiles().put(changed);
  EXPECT_EQ(state()[0].label, "renamed");  // before any database work
  drain();
  EXPECT_EQ(rawOne("SELECT label FROM profiles WHERE id = 1"), "renamed");
  EXPECT_TRUE(banners.empty());
}

TEST_F(ProfilesTest, AFailedWriteRestoresThePreviousListAndIsReportedOnce) {
  load({1, 2});
  refuseWrites("profiles", 2);
  const auto before = state();
  profiles().updateProfile(2, [](Profile p) {
    p.label = "refused";
    return p;
  });
  EXPECT_EQ(state()[1].label, "refused");
  drain();
  EXPECT_EQ(state(), before);
  EXPECT_EQ(banners.size(), 1u);
  EXPECT_EQ(database::testing::linesWith(log, "Optimistic database write failed: ").size(), 1u);
}

TEST_F(ProfilesTest, AFailureDoesNotUndoALaterEdit) {
  load({1, 2});
  refuseWrites("profiles", 2);
  std::vector<std::string> firstLabels;
  auto watch = container.listen(profilesProvider, [&](const List<Profile>& next) {
    if (!next.empty()) firstLabels.push_back(next[0].label);
  });
  profiles().updateProfile(2, [](Profile p) {
    p.label = "refused";
    return p;
  });
  profiles().updateProfile(1, [](Profile p) {
    p.label = "kept";
    return p;
  });
  drain();
  // The failure of the first write never put the second edit's state back.
  ASSERT_GE(firstLabels.size(), 2u);
  EXPECT_EQ(firstLabels[0], "profile 1");
  for (std::size_t i = 1; i < firstLabels.size(); ++i) EXPECT_EQ(firstLabels[i], "kept") << i;
  EXPECT_EQ(banners.size(), 1u);
  // The read-back after the burst brings the state back to the table.
  EXPECT_EQ(state()[1].label, "profile 2");
  EXPECT_EQ(rawOne("SELECT label FROM profiles WHERE id = 1"), "kept");
}

TEST_F(ProfilesTest, UpdatesOfTheTableDuringAWriteArriveThroughOneReadBack) {
  load({1});
  profiles().updateProfile(1, [](Profile p) {
    p.label = "edited";
    return p;
  });
  // Written behind the notifier's back while its write is in flight.
  await(insertProfile(5));
  drain();
  EXPECT_EQ(ids(state()), (std::vector<std::int64_t>{1, 5}));
  EXPECT_EQ(state()[0].label, "edited");
}

TEST_F(ProfilesTest, RemoveIsAwaitedAndAFailureReachesTheCaller) {
  load({1, 2});
  await(profiles().remove(1));
  EXPECT_EQ(ids(state()), std::vector<std::int64_t>{2});
  EXPECT_EQ(rawOne("SELECT count(*) FROM profiles"), "1");

  rawExec("CREATE TRIGGER refuse_delete BEFORE DELETE ON profiles BEGIN SELECT RAISE(ABORT, 'refused'); END");
  EXPECT_ANY_THROW(await(profiles().remove(2)));
  EXPECT_EQ(ids(state()), std::vector<std::int64_t>{2});
  EXPECT_TRUE(banners.empty());  // the caller reports it
}

TEST_F(ProfilesTest, ReorderWritesOnlyTheProfilesWhosePositionChanged) {
  load({1, 2, 3});
  profiles().reorder(state());  // numbers them 0, 1, 2
  drain();
  rawExec("CREATE TABLE written (id INTEGER)");
  rawExec("CREATE TRIGGER count_writes AFTER UPDATE ON profiles BEGIN INSERT INTO written VALUES (NEW.id); END");
  auto list = state().toVector();
  std::swap(list[0], list[1]);
  profiles().reorder(List<Profile>(list));
  EXPECT_EQ(ids(state()), (std::vector<std::int64_t>{2, 1, 3}));
  drain();
  EXPECT_EQ(raw("SELECT id FROM written ORDER BY id"), (std::vector<std::vector<std::string>>{{"1"}, {"2"}}));
  EXPECT_EQ(raw("SELECT id, \"order\" FROM profiles ORDER BY \"order\""),
            (std::vector<std::vector<std::string>>{{"2", "0"}, {"1", "1"}, {"3", "2"}}));
}

TEST_F(ProfilesTest, ProfileUpdatesAreWrittenInTheActionsTransactionOrNotAtAll) {
  load({1, 2});
  const auto before = state();
  auto relabel = [](std::string label) {
    return [label](database::Tx&) -> QCoro::Task<Profiles::Updates> {
      co_return Profiles::Updates{{2,
                                   [label](const Profile& p) {
                                     Profile out = p;
                                     out.label = label;
                                     return out;
                                   }},
                                  {99, [](const Profile& p) { return p; }}};
    };
  };
  await(profiles().applyProfileUpdates(relabel("applied")));
  EXPECT_EQ(state()[1].label, "applied");
  EXPECT_EQ(rawOne("SELECT label FROM profiles WHERE id = 2"), "applied");

  refuseWrites("profiles", 2);
  EXPECT_ANY_THROW(await(profiles().applyProfileUpdates(relabel("refused"))));
  EXPECT_EQ(state()[1].label, "applied");
  EXPECT_EQ(rawOne("SELECT label FROM profiles WHERE id = 2"), "applied");
}

TEST_F(ProfilesTest, ProfilesServeAsProxyProvidersByTheirShownName) {
  load({1, 2, 3, 4});
  auto named = [](std::string label, std::string url) {
    return [label, url](Profile p) {
      p.type = models::ProfileType::url;
      p.label = label;
      p.url = url;
      return p;
    };
  };
  profiles().updateProfile(1, named("  ", "https://sub.example.com/a"));
  profiles().updateProfile(2, named("sub.example.com", ""));
  profiles().updateProfile(3, named("", ""));
  // Profile 4 stays custom and is no provider.
  EXPECT_EQ(container.read(profileProvidersProvider),
            (Map<std::string, std::int64_t>{{"sub.example.com", 2}, {"3", 3}}));
  EXPECT_EQ(container.read(appProviderNamesProvider(models::ProviderKind::proxy)),
            (Set<std::string>{"sub.example.com", "3"}));
  EXPECT_EQ(container.read(profileProvider(4))->type, models::ProfileType::custom);
  EXPECT_EQ(container.read(profileProvider(9)), std::nullopt);
  drain();
}

// ---- positioned resources ----

models::Script script(std::int64_t id, std::optional<std::int64_t> order) {
  return models::Script{.id = id, .label = "s" + std::to_string(id),
                        .lastUpdateTime = DateTime::fromSecondsSinceEpoch(1'700'000'000), .url = {}, .order = order};
}

class ScriptsTest : public NotifierTest {
 protected:
  ScriptsTest() : keep(container.listen(scriptsProvider, [](const auto&) {})) {}
  Scripts& scripts() { return *container.read(scriptsProvider.notifier()); }
  List<models::Script> state() { return waitForData(scriptsProvider); }
  std::vector<std::vector<std::string>> rows() { return raw("SELECT id, \"order\" FROM scripts ORDER BY id"); }

  Subscription keep;
};

TEST_F(ScriptsTest, OrderRenumbersAndWritesOnlyTheMovedRows) {
  struct Case {
    std::string name;
    std::size_t from, to;
    std::vector<std::vector<std::string>> rows;
  };
  const std::vector<Case> cases = {
      {"onto its own place", 1, 1, {{"1", "0"}, {"2", "1"}, {"3", "2"}}},
      {"first to last", 0, 2, {{"1", "2"}, {"2", "0"}, {"3", "1"}}},
  };
  for (const auto& c : cases) {
    await(db().customStatement("DELETE FROM scripts"));
    for (std::int64_t id = 1; id <= 3; ++id) await(db().insertOnConflictUpdate(db().scripts(), database::toCompanion(script(id, id - 1))));
    drain();
    ASSERT_EQ(state().size(), 3u) << c.name;
    scripts().order(c.from, c.to);
    drain();
    EXPECT_EQ(rows(), c.rows) << c.name;
    std::vector<std::int64_t> orders;
    for (const auto& s : state()) orders.push_back(*s.order);
    EXPECT_EQ(orders, (std::vector<std::int64_t>{0, 1, 2})) << c.name;
  }
}

TEST_F(ScriptsTest, AFailedPutLeavesTheListAsItWas) {
  await(db().insertOnConflictUpdate(db().scripts(), database::toCompanion(script(1, 0))));
  drain();
  ASSERT_EQ(state().size(), 1u);
  refuseWrites("scripts", 2);
  scripts().put(script(2, 1));
  EXPECT_EQ(state().size(), 2u);
  drain();
  EXPECT_EQ(state().size(), 1u);
  EXPECT_EQ(rows().size(), 1u);
  EXPECT_EQ(banners.size(), 1u);
}

TEST_F(ScriptsTest, RemoveOfAnAbsentIdDoesNothing) {
  await(db().insertOnConflictUpdate(db().scripts(), database::toCompanion(script(1, 0))));
  drain();
  ASSERT_EQ(state().size(), 1u);
  scripts().remove(7);
  scripts().remove(1);
  drain();
  EXPECT_TRUE(state().empty());
  EXPECT_TRUE(rows().empty());
}

TEST_F(NotifierTest, ANewModulePutFirstRenumbersTheOthers) {
  auto keep = container.listen(mitmModulesProvider, [](const auto&) {});
  auto& modules = *container.read(mitmModulesProvider.notifier());
  for (std::int64_t id = 1; id <= 3; ++id) {
    models::MitmModule m;
    m.id = id;
    m.name = "m" + std::to_string(id);
    m.order = id - 1;
    await(db().insertOnConflictUpdate(db().mitmModules(), database::toCompanion(m)));
  }
  processEventsUntil([&] { return modules.currentValue().size() == 3; }, korvel::testing::kSafetyTimeout);
  models::MitmModule added;
  added.id = 9;
  added.name = "new";
  modules.put(added, true);
  drain();
  EXPECT_EQ(raw("SELECT id, \"order\" FROM mitm_modules ORDER BY \"order\""),
            (std::vector<std::vector<std::string>>{{"9", "0"}, {"1", "1"}, {"2", "2"}, {"3", "3"}}));
}

TEST_F(NotifierTest, RenamingARuleProviderReachesTheCustomProfilesRulesOrNothingAtAll) {
  await(insertProfile(1));
  const models::ClashProvider provider{.id = 3, .label = "old", .url = "https://rules/", .order = 0};
  await(db().insertOnConflictUpdate(db().clashProviders(), database::toCompanion(provider)));
  models::Rule rule{.id = 10, .profileId = 1, .ruleAction = models::RuleAction::RULE_SET, .content = {},
                    .ruleTarget = std::string("DIRECT")};
  rule.ruleProvider = "old";
  await(db().rulesDao().upsertRule(rule));
  auto keepProfiles = container.listen(profilesProvider, [](const auto&) {});
  auto keep = container.listen(clashProvidersProvider, [](const auto&) {});
  auto& providers = *container.read(clashProvidersProvider.notifier());
  processEventsUntil([&] { return providers.currentValue().size() == 1; }, korvel::testing::kSafetyTimeout);

  auto renamed = provider;
  renamed.label = "new";
  rawExec("CREATE TRIGGER refuse_rename BEFORE UPDATE ON rules BEGIN SELECT RAISE(ABORT, 'refused'); END");
  providers.put(renamed);
  EXPECT_EQ(providers.currentValue()[0].label, "new");
  drain();
  EXPECT_EQ(providers.currentValue()[0].label, "old");
  EXPECT_EQ(rawOne("SELECT label FROM clash_providers"), "old");
  EXPECT_EQ(rawOne("SELECT rule_provider FROM rules"), "old");
  EXPECT_EQ(banners.size(), 1u);

  rawExec("DROP TRIGGER refuse_rename");
  providers.put(renamed);
  drain();
  EXPECT_EQ(providers.currentValue()[0].label, "new");
  EXPECT_EQ(rawOne("SELECT label FROM clash_providers"), "new");
  EXPECT_EQ(rawOne("SELECT rule_provider FROM rules"), "new");
}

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
}  // namespace korvel::providers
