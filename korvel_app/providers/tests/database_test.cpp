#include "korvel_app/providers/database.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "korvel_app/providers/global_state.h"
#include "korvel_app/providers/profile_secrets.h"
#include "korvel_app/providers/tests/database_fixture.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::providers::testing {
namespace {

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
  EXPECT_EQ(banners, std::vector<std::string>{"Failed to save the change; it has been rolled back"});
  EXPECT_EQ(database::testing::linesWith(log, "Optimistic database write failed: ").size(), 1u);
}

TEST_F(ProfilesTest, AFailedWriteIsToldInTheLanguageOfTheTexts) {
  load({1});
  globalState().setTextLookup([](std::string_view key, const std::vector<std::string>&) -> std::optional<std::string> {
    if (key == "databaseWriteFailedTip") return "Nicht gespeichert; zurückgesetzt";
    return std::nullopt;
  });
  refuseWrites("profiles", 1);
  profiles().updateProfile(1, [](Profile p) {
    p.label = "refused";
    return p;
  });
  drain();
  globalState().setTextLookup({});
  EXPECT_EQ(banners, std::vector<std::string>{"Nicht gespeichert; zurückgesetzt"});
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

// A reorder moves rows: a profile handed over as the table holds it, without its key, keeps
// the key in the state and in secure storage.
TEST_F(ProfilesTest, ReorderKeepsTheKeysOfProfilesGivenWithoutThem) {
  load({});
  Profile keyed = profile(1, models::ProfileType::url);
  keyed.ageSecretKey = Secret<std::string>("AGE-SECRET-KEY-1KEPT");
  profiles().put(keyed);
  profiles().put(profile(2, models::ProfileType::url));
  drain();
  const List<Profile> rows = await(db().profilesDao().selectAll().get());
  ASSERT_EQ(ids(rows), (std::vector<std::int64_t>{1, 2}));
  ASSERT_FALSE(rows[0].ageSecretKey && !rows[0].ageSecretKey->reveal().empty());
  profiles().reorder(List<Profile>{rows[1], rows[0]});
  drain();
  EXPECT_EQ(ids(state()), (std::vector<std::int64_t>{2, 1}));
  ASSERT_TRUE(state()[1].ageSecretKey);
  EXPECT_EQ(state()[1].ageSecretKey->reveal(), "AGE-SECRET-KEY-1KEPT");
  EXPECT_EQ(secrets.contents().at(ProfileSecrets::entryName(1)), "AGE-SECRET-KEY-1KEPT");
  EXPECT_TRUE(banners.empty());
}

// Writes asked for just before the container goes wait in the notifier's queue; when their
// turn comes the notifier is gone, and they must not reach for it.
TEST_F(ProfilesTest, WritesQueuedWhenTheNotifierGoesTouchNothingOfIt) {
  for (std::int64_t id : {1, 2}) await(insertProfile(id, models::ProfileType::url));
  auto other = std::make_unique<ProviderContainer>(std::vector<container::Override>{
      databaseBindingProvider.overrideWithBuild([this](Ref) {
        return DatabaseBinding{.db = &db(), .showErrorBanner = {}, .secrets = &secrets};
      })});
  auto keep = other->listen(profilesProvider, [](const auto&) {});
  processEventsUntil([&] { return other->read(profilesProvider).size() == 2; }, korvel::testing::kSafetyTimeout);
  Profiles& notifier = *other->read(profilesProvider.notifier());
  const List<Profile> loaded = other->read(profilesProvider);
  Profile renamed = loaded[0];
  renamed.label = "renamed";  // a new shown name: the rename road, in a transaction
  notifier.put(renamed);
  notifier.updateProfile(2, [](Profile p) {
    p.autoUpdate = !p.autoUpdate;
    return p;
  });
  notifier.reorder(List<Profile>{loaded[1], loaded[0]});
  Profile relabelled = renamed;
  relabelled.autoUpdate = !relabelled.autoUpdate;
  notifier.put(relabelled);  // the plain road
  keep = {};
  other.reset();
  drain();
  EXPECT_EQ(rawOne("SELECT COUNT(*) FROM profiles"), "2");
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

// The module editor's put: the list changes at once; a refused write puts back the list from
// before the call, because nothing replaced it, and is shown once. An append after stored orders
// with a gap takes the count of stored modules as its order.
TEST_F(NotifierTest, AFailedModulePutRollsBackAndIsShownOnce) {
  auto keep = container.listen(mitmModulesProvider, [](const auto&) {});
  auto& modules = *container.read(mitmModulesProvider.notifier());
  for (const auto& [id, order] : {std::pair<std::int64_t, std::int64_t>{1, 0}, {2, 5}}) {
    models::MitmModule m;
    m.id = id;
    m.name = "m" + std::to_string(id);
    m.order = order;
    await(db().insertOnConflictUpdate(db().mitmModules(), database::toCompanion(m)));
  }
  processEventsUntil([&] { return modules.currentValue().size() == 2; }, korvel::testing::kSafetyTimeout);
  const auto before = modules.currentValue();
  refuseWrites("mitm_modules", 9);
  models::MitmModule added;
  added.id = 9;
  added.name = "refused";
  modules.put(added);
  ASSERT_EQ(modules.currentValue().size(), 3u);
  EXPECT_EQ(modules.currentValue()[2].order, 2);
  drain();
  EXPECT_EQ(modules.currentValue(), before);
  EXPECT_EQ(banners.size(), 1u);
  EXPECT_EQ(rawOne("SELECT count(*) FROM mitm_modules"), "2");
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

// At start a refused move of an older row's key must not empty the list: the row keeps its
// key, the record carries it, and the failure is reported once however often the rows are read.
TEST_F(ProfilesTest, AKeySecureStorageRefusesStaysInItsRowAndTheListLoads) {
  Profile old = profile(4, models::ProfileType::url);
  old.ageSecretKey = Secret<std::string>("AGE-SECRET-KEY-1OLD");
  await(db().insertOnConflictUpdate(db().profiles(), database::toCompanion(old, std::nullopt, database::KeyColumn::legacy)));
  await(insertProfile(5));
  secrets.failWith(Error{.code = securestore::SecureStoreError::writeFailed, .message = "locked"});
  container.read(profilesProvider);
  processEventsUntil([&] { return state().size() == 2; }, korvel::testing::kSafetyTimeout);
  drain();
  ASSERT_EQ(ids(state()), (std::vector<std::int64_t>{4, 5}));
  EXPECT_EQ(state()[0].ageSecretKey->reveal(), "AGE-SECRET-KEY-1OLD");
  EXPECT_EQ(rawOne("SELECT age_secret_key FROM profiles WHERE id = 4"), "AGE-SECRET-KEY-1OLD");

  // Another change of the table reads the rows again.
  await(insertProfile(6));
  processEventsUntil([&] { return state().size() == 3; }, korvel::testing::kSafetyTimeout);
  drain();
  EXPECT_EQ(state()[0].ageSecretKey->reveal(), "AGE-SECRET-KEY-1OLD");
  EXPECT_EQ(database::testing::linesWith(log, "Could not move the secret key of profile 4").size(), 1u);

  // Once secure storage takes it, the key moves.
  secrets.failWith(std::nullopt);
  await(insertProfile(7));
  processEventsUntil([&] { return state().size() == 4; }, korvel::testing::kSafetyTimeout);
  drain();
  EXPECT_EQ(rawOne("SELECT age_secret_key FROM profiles WHERE id = 4"), "NULL");
  EXPECT_EQ(secrets.contents().at(ProfileSecrets::entryName(4)), "AGE-SECRET-KEY-1OLD");
  EXPECT_EQ(state()[0].ageSecretKey->reveal(), "AGE-SECRET-KEY-1OLD");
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

}  // namespace
}  // namespace korvel::providers::testing
