#include "korvel_app/providers/database.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "korvel_app/common/tests/log_capture.h"
#include "korvel_app/core/testsupport/fake_core_handler.h"
#include "korvel_app/models/custom_profile.h"
#include "korvel_app/providers/core.h"
#include "korvel_app/database/tests/db_fixture.h"
#include "korvel_app/providers/profile_secrets.h"
#include "platform/securestore/memory_secure_store.h"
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
                     return DatabaseBinding{.db = &db(),
                                            .showErrorBanner = [this](const std::string& text) {
                                              banners.push_back(text);
                                            },
                                            .secrets = &secrets};
                   }),
                   coreHandlerProvider.overrideWithBuild(
                       [core = core](Ref) -> std::shared_ptr<core::CoreHandlerInterface> { return core; })}) {}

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
  securestore::MemorySecureStore secrets;
  std::shared_ptr<core::testing::FakeCoreHandler> core = std::make_shared<core::testing::FakeCoreHandler>();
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

// ---- labels and renames through the profile list ----

TEST_F(ProfilesTest, PutGivesEveryProfileALabelNoOtherHas) {
  load({1});
  struct Case {
    std::int64_t id;
    std::string label;
    std::string url;
    std::string stored;
  };
  const std::vector<Case> cases = {
      {1, "profile 1", "", "profile 1"},  // its own label is no clash
      {5, "profile 1", "", "profile 1(1)"},
      {6, " profile 1 ", "", "profile 1(2)"},
      {7, "  ", "https://sub.example.com/x", "sub.example.com"},
      {8, "", "", "8"},
  };
  for (const auto& c : cases) {
    Profile p = profile(c.id, models::ProfileType::url);
    p.label = c.label;
    p.url = c.url;
    profiles().put(p);
    drain();
    EXPECT_EQ(container.read(profileProvider(c.id))->label, c.stored) << c.id;
    EXPECT_EQ(rawOne("SELECT label FROM profiles WHERE id = " + std::to_string(c.id)), c.stored) << c.id;
  }
}

TEST_F(ProfilesTest, ARenamedSubscriptionStaysTheProxyProviderOfTheCustomProfilesOrNothingChanges) {
  load({2, 3});
  await(db().insertOnConflictUpdate(db().profiles(), database::toCompanion(profile(1, models::ProfileType::url))));
  processEventsUntil([&] { return state().size() == 3; }, korvel::testing::kSafetyTimeout);
  auto withProvider = [](Profile p) {
    std::vector<std::pair<std::string, models::ProxyProviderOptions>> providers{{"profile 1", {}}};
    p.overrides.proxyProviders = Map<std::string, models::ProxyProviderOptions>(std::move(providers));
    return p;
  };
  profiles().updateProfile(2, withProvider);
  models::ProxyGroup group;
  group.profileId = 2;
  group.id = 20;
  group.name = "G";
  group.use = List<std::string>{"profile 1"};
  await(db().insertOnConflictUpdate(db().proxyGroups(), database::toCompanion(group)));
  drain();

  auto renamed = [&](std::string label) {
    Profile p = *container.read(profileProvider(1));
    p.label = label;
    return p;
  };
  profiles().put(renamed("main"));
  EXPECT_TRUE(container.read(profileProvider(2))->overrides.proxyProviders.contains("main"));
  drain();
  EXPECT_EQ(rawOne("SELECT use FROM proxy_groups WHERE id = 20"), "[\"main\"]");
  EXPECT_NE(rawOne("SELECT overrides FROM profiles WHERE id = 2").find("\"main\""), std::string::npos);
  EXPECT_FALSE(container.read(profileProvider(3))->overrides.proxyProviders.contains("main"));

  rawExec("CREATE TRIGGER refuse_groups BEFORE UPDATE ON proxy_groups BEGIN SELECT RAISE(ABORT, 'refused'); END");
  const auto before = state();
  profiles().put(renamed("other"));
  drain();
  EXPECT_EQ(state(), before);
  EXPECT_EQ(rawOne("SELECT label FROM profiles WHERE id = 1"), "main");
  EXPECT_EQ(rawOne("SELECT use FROM proxy_groups WHERE id = 20"), "[\"main\"]");
  EXPECT_EQ(banners.size(), 1u);
}

