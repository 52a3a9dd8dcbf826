// Files stored at older schema versions, upgraded by opening them, end at the shape of a new
// file with their data moved; and the table rebuild the upgrade uses.
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "korvel_app/database/migrations.h"
#include "korvel_app/database/tests/db_fixture.h"

namespace korvel::database::testing {
namespace {

using Rows = std::vector<std::vector<std::string>>;

Rows query(const std::string& file, const std::string& sql, const std::vector<std::string>& args = {}) {
  return queryFile(file, sql, args);
}

// What an upgraded file must share with a new one. Columns are keyed by name: upgrades may
// leave them in another order.
struct Shape {
  std::map<std::string, std::map<std::string, std::vector<std::string>>> columns;  // type, notnull, default, pk
  std::map<std::string, std::set<std::vector<std::string>>> foreignKeys;
  std::set<std::vector<std::string>> indexes;  // name, table, statement
};

Shape shapeOf(const std::string& file) {
  Shape shape;
  for (const auto& table :
       query(file, "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'")) {
    auto& columns = shape.columns[table[0]];
    for (const auto& c : query(file, "SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(?)", table))
      columns[c[0]] = {c[1], c[2], c[3], c[4]};
    for (const auto& fk :
         query(file, "SELECT \"from\", \"table\", \"to\", on_delete FROM pragma_foreign_key_list(?)", table))
      shape.foreignKeys[table[0]].insert(fk);
  }
  for (const auto& index :
       query(file, "SELECT name, tbl_name, sql FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL"))
    shape.indexes.insert(index);
  return shape;
}

const Shape& newFileShape() {
  static const Shape shape = [] {
    korvel::testing::TempDir dir;
    const std::string file = dir.filePath("database.sqlite").toStdString();
    Database created(databaseExecutor([file] { return file; }));
    runUntilComplete(created.customSelect("SELECT 1", {}, {}).get());
    runUntilComplete(created.close());
    return shapeOf(file);
  }();
  return shape;
}

// The current statements of every table and index of the registry but the excluded tables.
std::string currentSchemaWithout(const std::set<std::string_view>& excluded) {
  std::string sql;
  for (const TableInfo* table : Database::tableInfos())
    if (!excluded.count(table->name)) sql += createTableStatement(*table) + "\n";
  for (const IndexInfo* index : Database::indexInfos())
    if (!excluded.count(index->table) && !excluded.count(index->name)) sql += std::string(index->statement) + ";\n";
  return sql;
}

// Version 1: rules are whole lines tied to profiles by the mapping table; profiles have no
// type and call their extend type overwrite_type; groups keep options in columns.
constexpr const char* kVersion1 = R"sql(
CREATE TABLE "profiles" ("id" INTEGER NOT NULL, "label" TEXT NOT NULL, "current_group_name" TEXT NULL,
  "url" TEXT NOT NULL, "last_update_date" INTEGER NULL, "overwrite_type" TEXT NOT NULL, "script_id" INTEGER NULL,
  "auto_update_duration_millis" INTEGER NOT NULL, "subscription_info" TEXT NULL, "auto_update" INTEGER NOT NULL,
  "selected_map" TEXT NOT NULL, "unfold_set" TEXT NOT NULL, "order" INTEGER NULL, PRIMARY KEY ("id"));
CREATE TABLE "scripts" ("id" INTEGER NOT NULL, "label" TEXT NOT NULL, "last_update_time" INTEGER NOT NULL,
  PRIMARY KEY ("id"));
CREATE TABLE "rules" ("id" INTEGER NOT NULL, "value" TEXT NOT NULL, PRIMARY KEY ("id"));
CREATE TABLE "profile_rule_mapping" ("id" INTEGER NOT NULL, "profile_id" INTEGER NULL, "rule_id" INTEGER NOT NULL,
  "scene" TEXT NULL, "order" TEXT NULL, PRIMARY KEY ("id"));
CREATE TABLE "proxy_groups" ("id" INTEGER NOT NULL, "profile_id" INTEGER NOT NULL, "name" TEXT NOT NULL,
  "type" TEXT NOT NULL, "proxies" TEXT NULL, "use" TEXT NULL, "url" TEXT NULL, "interval" INTEGER NULL,
  "lazy" INTEGER NULL, "order" TEXT NULL, PRIMARY KEY ("id"));
INSERT INTO profiles VALUES (1, 'local', NULL, '', NULL, 'standard', NULL, 86400000, NULL, 0, '{}', '[]', 0),
  (2, 'remote', NULL, 'https://example.com/sub', NULL, 'mix', NULL, 86400000, NULL, 1, '{}', '[]', 1);
INSERT INTO scripts VALUES (1, 'script', 1700000000);
INSERT INTO rules VALUES (1, 'DOMAIN-SUFFIX,google.com,Proxy'), (2, 'IP-CIDR,10.0.0.0/8,DIRECT,no-resolve'),
  (3, 'RULE-SET,ads,REJECT'), (4, 'MATCH,Proxy'), (5, 'DOMAIN,x.com,DIRECT'), (6, 'DOMAIN-KEYWORD,tracker,REJECT'),
  (7, 'GEOIP,CN,DIRECT');
INSERT INTO profile_rule_mapping VALUES
  (1, NULL, 1, NULL, 'a1'), (2, NULL, 3, NULL, 'a0'), (3, NULL, 6, NULL, 'a2'),
  (4, 1, 2, 'added', 'a0'), (5, 1, 3, 'added', 'a1'), (6, 2, 4, 'added', 'a0'),
  (7, 1, 6, 'disabled', NULL), (8, 1, 4, 'disabled', NULL), (9, 99, 5, 'added', 'a0'), (10, NULL, 7, 'added', 'a3');
INSERT INTO proxy_groups VALUES (1, 1, 'Proxy', 'select', '["a"]', NULL, 'http://t', 300, 0, 'a0');
PRAGMA user_version = 1;
)sql";

class MigrationTest : public DbTest {
 protected:
  // Opens the file as the application does, which upgrades it, and closes it again.
  void open(bool defensive = false) {
    const std::string file = path();
    Database opened(databaseExecutor([file] { return file; }, defaultMigrationStrategy(), defensive));
    std::exception_ptr failure;
    try {
      await(opened.customSelect("SELECT 1", {}, {}).get());
    } catch (...) {
      failure = std::current_exception();
    }
    await(opened.close());
    if (failure) std::rethrow_exception(failure);
  }

