// Schema creation, opening, the value check, defaults, constraints and cascades.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <thread>

#include "korvel_app/database/tests/db_fixture.h"
#include "platform/testsupport/log_hook_capture.h"

namespace korvel::database::testing {
namespace {

using models::ProfileType;
using models::RuleAction;

const std::vector<std::pair<std::string, std::string>> kExpectedSchema = {
    {"profiles",
     "CREATE TABLE \"profiles\" (\"id\" INTEGER NOT NULL, \"type\" TEXT NOT NULL, \"label\" TEXT NOT NULL, "
     "\"current_group_name\" TEXT NULL, \"url\" TEXT NOT NULL, \"age_secret_key\" TEXT NULL, \"last_update_date\" "
     "INTEGER NULL, \"extend_type\" TEXT NOT NULL, \"script_id\" INTEGER NULL, \"match_target\" TEXT NULL, "
     "\"auto_update_duration_millis\" INTEGER NOT NULL, \"subscription_info\" TEXT NULL, \"auto_update\" INTEGER NOT "
     "NULL CHECK (\"auto_update\" IN (0, 1)), \"selected_map\" TEXT NOT NULL, \"unfold_set\" TEXT NOT NULL, "
     "\"order\" INTEGER NULL, \"overrides\" TEXT NULL, PRIMARY KEY (\"id\"))"},
    {"scripts",
     "CREATE TABLE \"scripts\" (\"id\" INTEGER NOT NULL, \"label\" TEXT NOT NULL, \"last_update_time\" INTEGER NOT "
     "NULL, \"url\" TEXT NULL, \"order\" INTEGER NULL, PRIMARY KEY (\"id\"))"},
    {"rules",
     "CREATE TABLE \"rules\" (\"id\" INTEGER NOT NULL, \"profile_id\" INTEGER NULL REFERENCES profiles (id) ON DELETE "
     "CASCADE, \"rule_action\" TEXT NOT NULL, \"content\" TEXT NULL, \"rule_target\" TEXT NULL, \"rule_provider\" "
     "TEXT NULL, \"sub_rule\" TEXT NULL, \"no_resolve\" INTEGER NOT NULL DEFAULT 0 CHECK (\"no_resolve\" IN (0, 1)), "
     "\"src\" INTEGER NOT NULL DEFAULT 0 CHECK (\"src\" IN (0, 1)), \"order\" TEXT NULL, PRIMARY KEY (\"id\"))"},
    {"disabled_rules",
     "CREATE TABLE \"disabled_rules\" (\"profile_id\" INTEGER NOT NULL REFERENCES profiles (id) ON DELETE CASCADE, "
     "\"rule_id\" INTEGER NOT NULL REFERENCES rules (id) ON DELETE CASCADE, PRIMARY KEY (\"profile_id\", "
     "\"rule_id\"))"},
    {"proxy_groups",
     "CREATE TABLE \"proxy_groups\" (\"id\" INTEGER NOT NULL, \"profile_id\" INTEGER NOT NULL REFERENCES profiles "
     "(id) ON DELETE CASCADE, \"name\" TEXT NOT NULL, \"type\" TEXT NOT NULL, \"proxies\" TEXT NULL, \"use\" TEXT "
     "NULL, \"definition\" TEXT NOT NULL DEFAULT '{}', \"order\" TEXT NULL, PRIMARY KEY (\"id\"))"},
    {"icon_records",
     "CREATE TABLE \"icon_records\" (\"url\" TEXT NOT NULL, \"last_accessed\" INTEGER NOT NULL, PRIMARY KEY "
     "(\"url\"))"},
    {"icon_sets",
     "CREATE TABLE \"icon_sets\" (\"id\" INTEGER NOT NULL, \"name\" TEXT NOT NULL, \"url\" TEXT NOT NULL, \"icons\" "
     "TEXT NOT NULL, \"last_update_time\" INTEGER NULL, \"order\" INTEGER NULL, PRIMARY KEY (\"id\"))"},
    {"clash_providers",
     "CREATE TABLE \"clash_providers\" (\"id\" INTEGER NOT NULL, \"kind\" TEXT NOT NULL, \"label\" TEXT NOT NULL, "
     "\"url\" TEXT NOT NULL, \"behavior\" TEXT NULL, \"format\" TEXT NULL, \"order\" INTEGER NULL, PRIMARY KEY "
     "(\"id\"))"},
    {"custom_proxies",
     "CREATE TABLE \"custom_proxies\" (\"id\" INTEGER NOT NULL, \"definition\" TEXT NOT NULL, \"order\" TEXT NULL, "
     "\"empty_options\" TEXT NULL, PRIMARY KEY (\"id\"))"},
    {"proxy_dialers",
     "CREATE TABLE \"proxy_dialers\" (\"profile_id\" INTEGER NOT NULL REFERENCES profiles (id) ON DELETE CASCADE, "
     "\"proxy_id\" INTEGER NOT NULL REFERENCES custom_proxies (id) ON DELETE CASCADE, \"target\" TEXT NOT NULL, "
     "PRIMARY KEY (\"profile_id\", \"proxy_id\"))"},
    {"ip_qualities",
     "CREATE TABLE \"ip_qualities\" (\"ip\" TEXT NOT NULL, \"quality\" TEXT NOT NULL, \"checked_at\" INTEGER NOT "
     "NULL, PRIMARY KEY (\"ip\"))"},
    {"mitm_modules",
     "CREATE TABLE \"mitm_modules\" (\"id\" INTEGER NOT NULL, \"name\" TEXT NOT NULL, \"description\" TEXT NOT NULL "
     "DEFAULT '', \"url\" TEXT NULL, \"enabled\" INTEGER NOT NULL DEFAULT 1 CHECK (\"enabled\" IN (0, 1)), \"order\" "
     "INTEGER NULL, \"arguments\" TEXT NOT NULL DEFAULT '{}', \"resources\" TEXT NOT NULL DEFAULT '{}', \"system\" "
     "TEXT NULL, \"scripts\" INTEGER NOT NULL DEFAULT 0, \"last_update_time\" INTEGER NOT NULL, PRIMARY KEY "
     "(\"id\"))"},
    {"idx_rule_target", "CREATE INDEX idx_rule_target ON rules (rule_target)"},
    {"idx_rules_profile_order", "CREATE INDEX idx_rules_profile_order ON rules (profile_id, \"order\")"},
    {"idx_proxy_groups_profile_order",
     "CREATE INDEX idx_proxy_groups_profile_order ON proxy_groups (profile_id, \"order\")"},
    {"last_accessed_url", "CREATE INDEX last_accessed_url ON icon_records (last_accessed, url)"},
};

// Counts what opening a file did.
struct OpenLog {
  std::atomic<int> created{0};
  std::atomic<int> upgraded{0};
  std::atomic<int> opened{0};
};

MigrationStrategy countingStrategy(std::shared_ptr<OpenLog> log,
                                   std::function<void(Migrator&, int, int)> upgrade = {}) {
  MigrationStrategy strategy = defaultMigrationStrategy();
  strategy.onCreate = [log, create = strategy.onCreate](Migrator& m) {
    ++log->created;
    create(m);
  };
  strategy.onUpgrade = [log, upgrade](Migrator& m, int from, int to) {
    ++log->upgraded;
    if (upgrade) upgrade(m, from, to);
  };
  strategy.beforeOpen = [log, before = strategy.beforeOpen](Connection& c) {
    ++log->opened;
    before(c);
  };
  return strategy;
}

class SchemaTest : public DbTest {
 protected:
  // Opens the file with the strategy, runs one statement, and closes it again.
  void openOnce(const MigrationStrategy& strategy) {
    const std::string file = path();
    Database other(databaseExecutor([file] { return file; }, strategy));
    await(other.customSelect("SELECT 1", {}, {}).get());
    await(other.close());
  }
};

TEST_F(SchemaTest, FreshFileHoldsEveryTableAndIndexAsDeclaredAtVersion23) {
  auto log = std::make_shared<OpenLog>();
  openOnce(countingStrategy(log));
  EXPECT_EQ(log->created, 1);
  EXPECT_EQ(log->upgraded, 0);
  EXPECT_EQ(log->opened, 1);

  const auto rows = raw("SELECT name, sql FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' ORDER BY rowid");
  ASSERT_EQ(rows.size(), kExpectedSchema.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i][0], kExpectedSchema[i].first);
    EXPECT_EQ(rows[i][1], kExpectedSchema[i].second);
  }
  EXPECT_EQ(rawOne("PRAGMA user_version"), "23");
  EXPECT_EQ(rawOne("PRAGMA journal_mode"), "wal");