TEST_F(ProfilesTest, LabelsStayWithin64CharactersCounterIncluded) {
  load({1});
  const std::string long70(70, 'x');
  const std::string cut = long70.substr(0, 64);
  Profile first = profile(5, models::ProfileType::url);
  first.label = long70;
  profiles().put(first);
  Profile second = profile(6, models::ProfileType::url);
  second.label = long70;
  profiles().put(second);
  Profile third = profile(7, models::ProfileType::url);
  third.label = "a (1)";
  profiles().put(third);
  Profile fourth = profile(8, models::ProfileType::url);
  fourth.label = "a (1)";
  profiles().put(fourth);
  EXPECT_EQ(container.read(profileProvider(5))->label, cut);
  EXPECT_EQ(container.read(profileProvider(6))->label, cut.substr(0, 61) + "(1)");
  EXPECT_EQ(container.read(profileProvider(8))->label, "a (2)");
}

TEST_F(ProfilesTest, PutKeepsThePlaceOfAnExistingProfileAndSortsInANewOne) {
  load({});
  const auto put = [&](std::int64_t id, std::optional<std::int64_t> order) {
    Profile p = profile(id, models::ProfileType::url);
    p.order = order;
    profiles().put(p);
  };
  put(30, std::nullopt);
  put(20, 1);
  put(10, 0);
  put(5, std::nullopt);
  EXPECT_EQ(ids(state()), (std::vector<std::int64_t>{10, 20, 5, 30}));
  Profile moved = *container.read(profileProvider(20));
  moved.label = "edited";
  profiles().put(moved);
  EXPECT_EQ(ids(state()), (std::vector<std::int64_t>{10, 20, 5, 30}));
  drain();
  EXPECT_EQ(ids(state()), (std::vector<std::int64_t>{10, 20, 5, 30}));
}

TEST_F(ProfilesTest, TheSecretKeyLivesInSecureStorageOnly) {
  load({});
  const std::string entry = ProfileSecrets::entryName(3);
  Profile p = profile(3, models::ProfileType::url);
  p.ageSecretKey = Secret<std::string>("AGE-SECRET-KEY-1SECRET");
  profiles().put(p);
  drain();
  EXPECT_EQ(rawOne("SELECT age_secret_key FROM profiles WHERE id = 3"), "NULL");
  EXPECT_EQ(secrets.contents().at(entry), "AGE-SECRET-KEY-1SECRET");
  EXPECT_EQ(container.read(profileProvider(3))->ageSecretKey->reveal(), "AGE-SECRET-KEY-1SECRET");
  EXPECT_EQ(container.read(profileProvider(3))->toJson().at("ageSecretKey"), "");

  // A fresh container reads the key back from secure storage.
  ProviderContainer other({databaseBindingProvider.overrideWithBuild([this](Ref) {
    return DatabaseBinding{.db = &db(), .showErrorBanner = {}, .secrets = &secrets};
  })});
  auto keep = other.listen(profilesProvider, [](const auto&) {});
  processEventsUntil([&] { return other.read(profilesProvider).size() == 1; }, korvel::testing::kSafetyTimeout);
  EXPECT_EQ(other.read(profilesProvider)[0].ageSecretKey->reveal(), "AGE-SECRET-KEY-1SECRET");

  p.ageSecretKey = Secret<std::string>("");
  profiles().put(p);
  drain();
  EXPECT_FALSE(secrets.contents().contains(entry));

  // A store that fails makes the write fail like the database would.
  p.ageSecretKey = Secret<std::string>("AGE-SECRET-KEY-1OTHER");
  secrets.failWith(Error{.code = securestore::SecureStoreError::writeFailed, .message = "locked"});
  const auto before = state();
  profiles().put(p);
  drain();
  EXPECT_EQ(state(), before);
  EXPECT_EQ(banners.size(), 1u);
  secrets.failWith(std::nullopt);

  // Removing the profile removes its entry.
  p.ageSecretKey = Secret<std::string>("AGE-SECRET-KEY-1LAST");
  profiles().put(p);
  drain();
  await(profiles().remove(3));
  drain();
  EXPECT_TRUE(secrets.contents().empty());
}