  void expectNewFileShape() {
    const Shape upgraded = shapeOf(path());
    const Shape& expected = newFileShape();
    EXPECT_EQ(upgraded.columns, expected.columns);
    EXPECT_EQ(upgraded.foreignKeys, expected.foreignKeys);
    EXPECT_EQ(upgraded.indexes, expected.indexes);
    EXPECT_EQ(rawOne("PRAGMA user_version"), "23");
  }
};

class Version1Test : public MigrationTest, public ::testing::WithParamInterface<bool> {};

// Also as a restore opens a copy from an archive: defensive, with an untrusted schema.
INSTANTIATE_TEST_SUITE_P(Modes, Version1Test, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Defensive" : "Plain"; });

TEST_P(Version1Test, SplitsRuleLinesAndFoldsTheMappingIntoOwnersAndDisabledRules) {
  rawExec(kVersion1);
  open(GetParam());
  expectNewFileShape();

  // Ids kept; global rules by the fresh keys (scene, then descending old key); rule 3 is global
  // and added to profile 1, and stays global; what only a retired profile, a missing profile or
  // a scene without profile held is gone.
  EXPECT_EQ(raw("SELECT id, profile_id, rule_action, content, rule_target, rule_provider, sub_rule, no_resolve, src "
                "FROM rules ORDER BY profile_id IS NOT NULL, \"order\""),
            (Rows{{"6", "NULL", "DOMAIN_KEYWORD", "tracker", "REJECT", "NULL", "NULL", "0", "0"},
                  {"1", "NULL", "DOMAIN_SUFFIX", "google.com", "Proxy", "NULL", "NULL", "0", "0"},
                  {"3", "NULL", "RULE_SET", "NULL", "REJECT", "ads", "NULL", "0", "0"},
                  {"2", "1", "IP_CIDR", "10.0.0.0/8", "DIRECT", "NULL", "NULL", "1", "0"}}));
  EXPECT_EQ(rawOne("SELECT COUNT(*) FROM rules WHERE \"order\" IS NULL"), "0");
  // Profile 1 disabled rule 6 (its disabling of the dropped rule 4 is gone); the retired
  // profile 2 runs without every global rule.
  EXPECT_EQ(raw("SELECT profile_id, rule_id FROM disabled_rules ORDER BY profile_id, rule_id"),
            (Rows{{"1", "6"}, {"2", "1"}, {"2", "3"}, {"2", "6"}}));
  EXPECT_EQ(raw("SELECT id, type, extend_type, match_target, label, auto_update FROM profiles ORDER BY id"),
            (Rows{{"1", "file", "standard", "NULL", "local", "0"}, {"2", "url", "standard", "NULL", "remote", "1"}}));
  EXPECT_EQ(rawOne("SELECT COUNT(*) FROM proxy_groups"), "0");
  EXPECT_EQ(raw("SELECT id, label, url, \"order\" FROM scripts"), (Rows{{"1", "script", "NULL", "NULL"}}));

  // The application reads what the upgrade wrote.
  const auto profiles = await(db().profilesDao().selectAll().get());
  ASSERT_EQ(profiles.size(), 2u);
  EXPECT_EQ(profiles[1].type, models::ProfileType::url);
  const auto global = await(db().rulesDao().globalRules().get());
  ASSERT_EQ(global.size(), 3u);
  EXPECT_EQ(global[2].ruleProvider, std::optional<std::string>("ads"));
}

TEST_F(MigrationTest, AFileWithoutTheMappingTableStillOpens) {
  rawExec(kVersion1);
  rawExec("DROP TABLE profile_rule_mapping");
  open();
  EXPECT_EQ(rawOne("PRAGMA user_version"), "23");
  EXPECT_EQ(raw("SELECT id, rule_action, content, rule_target FROM rules WHERE id IN (1, 3) ORDER BY id"),
            (Rows{{"1", "DOMAIN_SUFFIX", "google.com", "Proxy"}, {"3", "RULE_SET", "NULL", "REJECT"}}));
  EXPECT_EQ(rawOne("SELECT COUNT(*) FROM pragma_table_info('rules') WHERE name = 'value'"), "0");
  // Without the fold the old groups stay, and their options move into the definition.
  EXPECT_EQ(raw("SELECT id, name, proxies, definition, \"order\" FROM proxy_groups"),
            (Rows{{"1", "Proxy", "[\"a\"]", "{\"url\":\"http://t\",\"interval\":300,\"lazy\":false}", "a0"}}));
}

TEST_F(MigrationTest, Version16WithoutMappingLeavesRulesGroupsAndDialersAndDetachesCustomProxies) {
  rawExec(currentSchemaWithout(
              {"profiles", "custom_proxies", "icon_sets", "ip_qualities", "mitm_modules", "last_accessed_url"}) +
          R"sql(
CREATE TABLE "profiles" ("id" INTEGER NOT NULL, "type" TEXT NOT NULL, "label" TEXT NOT NULL,
  "current_group_name" TEXT NULL, "url" TEXT NOT NULL, "last_update_date" INTEGER NULL, "extend_type" TEXT NOT NULL,
  "script_id" INTEGER NULL, "match_target" TEXT NULL, "auto_update_duration_millis" INTEGER NOT NULL,
  "subscription_info" TEXT NULL, "auto_update" INTEGER NOT NULL CHECK ("auto_update" IN (0, 1)),
  "selected_map" TEXT NOT NULL, "unfold_set" TEXT NOT NULL, "order" INTEGER NULL, PRIMARY KEY ("id"));
CREATE TABLE "custom_proxies" ("id" INTEGER NOT NULL, "profile_id" INTEGER NULL, "definition" TEXT NOT NULL,
  "order" TEXT NULL, PRIMARY KEY ("id"));
CREATE INDEX idx_custom_proxies_profile_order ON custom_proxies (profile_id, "order");
INSERT INTO profiles VALUES (1, 'file', 'local', NULL, '', NULL, 'standard', NULL, NULL, 0, NULL, 0, '{}', '[]', 0),
  (2, 'url', 'remote', NULL, 'https://example.com', NULL, 'mix', NULL, 'Proxy', 0, NULL, 1, '{}', '[]', 1);
INSERT INTO rules (id, profile_id, rule_action, content, rule_target, "order") VALUES
  (10, NULL, 'DOMAIN', 'a.com', 'DIRECT', 'a0'), (11, 1, 'DOMAIN', 'b.com', 'Proxy', 'a1');
INSERT INTO disabled_rules VALUES (1, 10);
INSERT INTO proxy_groups (id, profile_id, name, type, definition, "order")
  VALUES (5, 2, 'G', 'select', '{"lazy":true}', 'a0');
INSERT INTO custom_proxies VALUES (30, NULL, '{"name":"mine"}', 'a0'), (31, 1, '{"name":"theirs"}', 'a1');
INSERT INTO proxy_dialers VALUES (1, 30, 'Proxy');
PRAGMA user_version = 16;
)sql");
  open();
  expectNewFileShape();

  EXPECT_EQ(raw("SELECT id, profile_id, \"order\" FROM rules ORDER BY id"),
            (Rows{{"10", "NULL", "a0"}, {"11", "1", "a1"}}));
  EXPECT_EQ(raw("SELECT profile_id, rule_id FROM disabled_rules"), (Rows{{"1", "10"}}));
  EXPECT_EQ(raw("SELECT id, profile_id, definition FROM proxy_groups"), (Rows{{"5", "2", "{\"lazy\":true}"}}));
  EXPECT_EQ(raw("SELECT profile_id, proxy_id, target FROM proxy_dialers"), (Rows{{"1", "30", "Proxy"}}));
  EXPECT_EQ(raw("SELECT id, definition, \"order\", empty_options FROM custom_proxies"),
            (Rows{{"30", "{\"name\":\"mine\"}", "a0", "NULL"}}));
  EXPECT_EQ(
      raw("SELECT id, type, extend_type, match_target, overrides, age_secret_key FROM profiles ORDER BY id"),
      (Rows{{"1", "file", "standard", "NULL", "NULL", "NULL"}, {"2", "url", "standard", "NULL", "NULL", "NULL"}}));
}

TEST_F(MigrationTest, Version17FoldsGroupOptionColumnsIntoTheDefinition) {
  rawExec(currentSchemaWithout({"proxy_groups", "ip_qualities", "mitm_modules"}) + R"sql(
CREATE TABLE "proxy_groups" ("id" INTEGER NOT NULL, "profile_id" INTEGER NOT NULL REFERENCES profiles (id) ON DELETE
  CASCADE, "name" TEXT NOT NULL, "type" TEXT NOT NULL, "proxies" TEXT NULL, "use" TEXT NULL, "url" TEXT NULL,
  "interval" INTEGER NULL, "timeout" INTEGER NULL, "max_failed_times" INTEGER NULL, "filter" TEXT NULL,
  "exclude_filter" TEXT NULL, "exclude_type" TEXT NULL, "expected_status" TEXT NULL, "tolerance" INTEGER NULL,
  "strategy" TEXT NULL, "hash_key" TEXT NULL, "default_selected" TEXT NULL, "empty_fallback" TEXT NULL,
  "icon" TEXT NULL, "lazy" INTEGER NULL, "disable_u_d_p" INTEGER NULL, "include_all" INTEGER NULL,
  "include_all_proxies" INTEGER NULL, "include_all_providers" INTEGER NULL, "hidden" INTEGER NULL,
  "order" TEXT NULL, PRIMARY KEY ("id"));
CREATE INDEX idx_proxy_groups_profile_order ON proxy_groups (profile_id, "order");
INSERT INTO profiles (id, type, label, url, extend_type, auto_update_duration_millis, auto_update, selected_map,
  unfold_set) VALUES (1, 'file', 'p', '', 'standard', 0, 0, '{}', '[]');
INSERT INTO proxy_groups (id, profile_id, name, type, "order") VALUES (1, 1, 'plain', 'select', 'a0');
INSERT INTO proxy_groups (id, profile_id, name, type, lazy, "order") VALUES (2, 1, 'eager', 'url-test', 0, 'a1');
INSERT INTO proxy_groups (id, profile_id, name, type, proxies, url, interval, filter, expected_status, tolerance,
  include_all, hidden, "order") VALUES (3, 1, 'full', 'fallback', '["a","b"]', 'http://t', 300, 'HK', '204', 2.5,
  'yes', 1, 'a2');
PRAGMA user_version = 17;
)sql");
  open();
  expectNewFileShape();

  // Value columns keep SQLite's type; flags only when stored as integers; value columns first.
  EXPECT_EQ(raw("SELECT id, name, type, proxies, definition, \"order\" FROM proxy_groups ORDER BY id"),
            (Rows{{"1", "plain", "select", "NULL", "{}", "a0"},
                  {"2", "eager", "url-test", "NULL", "{\"lazy\":false}", "a1"},
                  {"3", "full", "fallback", "[\"a\",\"b\"]",
                   "{\"url\":\"http://t\",\"interval\":300,\"filter\":\"HK\",\"expected-status\":\"204\","
                   "\"tolerance\":2.5,\"hidden\":true}",
                   "a2"}}));
  const auto groups = await(db().proxyGroupsDao().groupsOfProfile(1).get());
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_EQ(groups[1].lazy, std::optional<bool>(false));
  EXPECT_EQ(groups[2].hidden, std::optional<bool>(true));
}

TEST_F(MigrationTest, Version22RunsOnlyTheModuleRebuild) {
  rawExec(currentSchemaWithout({"mitm_modules"}) + R"sql(
CREATE TABLE "mitm_modules" ("id" INTEGER NOT NULL, "name" TEXT NOT NULL, "url" TEXT NULL,
  "description" TEXT NOT NULL, "enabled" INTEGER NOT NULL, "order" INTEGER NULL, "arguments" TEXT NOT NULL,
  "resources" TEXT NOT NULL, "system" TEXT NULL, "scripts" INTEGER NOT NULL, "last_update_time" INTEGER NOT NULL,
  PRIMARY KEY ("id"));
INSERT INTO mitm_modules VALUES (1, 'm', NULL, 'd', 1, 0, '{"a":"1"}', '{}', 'ios', 2, 5);
INSERT INTO profiles (id, type, label, url, extend_type, auto_update_duration_millis, auto_update, selected_map,
  unfold_set) VALUES (1, 'file', 'p', '', 'mix', 0, 0, '{}', '[]');
PRAGMA user_version = 22;
)sql");
  open();
  expectNewFileShape();
  EXPECT_EQ(raw("SELECT id, name, url, description, enabled, \"order\", arguments, resources, system, scripts, "
                "last_update_time FROM mitm_modules"),
            (Rows{{"1", "m", "NULL", "d", "1", "0", "{\"a\":\"1\"}", "{}", "ios", "2", "5"}}));
  // The retired extend type would have been folded by an earlier step.
  EXPECT_EQ(rawOne("SELECT extend_type FROM profiles"), "mix");
}

TEST_F(MigrationTest, AFileOfANewerVersionRunsNoStep) {
  rawExec(kVersion1);
  rawExec("PRAGMA user_version = 24");
  open();
  EXPECT_EQ(rawOne("SELECT COUNT(*) FROM pragma_table_info('rules') WHERE name = 'value'"), "1");
  EXPECT_EQ(rawOne("SELECT COUNT(*) FROM sqlite_master WHERE name IN ('icon_records', 'last_accessed_url')"), "0");
}

TEST_F(MigrationTest, AFailingStepRollsBackEveryStepAndKeepsTheStoredVersion) {
  rawExec(kVersion1);
  // A required profile column the rebuild of step 17 cannot fill.
  rawExec("ALTER TABLE profiles DROP COLUMN selected_map");
  EXPECT_THROW(open(), std::exception);
  EXPECT_EQ(rawOne("PRAGMA user_version"), "1");
  EXPECT_EQ(rawOne("SELECT COUNT(*) FROM sqlite_master WHERE name = 'icon_records'"), "0");
  EXPECT_EQ(raw("SELECT id, value FROM rules WHERE id = 1"), (Rows{{"1", "DOMAIN-SUFFIX,google.com,Proxy"}}));
  EXPECT_EQ(raw("SELECT id, \"order\" FROM profile_rule_mapping WHERE id IN (1, 7) ORDER BY id"),
            (Rows{{"1", "a1"}, {"7", "NULL"}}));
  // The next start tries again from the same version.
  EXPECT_THROW(open(), std::exception);
  EXPECT_EQ(rawOne("PRAGMA user_version"), "1");
}

// ---- the table rebuild ----

class RebuildTest : public DbTest {
 protected:
  void SetUp() override {
    rawExec(R"sql(
CREATE TABLE mitm_modules ("gone" TEXT, "id" INTEGER NOT NULL PRIMARY KEY, "name" TEXT NOT NULL, "url" TEXT,
  "enabled" INTEGER NOT NULL, "order" INTEGER, "arguments" TEXT NOT NULL, "resources" TEXT NOT NULL, "system" TEXT,
  "last_update_time" INTEGER NOT NULL, "description" TEXT NOT NULL);
CREATE INDEX mitm_by_name ON mitm_modules (name);
CREATE TABLE seen (id INTEGER);
CREATE TRIGGER mitm_seen AFTER INSERT ON mitm_modules BEGIN INSERT INTO seen VALUES (NEW.id); END;
CREATE VIEW mitm_names AS SELECT name FROM mitm_modules;
CREATE TABLE holder (module_id INTEGER REFERENCES mitm_modules (id) ON DELETE CASCADE);
INSERT INTO mitm_modules VALUES ('x', 1, 'alpha', NULL, 1, 0, '{}', '{}', NULL, 5, 'old');
INSERT INTO holder VALUES (1);
DELETE FROM seen;
)sql");
  }

  std::string columnsOfModules() const {
    std::string names;
    for (const auto& row : raw("SELECT name FROM pragma_table_info('mitm_modules')")) names += row[0] + " ";
    return names;
  }
};

TEST_F(RebuildTest, CopiesAsDeclaredAndKeepsIndexesTriggersViewsAndReferences) {
  // A stored statement with a second one appended, as a crafted file could hold it.
  rawExec(
      "PRAGMA writable_schema = ON; UPDATE sqlite_master SET sql = sql || '; DROP TABLE seen' "
      "WHERE name = 'mitm_by_name'; PRAGMA writable_schema = OFF;");
  {
    Connection connection(path(), false);
    connection.executeScript("PRAGMA foreign_keys = ON");
    Migrator migrator(connection);
    migrator.rebuildTable(mitmModulesInfo(), {{"description", "upper(name)"}}, {"scripts"});
    EXPECT_EQ(connection.query("PRAGMA foreign_keys").front().readInt("foreign_keys"), 1);
    EXPECT_EQ(connection.query("PRAGMA legacy_alter_table").front().readInt("legacy_alter_table"), 0);
    connection.execute("INSERT INTO mitm_modules (id, name, last_update_time) VALUES (2, 'beta', 6)");
  }
  EXPECT_EQ(columnsOfModules(),
            "id name description url enabled order arguments resources system scripts last_update_time ");
  EXPECT_EQ(raw("SELECT id, description, scripts, enabled FROM mitm_modules ORDER BY id"),
            (Rows{{"1", "ALPHA", "0", "1"}, {"2", "", "0", "1"}}));
  EXPECT_EQ(raw("SELECT module_id FROM holder"), (Rows{{"1"}}));
  EXPECT_EQ(rawOne("SELECT sql FROM sqlite_master WHERE name = 'holder'"),
            "CREATE TABLE holder (module_id INTEGER REFERENCES mitm_modules (id) ON DELETE CASCADE)");
  EXPECT_EQ(rawOne("SELECT sql FROM sqlite_master WHERE name = 'mitm_by_name'"),
            "CREATE INDEX mitm_by_name ON mitm_modules (name)");
  EXPECT_EQ(raw("SELECT id FROM seen"), (Rows{{"2"}}));
  EXPECT_EQ(raw("SELECT name FROM mitm_names ORDER BY name"), (Rows{{"alpha"}, {"beta"}}));
  EXPECT_EQ(rawOne("SELECT COUNT(*) FROM sqlite_master WHERE name LIKE 'tmp%'"), "0");
}

TEST_F(RebuildTest, RefusesWhatItCannotDoAndChangesNothing) {
  struct Case {
    const char* what;
    Migrator::Transformers transformers;
    std::vector<std::string> newColumns;
    bool inTransaction;
  };
  const Case cases[] = {
      {"a declared column the old table lacks", {}, {}, false},
      {"an undeclared transformed column", {{"nope", "1"}}, {"scripts"}, false},
      {"an undeclared new column", {}, {"scripts", "nope"}, false},
      {"foreign keys on inside a transaction", {}, {"scripts"}, true},
      {"a copy that breaks a constraint", {{"name", "NULL"}}, {"scripts"}, false},
  };
  for (const auto& c : cases) {
    Connection connection(path(), false);
    connection.executeScript("PRAGMA foreign_keys = ON");
    if (c.inTransaction) connection.executeScript("BEGIN");
    Migrator migrator(connection);
    EXPECT_THROW(migrator.rebuildTable(mitmModulesInfo(), c.transformers, c.newColumns), std::exception) << c.what;
    if (c.inTransaction) connection.executeScript("ROLLBACK");
    EXPECT_EQ(connection.query("PRAGMA foreign_keys").front().readInt("foreign_keys"), 1) << c.what;
    EXPECT_TRUE(migrator.columnNamesOf(mitmModulesInfo()).count("gone")) << c.what;
    EXPECT_EQ(raw("SELECT module_id FROM holder"), (Rows{{"1"}})) << c.what;
    EXPECT_EQ(rawOne("SELECT COUNT(*) FROM sqlite_master WHERE name LIKE 'tmp%'"), "0") << c.what;
  }
}

}  // namespace
}  // namespace korvel::database::testing