  struct stat info {};
  ASSERT_EQ(::stat(path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(SchemaTest, ReopeningRunsOnlyThePragmaAndNewerFilesAreStampedWithoutUpgrade) {
  auto first = std::make_shared<OpenLog>();
  openOnce(countingStrategy(first));
  auto second = std::make_shared<OpenLog>();
  openOnce(countingStrategy(second));
  EXPECT_EQ(second->created, 0);
  EXPECT_EQ(second->upgraded, 0);
  EXPECT_EQ(second->opened, 1);

  rawExec("PRAGMA user_version = 30");
  auto newer = std::make_shared<OpenLog>();
  openOnce(countingStrategy(newer));
  EXPECT_EQ(newer->created, 0);
  EXPECT_EQ(newer->upgraded, 0);
  EXPECT_EQ(rawOne("PRAGMA user_version"), "23");
}

TEST_F(SchemaTest, AFailingUpgradeRollsBackAndLeavesTheVersionForTheNextStart) {
  rawExec("CREATE TABLE old_table (x INTEGER); PRAGMA user_version = 5;");
  auto log = std::make_shared<OpenLog>();
  const std::string file = path();
  Database other(databaseExecutor([file] { return file; }, countingStrategy(log, [](Migrator& m, int from, int) {
                                    EXPECT_EQ(from, 5);
                                    m.createTable(profilesInfo());
                                    throw std::runtime_error("step failed");
                                  })));
  EXPECT_THROW(await(other.customSelect("SELECT 1", {}, {}).get()), std::runtime_error);
  // The open is not retried: later statements fail the same way.
  EXPECT_THROW(await(other.customSelect("SELECT 1", {}, {}).get()), std::runtime_error);
  await(other.close());
  EXPECT_EQ(log->upgraded, 1);
  EXPECT_EQ(rawOne("PRAGMA user_version"), "5");
  EXPECT_EQ(rawOne("SELECT COUNT(*) FROM sqlite_master WHERE name = 'profiles'"), "0");
}

TEST_F(SchemaTest, ConcurrentFirstStatementsOpenTheFileOnce) {
  auto log = std::make_shared<OpenLog>();
  const std::string file = path();
  Database other(databaseExecutor([file] { return file; }, countingStrategy(log)));
  korvel::testing::TaskProbe<List<models::Profile>> a(other.profilesDao().selectAll().get());
  korvel::testing::TaskProbe<List<models::Rule>> b(other.rulesDao().globalRules().get());
  korvel::testing::TaskProbe<List<std::int64_t>> c(other.profilesDao().allIds().get());
  ASSERT_TRUE(korvel::testing::processEventsUntil([&] { return a.done() && b.done() && c.done(); },
                                                  korvel::testing::kSafetyTimeout));
  EXPECT_TRUE(a.get().empty());
  EXPECT_EQ(log->created, 1);
  EXPECT_EQ(log->opened, 1);
  await(other.close());
}

TEST_F(SchemaTest, ForeignKeysAreEnforced) {
  EXPECT_THROW(await(insertRule(1, 99)), std::exception);
  EXPECT_EQ(rawOne("SELECT COUNT(*) FROM rules"), "0");
}

TEST(VerifyValues, ReportsEachFailureOfTheCompanionInColumnOrder) {
  const StatementBuildingScope builds;  // the statements are looked at, never run
  ProfilesCompanion noFlags = ProfilesCompanion::insert(ProfileType::file, "p", "", models::ExtendType::standard, 0,
                                                        false, {}, {});
  noFlags.autoUpdate = Value<bool>();
  noFlags.label = Value<std::string>();
  try {
    (void)ProfilesTable().insertOf(noFlags);
    FAIL() << "the check let the insert through";
  } catch (const RowValidationError& e) {
    const std::string message = e.what();
    EXPECT_TRUE(message.starts_with("Sorry, ProfilesCompanion(id: Value.absent(), type: Value(ProfileType.file), "))
        << message;
    EXPECT_TRUE(message.ends_with(" cannot be used for that because: \n"
                                  "\xE2\x80\xA2 label: This value was required, but isn't present\n"
                                  "\xE2\x80\xA2 autoUpdate: This value was required, but isn't present\n"))
        << message;
  }

  DisabledRulesCompanion half;
  half.profileId = 3;
  try {
    (void)DisabledRulesTable().insertOf(half);
    FAIL() << "the check let the insert through";
  } catch (const RowValidationError& e) {
    EXPECT_STREQ(e.what(),
                 "Sorry, DisabledRulesCompanion(profileId: Value(3), ruleId: Value.absent(), rowid: Value.absent()) "
                 "cannot be used for that because: \n"
                 "\xE2\x80\xA2 ruleId: This value was required, but isn't present\n");
  }

  // Updates need nothing; a NULL for a column that cannot hold one fails either way;
  // converted columns are left to SQLite.
  EXPECT_TRUE(verifyValues(rulesInfo(), {}, false).empty());
  EXPECT_EQ(verifyValues(rulesInfo(), {{"no_resolve", SqlValue{}}, {"rule_action", SqlValue{}}}, false),
            (std::vector<VerificationFailure>{{"noResolve", std::string(kNullNotAllowed)}}));
  EXPECT_TRUE(verifyValues(rulesInfo(), {}, true).empty());
}

TEST_F(SchemaTest, ConvertedColumnsLeftOutAreRefusedBySqlite) {
  ProfilesCompanion noType = toCompanion(profile(1));
  noType.type = Value<ProfileType>();
  {
    const StatementBuildingScope builds;
    EXPECT_NO_THROW((void)db().profiles().insertOf(noType));
  }
  EXPECT_THROW(await(db().insert(db().profiles(), noType)), std::exception);
  EXPECT_EQ(rawOne("SELECT COUNT(*) FROM profiles"), "0");
}

TEST_F(SchemaTest, DefaultsFillWhatAnInsertLeavesOut) {
  await(insertProfile(1));
  RulesCompanion rule = RulesCompanion::insert(RuleAction::DOMAIN);
  rule.id = 5;
  rule.profileId = std::optional<std::int64_t>(1);
  rule.content = std::optional<std::string>("a.com");
  await(db().insert(db().rules(), rule));
  EXPECT_EQ(raw("SELECT no_resolve, src FROM rules"), (std::vector<std::vector<std::string>>{{"0", "0"}}));

  await(db().insert(db().proxyGroups(), ProxyGroupsCompanion::insert(1, "g", "select")));
  EXPECT_EQ(rawOne("SELECT definition FROM proxy_groups"), "{}");

  await(db().insert(db().mitmModules(), MitmModulesCompanion::insert("m", DateTime::fromSecondsSinceEpoch(5))));
  EXPECT_EQ(raw("SELECT description, enabled, arguments, resources, scripts FROM mitm_modules"),
            (std::vector<std::vector<std::string>>{{"", "1", "{}", "{}", "0"}}));
}

TEST_F(SchemaTest, WritesOfOneColumnSetShareOneShapeAndBindInColumnOrder) {
  using Rows = std::vector<std::vector<std::string>>;
  await(insertProfile(1));
  const auto& executor = db().executor();
  const StatementBuildingScope builds;  // the statements are looked at before they run
  // Two rows of one column set, their values in different orders: one shape, no text of their own.
  const WriteStatement first = insertStatement(
      rulesInfo(), {{"content", std::string("b.com")}, {"rule_action", std::string("DOMAIN")}, {"id", std::int64_t{5}}});
  const WriteStatement second = insertStatement(
      rulesInfo(), {{"id", std::int64_t{6}}, {"rule_action", std::string("DOMAIN")}, {"content", std::string("c.com")}});
  ASSERT_TRUE(first.shape && second.shape);
  EXPECT_EQ(*first.shape, *second.shape);
  EXPECT_TRUE(first.sql.empty());
  await(executor->batch({first, second}));
  EXPECT_EQ(raw("SELECT id, rule_action, content FROM rules ORDER BY id"),
            (Rows{{"5", "DOMAIN", "b.com"}, {"6", "DOMAIN", "c.com"}}));

  // An update binds its values, in column order, before its condition's.
  await(executor->write(updateStatement(
      rulesInfo(), {{"rule_target", std::string("DIRECT")}, {"content", std::string("d.com")}}, columnEquals("id", 6))));
  EXPECT_EQ(raw("SELECT content, rule_target FROM rules WHERE id = 6"), (Rows{{"d.com", "DIRECT"}}));

  // A column the declaration does not name, or one named twice, keeps a text of its own.
  const WriteStatement byRowid = insertStatement(
      disabledRulesInfo(), {{"profile_id", std::int64_t{1}}, {"rule_id", std::int64_t{5}}, {"rowid", std::int64_t{40}}});
  EXPECT_FALSE(byRowid.shape);
  await(executor->write(byRowid));
  EXPECT_EQ(raw("SELECT rowid, profile_id, rule_id FROM disabled_rules"), (Rows{{"40", "1", "5"}}));
  const WriteStatement twice =
      updateStatement(rulesInfo(), {{"content", std::string("e.com")}, {"content", std::string("f.com")}}, always());
  EXPECT_FALSE(twice.shape);
  await(executor->write(twice));
  EXPECT_EQ(raw("SELECT DISTINCT content FROM rules"), (Rows{{"f.com"}}));
}

// Every way of writing builds its statements on the database worker; one built on the event
// loop is reported (a soft assert, which aborts any other test).
TEST_F(SchemaTest, WriteStatementsAreBuiltOnTheWorkerAndOneBuiltOnTheEventLoopIsReported) {
  korvel::testing::LogHookCapture log(korvel::testing::LogHookCapture::SoftAsserts::logged);
  const std::thread::id loop = std::this_thread::get_id();
  std::vector<std::thread::id> builders;  // filled on the worker, read once each write is back
  const auto note = [&] { builders.push_back(std::this_thread::get_id()); };

  await(db().executor()->buildWrite([&] {
    note();
    return db().profiles().upsertOf(toCompanion(profile(1)));
  }));
  await(db().batch([&](Batch& batch) {
    note();
    db().scriptsDao().putAll(batch, {models::Script{.id = 2, .label = "s"}});
  }));
  await(db().transaction([&](Tx& tx) -> QCoro::Task<void> {
    auto write = tx.buildWrite([&] {
      note();
      return db().scripts().deleteOf(columnEquals("id", 2));
    });
    co_await std::move(write);
  }));
  EXPECT_EQ(builders.size(), 3u);
  for (const std::thread::id builder : builders) EXPECT_NE(builder, loop);

  // The single writes of the data access objects, and the restore's batch.
  await(insertRule(3, 1));
  await(db().rulesDao().setRuleOrder(3, std::string("a")));
  await(db().rulesDao().renameRuleTarget(1, "REJECT", "DIRECT"));
  await(db().proxyDialersDao().renameDialerTarget(1, "b", "a"));
  await(db().rulesDao().disableRule(1, 3));
  await(db().rulesDao().enableRule(1, 3));
  await(db().restore({profile(4)}, {}, {}, {}, {}, {}, {.isOverride = true}));
  EXPECT_EQ(log.count("SOFT ASSERT"), 0u);

  (void)db().profiles().deleteOf(always());
  EXPECT_EQ(log.count("SOFT ASSERT: \"buildsStatements()\""), 1u);
}

TEST_F(SchemaTest, ConstraintsRefuseBadRows) {
  await(insertProfile(1));
  await(insertRule(7, std::nullopt));
  for (const char* sql : {"UPDATE profiles SET auto_update = ?", "UPDATE rules SET no_resolve = ?",
                          "UPDATE rules SET src = ?"})
    EXPECT_THROW(await(db().customStatement(sql, {std::int64_t{2}})), std::exception) << sql;
  await(db().insert(db().mitmModules(), MitmModulesCompanion::insert("m", DateTime())));
  EXPECT_THROW(await(db().customStatement("UPDATE mitm_modules SET enabled = ?", {std::int64_t{2}})), std::exception);

  await(db().insert(db().disabledRules(), DisabledRulesCompanion::insert(1, 7)));
  EXPECT_THROW(await(db().insert(db().disabledRules(), DisabledRulesCompanion::insert(1, 7))), std::exception);
}

TEST_F(SchemaTest, DeletesCascadeAlongTheForeignKeys) {
  await(insertProfile(1));
  await(insertProfile(2));
  await(insertRule(10, 1));
  await(insertRule(11, std::nullopt));
  await(insertRule(12, 2));
  await(db().rulesDao().disableRule(1, 11));
  await(db().rulesDao().disableRule(2, 11));
  await(db().insert(db().proxyGroups(), ProxyGroupsCompanion::insert(1, "g", "select")));
  await(db().customProxiesDao().upsertProxy(std::nullopt, models::CustomProxy{.id = 30}));
  await(db().customProxiesDao().upsertProxy(std::nullopt, models::CustomProxy{.id = 31}));
  await(db().proxyDialersDao().setDialer(1, 30, std::string("g")));
  await(db().proxyDialersDao().setDialer(2, 30, std::string("x")));
  await(db().proxyDialersDao().setDialer(2, 31, std::string("y")));

  await(db().deleteWhere(db().profiles(), columnEquals("id", std::int64_t{1})));
  EXPECT_EQ(raw("SELECT id FROM rules ORDER BY id"), (std::vector<std::vector<std::string>>{{"11"}, {"12"}}));
  EXPECT_EQ(raw("SELECT profile_id, rule_id FROM disabled_rules"),
            (std::vector<std::vector<std::string>>{{"2", "11"}}));
  EXPECT_EQ(rawOne("SELECT COUNT(*) FROM proxy_groups"), "0");
  EXPECT_EQ(rawOne("SELECT COUNT(*) FROM custom_proxies"), "2");
  EXPECT_EQ(rawOne("SELECT COUNT(*) FROM proxy_dialers"), "2");

  await(db().deleteWhere(db().rules(), columnEquals("id", std::int64_t{11})));
  EXPECT_EQ(rawOne("SELECT COUNT(*) FROM disabled_rules"), "0");

  await(db().customProxiesDao().deleteProxiesByIds({30}));
  EXPECT_EQ(raw("SELECT proxy_id FROM proxy_dialers"), (std::vector<std::vector<std::string>>{{"31"}}));

  // Nothing cascades from scripts to the profiles that name them.
  await(db().insert(db().scripts(), ScriptsCompanion::insert("s", DateTime())));
  ProfilesCompanion withScript = toCompanion(profile(2));
  withScript.scriptId = std::optional<std::int64_t>(1);
  await(db().insertOnConflictUpdate(db().profiles(), withScript));
  await(db().deleteWhere(db().scripts(), always()));
  EXPECT_EQ(rawOne("SELECT script_id FROM profiles WHERE id = 2"), "1");
}

}  // namespace
}  // namespace korvel::database::testing