TEST_F(ProfilesTest, AKeyInAnOlderRowMovesToSecureStorageWhenRead) {
  Profile old = profile(4, models::ProfileType::url);
  old.ageSecretKey = Secret<std::string>("AGE-SECRET-KEY-1OLD");
  await(db().insertOnConflictUpdate(db().profiles(), database::toCompanion(old, std::nullopt, database::KeyColumn::legacy)));
  EXPECT_EQ(rawOne("SELECT age_secret_key FROM profiles WHERE id = 4"), "AGE-SECRET-KEY-1OLD");
  container.read(profilesProvider);
  processEventsUntil([&] { return state().size() == 1; }, korvel::testing::kSafetyTimeout);
  drain();
  EXPECT_EQ(state()[0].ageSecretKey->reveal(), "AGE-SECRET-KEY-1OLD");
  EXPECT_EQ(rawOne("SELECT age_secret_key FROM profiles WHERE id = 4"), "NULL");
  EXPECT_EQ(secrets.contents().at(ProfileSecrets::entryName(4)), "AGE-SECRET-KEY-1OLD");
}

TEST_F(ProfilesTest, RenamingASubscriptionReachesEveryCustomProfileThatUsesIt) {
  load({2, 3, 4});
  await(db().insertOnConflictUpdate(db().profiles(), database::toCompanion(profile(1, models::ProfileType::url))));
  processEventsUntil([&] { return state().size() == 4; }, korvel::testing::kSafetyTimeout);
  for (std::int64_t id : {2, 3}) {
    profiles().updateProfile(id, [](Profile p) {
      p.overrides.proxyProviders = Map<std::string, models::ProxyProviderOptions>({{"profile 1", {}}});
      return p;
    });
    models::ProxyGroup group;
    group.profileId = id;
    group.id = 20 + id;
    group.name = "G";
    group.use = List<std::string>{"other", "profile 1"};
    await(db().insertOnConflictUpdate(db().proxyGroups(), database::toCompanion(group)));
  }
  drain();
  refuseWrites("profiles", 4);  // profile 4 does not use it, so it is never written

  Profile renamed = *container.read(profileProvider(1));
  renamed.label = "main";
  profiles().put(renamed);
  drain();
  for (std::int64_t id : {2, 3}) {
    EXPECT_TRUE(container.read(profileProvider(id))->overrides.proxyProviders.contains("main")) << id;
    EXPECT_EQ(rawOne("SELECT use FROM proxy_groups WHERE id = " + std::to_string(20 + id)), "[\"other\",\"main\"]");
    EXPECT_NE(rawOne("SELECT overrides FROM profiles WHERE id = " + std::to_string(id)).find("\"main\""),
              std::string::npos);
  }
  EXPECT_TRUE(banners.empty());
}

// A custom profile whose group G lists proxy "p1", whose rule and dialer target "p1", and
// which remembers "p1" as G's selection.
class RenameTest : public NotifierTest {
 protected:
  void SetUp() override {
    for (std::int64_t id : {1, 2}) await(insertProfile(id));
    for (std::int64_t id : {4, 5}) {
      models::CustomProxy proxy{.id = id, .definition = {{"name", AnyValue(std::string("p") + std::to_string(id - 3))}}};
      await(db().customProxiesDao().upsertProxy("a" + std::to_string(id), proxy));
    }
    putGroup(1, 10, "G", {"p1", "DIRECT"});
    putGroup(1, 12, "H", {"G"});
    putGroup(2, 11, "p1", {"DIRECT"});  // profile 2 means its own group by "p1"
    await(insertRule(20, 1, models::RuleAction::DOMAIN, "a.com", "p1"));
    await(insertRule(21, 2, models::RuleAction::DOMAIN, "a.com", "p1"));
    await(insertRule(22, 1, models::RuleAction::DOMAIN, "b.com", "G"));
    await(db().proxyDialersDao().setDialer(1, 5, "p1"));
    keepProfiles = container.listen(profilesProvider, [](const auto&) {});
    processEventsUntil([&] { return container.read(profilesProvider).size() == 2; }, korvel::testing::kSafetyTimeout);
    container.read(profilesProvider.notifier())->updateProfile(1, [](Profile p) {
      p.selectedMap = Map<std::string, std::string>{{"G", "p1"}, {"H", "G"}};
      p.currentGroupName = "G";
      p.unfoldSet = Set<std::string>{"G"};
      return p;
    });
    drain();
  }

  void putGroup(std::int64_t profileId, std::int64_t id, std::string name, std::vector<std::string> members) {
    models::ProxyGroup group;
    group.profileId = profileId;
    group.id = id;
    group.name = std::move(name);
    group.proxies = List<std::string>(std::move(members));
    group.order = "a" + std::to_string(id);
    await(db().insertOnConflictUpdate(db().proxyGroups(), database::toCompanion(group)));
  }

  std::string column(const std::string& sql) { return rawOne(sql); }
  Profile profileOne() { return *container.read(profileProvider(1)); }

  Subscription keepProfiles;
};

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

// ---- rules ----

models::Rule domainRule(std::int64_t id) {
  return models::Rule{.id = id, .ruleAction = models::RuleAction::DOMAIN, .content = "r" + std::to_string(id) + ".com",
                      .ruleTarget = std::string("DIRECT")};
}

struct GlobalSide {
  static auto provider() { return globalRulesProvider; }
  static std::string where() { return "profile_id IS NULL"; }
};
struct ProfileSide {
  static auto provider() { return profileRulesProvider(1); }
  static std::string where() { return "profile_id = 1"; }
};

template <class Side>
class RuleListTest : public NotifierTest {
 protected:
  void SetUp() override {
    await(insertProfile(1));
    keep = container.listen(Side::provider(), [](const auto&) {});
    waitForData(Side::provider());
  }
  auto& rules() { return *container.read(Side::provider().notifier()); }
  std::string tableOrder() {
    return rawOne("SELECT group_concat(id) FROM (SELECT id FROM rules WHERE " + Side::where() + " ORDER BY \"order\")");
  }
  std::string stateOrder() {
    std::string out;
    for (const auto& rule : rules().currentValue()) out += (out.empty() ? "" : ",") + std::to_string(rule.id);
    return out;
  }

  Subscription keep;
};

using RuleSides = ::testing::Types<GlobalSide, ProfileSide>;
TYPED_TEST_SUITE(RuleListTest, RuleSides);

TYPED_TEST(RuleListTest, EditsKeepTheListAndTheTableInOneOrder) {
  auto& rules = this->rules();
  rules.putRule(domainRule(1));
  rules.putAll({domainRule(2), domainRule(3)});  // before the first
  EXPECT_EQ(this->stateOrder(), "2,3,1");
  rules.putRule(domainRule(4));  // a new one goes to the top
  this->drain();
  EXPECT_EQ(this->tableOrder(), "4,2,3,1");

  this->rawExec("CREATE TABLE written (id INTEGER)");
  this->rawExec("CREATE TRIGGER count_writes AFTER UPDATE ON rules BEGIN INSERT INTO written VALUES (NEW.id); END");
  rules.order(0, 3);
  this->drain();
  EXPECT_EQ(this->rawOne("SELECT group_concat(id) FROM written"), "4");  // only the moved rule

  auto edited = domainRule(3);
  edited.content = "edited.com";
  rules.putRule(edited);  // keeps its place
  rules.deleteRules({2});
  EXPECT_EQ(this->stateOrder(), "3,1,4");
  this->drain();
  EXPECT_EQ(this->tableOrder(), "3,1,4");
  EXPECT_EQ(this->stateOrder(), "3,1,4");
  EXPECT_EQ(this->rawOne("SELECT content FROM rules WHERE id = 3"), "edited.com");
  EXPECT_TRUE(this->banners.empty());
}

TYPED_TEST(RuleListTest, ABatchWithARefusedRuleWritesNoneOfIt) {
  auto& rules = this->rules();
  rules.putAll({domainRule(1), domainRule(2)});
  this->drain();
  this->refuseWrites("rules", 7);
  rules.putAll({domainRule(6), domainRule(7)});
  EXPECT_EQ(this->stateOrder(), "6,7,1,2");
  this->drain();
  EXPECT_EQ(this->stateOrder(), "1,2");
  EXPECT_EQ(this->tableOrder(), "1,2");
  EXPECT_EQ(this->banners.size(), 1u);
}

TEST_F(NotifierTest, AProfilesRulesAreReplacedAsAWhole) {
  await(insertProfile(1));
  await(insertRule(1, 1));
  await(insertRule(2, 1));
  await(insertRule(3, std::nullopt));
  auto keep = container.listen(profileRulesProvider(1), [](const auto&) {});
  auto& rules = *container.read(profileRulesProvider(1).notifier());
  processEventsUntil([&] { return rules.currentValue().size() == 2; }, korvel::testing::kSafetyTimeout);
  rules.putAllOrdered({domainRule(5), domainRule(1)});
  drain();
  EXPECT_EQ(rawOne("SELECT group_concat(id) FROM (SELECT id FROM rules WHERE profile_id = 1 ORDER BY \"order\")"), "5,1");
  EXPECT_EQ(rawOne("SELECT count(*) FROM rules WHERE profile_id IS NULL"), "1");  // the global rule stays
  EXPECT_EQ(rules.currentValue().size(), 2u);
  EXPECT_EQ(rules.currentValue()[0].order, rawOne("SELECT \"order\" FROM rules WHERE id = 5"));
}

TEST_F(NotifierTest, DuplicatedRulesLandRightBelowTheirSources) {
  await(insertProfile(1));
  auto keep = container.listen(profileRulesProvider(1), [](const auto&) {});
  auto& rules = *container.read(profileRulesProvider(1).notifier());
  waitForData(profileRulesProvider(1));
  rules.putAll({domainRule(1), domainRule(2), domainRule(3)});
  drain();
  const auto before = rules.currentValue();

  auto copyOf = [](std::int64_t source, std::int64_t id) {
    auto copy = domainRule(source);
    copy.id = id;
    return copy;
  };
  rules.insertAfter({{1, copyOf(1, 11)}, {2, copyOf(2, 12)}, {3, copyOf(3, 13)}, {99, copyOf(1, 14)}});
  auto ids = [&] {
    std::vector<std::int64_t> out;
    for (const auto& rule : rules.currentValue()) out.push_back(rule.id);
    return out;
  };
  EXPECT_EQ(ids(), (std::vector<std::int64_t>{1, 11, 2, 12, 3, 13}));
  const auto after = rules.currentValue();
  EXPECT_LT(*before[0].order, *after[1].order);
  EXPECT_LT(*after[1].order, *before[1].order);
  EXPECT_LT(*before[2].order, *after[5].order);  // after the last one: an open bound
  drain();
  EXPECT_EQ(rawOne("SELECT group_concat(id) FROM (SELECT id FROM rules WHERE profile_id = 1 ORDER BY \"order\")"),
            "1,11,2,12,3,13");

  rules.insertAfter({{99, copyOf(1, 15)}});  // no source: nothing
  EXPECT_EQ(ids().size(), 6u);
  EXPECT_TRUE(banners.empty());
}

// ---- derived ----

TEST_F(RenameTest, CustomProfileDataFollowsTheTablesOnceEverythingHasLoaded) {
  const ProxyProviderCheck unknown{.profileId = 1, .name = std::string("nowhere")};
  auto keepData = container.listen(customProfileDataProvider(1), [](const auto&) {});
  auto keepCheck = container.listen(customProfileProxyProviderIsValidProvider(unknown), [](const auto&) {});
  // Nothing has loaded yet: no data, and every provider name passes.
  EXPECT_EQ(container.read(customProfileDataProvider(1)), std::nullopt);
  EXPECT_TRUE(container.read(customProfileProxyProviderIsValidProvider(unknown)));

  processEventsUntil([&] { return container.read(customProfileDataProvider(1)).has_value(); },
                     korvel::testing::kSafetyTimeout);
  const auto data = *container.read(customProfileDataProvider(1));
  EXPECT_EQ(data.proxyGroups.size(), 2u);
  EXPECT_EQ(data.ruleTargets, (Set<std::string>{"DIRECT", "REJECT", "REJECT-DROP", "PASS", "PASS-RULE", "COMPATIBLE",
                                                 "G", "H"}));
  EXPECT_EQ(data.proxies, (Set<std::string>{"p1", "p2"}));
  EXPECT_EQ(data.dialers, (Map<std::string, std::string>{{"p2", "p1"}}));
  EXPECT_FALSE(container.read(customProfileProxyProviderIsValidProvider(unknown)));
  EXPECT_EQ(container.read(customGroupNamesProvider).hasValue(), false);
  auto keepNames = container.listen(customGroupNamesProvider, [](const auto&) {});
  EXPECT_EQ(waitForData(customGroupNamesProvider), (Set<std::string>{"G", "H", "p1"}));
}

TEST_F(NotifierTest, ReferencedProvidersAreListedOnceInFirstSeenOrder) {
  await(insertProfile(1));
  for (std::int64_t id : {1, 2}) {
    models::ProxyGroup group;
    group.profileId = 1;
    group.id = id;
    group.name = "g" + std::to_string(id);
    group.use = id == 1 ? List<std::string>{"sub", "sub"} : List<std::string>{"other", "sub"};
    group.order = "a" + std::to_string(id);
    await(db().insertOnConflictUpdate(db().proxyGroups(), database::toCompanion(group)));
  }
  models::Rule ruleSet{.id = 5, .profileId = 1, .ruleAction = models::RuleAction::RULE_SET, .content = {},
                       .ruleTarget = std::string("DIRECT")};
  ruleSet.ruleProvider = "rs2";
  await(db().rulesDao().upsertRule(ruleSet));
  auto overrides = models::ProfileOverrides();
  overrides.dnsOverrideKeys = Set<models::DnsOverrideKey>{models::DnsOverrideKey::nameserverPolicy};
  overrides.dns.nameserverPolicy = Map<std::string, std::string>{{"rule-set:rs1,rs2", "1.1.1.1"}};
  auto keepProfiles = container.listen(profilesProvider, [](const auto&) {});
  processEventsUntil([&] { return container.read(profilesProvider).size() == 1; }, korvel::testing::kSafetyTimeout);
  container.read(profilesProvider.notifier())->updateProfile(1, [&](Profile p) {
    p.overrides = overrides;
    return p;
  });
  auto keep = container.listen(customReferencedProvidersProvider(1), [](const auto&) {});
  // The rule's name first, then the overrides' names not yet listed.
  const ReferencedProviders expected{.proxy = {"sub", "other"}, .rule = {"rs2", "rs1"}};
  processEventsUntil([&] { return container.read(customReferencedProvidersProvider(1)) == expected; },
                     korvel::testing::kSafetyTimeout);
  EXPECT_EQ(container.read(customReferencedProvidersProvider(1)), expected);
  drain();
}

TEST_F(NotifierTest, CustomProxyIssuesCombineNamesAndTheCoresVerdicts) {
  core->answer(core::CoreMethod::proxyValidate, R"([{"index": 0, "message": "bad cipher"}])");
  await(insertProfile(1));
  models::ProxyGroup group;
  group.profileId = 1;
  group.id = 1;
  group.name = "GLOBAL";
  await(db().insertOnConflictUpdate(db().proxyGroups(), database::toCompanion(group)));
  group.id = 2;
  group.name = "taken";
  await(db().insertOnConflictUpdate(db().proxyGroups(), database::toCompanion(group)));
  const std::vector<std::pair<std::int64_t, std::string>> proxies = {
      {1, "ok"}, {2, "GLOBAL"}, {3, "twin"}, {4, "twin"}, {5, "taken"}};
  for (const auto& [id, name] : proxies) {
    models::CustomProxy proxy{.id = id, .definition = {{"name", AnyValue(name)}, {"type", AnyValue(std::string("ss"))}}};
    await(db().customProxiesDao().upsertProxy("a" + std::to_string(id), proxy));
  }
  auto keep = container.listen(customProxyListIssuesProvider, [](const auto&) {});
  const Map<std::int64_t, models::CustomIssues> expected{
      {1, {models::CoreRejectedIssue{"bad cipher"}}},
      {2, {models::ReservedNameIssue{"GLOBAL"}}},
      {3, {models::DuplicateNameIssue{"twin"}}},
      {4, {models::DuplicateNameIssue{"twin"}}},
      {5, {models::DuplicateNameIssue{"taken"}}}};
  processEventsUntil([&] { return container.read(customProxyListIssuesProvider) == expected; },
                     korvel::testing::kSafetyTimeout);
  EXPECT_EQ(container.read(customProxyListIssuesProvider), expected);
  // The twins share a definition: the core is asked about each definition once.
  EXPECT_EQ(core->count(core::CoreMethod::proxyValidate), 1u);
  EXPECT_EQ(core->last(core::CoreMethod::proxyValidate)->arguments["proxies"].size(), 4u);
}

}  // namespace
}  // namespace korvel::providers
