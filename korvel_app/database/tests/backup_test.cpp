// Backups on the database side: the entry list, the reader of an unpacked archive, the
// connection it reads the copy through, and the restore into the live database.
#include "korvel_app/database/backup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QFile>
#include <QFileInfo>
#include <SQLiteCpp/Database.h>
#include <map>
#include <nlohmann/json.hpp>

#include "korvel_app/database/tests/db_fixture.h"
#include "platform/records/json.h"
#include "platform/testsupport/nesting.h"

namespace korvel::database::testing {
namespace {

using Rows = std::vector<std::vector<std::string>>;
const DateTime kTime = DateTime::fromSecondsSinceEpoch(1'650'000'000);

models::Rule rule(std::int64_t id, std::optional<std::int64_t> profileId) {
  return models::Rule{.id = id, .profileId = profileId, .content = "r" + std::to_string(id), .ruleTarget = "DIRECT"};
}
models::ProxyGroup group(std::int64_t id, std::int64_t profileId) {
  return models::ProxyGroup{.profileId = profileId, .id = id, .name = "g" + std::to_string(id)};
}
models::Script script(std::int64_t id) {
  return models::Script{.id = id, .label = "s" + std::to_string(id), .lastUpdateTime = kTime};
}
models::MitmModule mitmModule(std::int64_t id) {
  return models::MitmModule{.id = id, .name = "m" + std::to_string(id), .lastUpdateTime = kTime};
}
models::ClashProvider provider(std::int64_t id, std::string url = "") {
  return models::ClashProvider{.id = id, .label = "p" + std::to_string(id), .url = std::move(url)};
}

template <class F>
std::optional<BackupFailure> backupFailureOf(F&& run) {
  try {
    run();
  } catch (const BackupException& e) {
    return e.failure();
  }
  return std::nullopt;
}

class BackupTest : public DbTest {
 protected:
  QString staging() const { return _staging.path(); }
  QString stagingFile(const QString& name) const { return _staging.filePath(name); }
  std::string copyPath() const { return stagingFile("database.sqlite").toStdString(); }

  static void writeFile(const QString& path, const std::string& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes.data(), static_cast<qint64>(bytes.size()));
  }
  static QByteArray bytesOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
  void writeConfig(const std::string& text) const { writeFile(stagingFile("config.json"), text); }

  // Profiles 1 and 2 with their rules, groups and dialers, a global rule disabled in
  // profile 1, and one row of every other restored table.
  void fill() {
    for (std::int64_t id : {1, 2}) await(insertProfile(id));
    await(db().batch([&](Batch& b) {
      db().scriptsDao().putAll(b, {script(10), script(11)});
      db().rulesDao().putAll(b, {rule(20, 1), rule(21, 2), rule(22, std::nullopt)}, {{.profileId = 1, .ruleId = 22}});
      db().proxyGroupsDao().putAll(b, {group(60, 1), group(61, 2)});
      db().customProxiesDao().putAll(b, {models::CustomProxy{.id = 30}});
      db().proxyDialersDao().putAll(b, {{.profileId = 1, .proxyId = 30, .target = "g60"},
                                        {.profileId = 2, .proxyId = 30, .target = "g61"}});
      db().clashProvidersDao().putAll(b, {provider(50)});
      db().mitmModulesDao().putAll(b, {mitmModule(40)});
    }));
  }

  // Every row of the tables a restore writes.
  std::map<std::string, Rows> dump() const {
    std::map<std::string, Rows> tables;
    for (const char* table : {"profiles", "scripts", "rules", "disabled_rules", "proxy_groups", "custom_proxies",
                              "clash_providers", "proxy_dialers", "mitm_modules"})
      tables[table] = raw(std::string("SELECT * FROM ") + table + " ORDER BY 1, 2");
    return tables;
  }

  // Writes a schema-23 copy of the live database into the staging directory.
  void snapshot() { await(snapshotDatabase(db(), stagingFile("database.sqlite"))); }

 private:
  korvel::testing::TempDir _staging;
};

TEST(BackupEntriesTest, ListsLocalFilesOnlyAndResourceNamesThatStayInTheirFolder) {
  models::MitmModule first = mitmModule(1);
  first.resources = Map<std::string, std::string>{{"a.conf", "shared.txt"},
                                                  {"HTTPS://cdn.example/x.js", "web.js"},
                                                  {"b", "../evil"},
                                                  {"c", "sub/file"},
                                                  {"d", "back\\slash"},
                                                  {"e", ".."},
                                                  {"f", "."},
                                                  {"g", ""}};
  models::MitmModule second = mitmModule(2);
  second.resources = Map<std::string, std::string>{{"z", "shared.txt"}, {"y", "own.dat"}};
  models::MitmModule downloaded = mitmModule(3);
  downloaded.url = "https://example.com/m.txt";
  downloaded.resources = Map<std::string, std::string>{{"q", "q.txt"}};

  EXPECT_EQ(backupEntries({3, 1}, {7}, {provider(5), provider(6, "https://example.com/rules.yaml")},
                          {first, downloaded, second}),
            (BackupEntries{"profiles/3.yaml", "profiles/1.yaml", "scripts/7.js",
                           "providers/rules/a1fcea763f7677d083cfc8bf7ffd45fe", "mitm/modules/1.txt",
                           "mitm/modules/2.txt", "mitm/resources/shared.txt", "mitm/resources/own.dat"}));
  EXPECT_TRUE(backupEntries({}, {}, {}, {}).empty());
}

TEST_F(BackupTest, HeaderVersionIsTheBigEndianIntegerAtByte60OfAFull64ByteHeader) {
  const auto header = [](std::array<unsigned char, 4> version, std::size_t size) {
    std::string bytes(size, 'x');
    for (std::size_t i = 0; i < 4 && 60 + i < size; ++i) bytes[60 + i] = static_cast<char>(version[i]);
    return bytes;
  };
  const struct {
    std::string bytes;
    std::optional<std::int32_t> version;  // none: invalid
  } cases[] = {
      {header({0, 0, 0, 23}, 64), 23},
      {header({0, 0, 1, 2}, 4096), 258},
      {header({0xff, 0xff, 0xff, 0xfe}, 100), -2},
      {header({0, 0, 0, 23}, 63), std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    writeFile(stagingFile("copy"), c.bytes);
    if (c.version) {
      EXPECT_EQ(readUserVersion(stagingFile("copy")), *c.version) << c.bytes.size();
    } else {
      EXPECT_EQ(backupFailureOf([&] { readUserVersion(stagingFile("copy")); }), BackupFailure::invalid)
          << c.bytes.size();
    }
  }
  EXPECT_THROW(readUserVersion(stagingFile("absent")), std::runtime_error);
}

TEST_F(BackupTest, ConfigurationThatIsNotAReadableCurrentBackupFailsWithItsReason) {
  for (const char* text : {"", "not json", "{\"a\":", "[1]", "\"text\"", "12", "null"})
    EXPECT_EQ(backupFailureOf([&] { decodeBackupConfig(text); }), BackupFailure::invalid) << text;
  EXPECT_TRUE(decodeBackupConfig("{}").is_object());
  using korvel::testing::mapOfNestedLists;
  for (const std::size_t lists : {records::kMaxNestingDepth, std::size_t{100'000}})
    EXPECT_EQ(backupFailureOf([&] { decodeBackupConfig(mapOfNestedLists("a", lists)); }), BackupFailure::invalid)
        << lists;
  EXPECT_TRUE(decodeBackupConfig(mapOfNestedLists("a", records::kMaxNestingDepth - 1)).is_object());

  const struct {
    std::optional<std::string> config;  // none: no config.json
    BackupFailure failure;
  } cases[] = {
      {std::nullopt, BackupFailure::invalid},
      {"[]", BackupFailure::invalid},
      {"{\"version\": \"1\"}", BackupFailure::invalid},
      {"{\"version\": 1.5}", BackupFailure::invalid},
      {"{\"version\": -1}", BackupFailure::invalid},
      {mapOfNestedLists("version", 100'000), BackupFailure::invalid},
      {"{\"version\": 2}", BackupFailure::newerVersion},
      {"{\"version\": 18446744073709551615}", BackupFailure::newerVersion},
  };
  for (const auto& c : cases) {
    QFile::remove(stagingFile("config.json"));
    if (c.config) writeConfig(*c.config);
    EXPECT_EQ(backupFailureOf([&] { await(readBackup(staging())); }), c.failure) << c.config.value_or("<none>");
  }
}

TEST_F(BackupTest, AConfigurationWithoutVersionGoesThroughTheOldLayoutConversion) {
  for (const char* config : {"{\"theme\": \"old\"}", "{\"version\": null, \"theme\": \"old\"}"}) {
    writeConfig(config);
    EXPECT_THROW(await(readBackup(staging())), std::runtime_error) << "no conversion given";
    Json seen;
    QString seenDir;
    const auto converted = await(readBackup(staging(), [&](const Json& map, const QString& dir) {
      seen = map;
      seenDir = dir;
      return models::MigrationData{.scripts = {script(5)}};
    }));
    EXPECT_EQ(seen.value("theme", ""), "old");
    EXPECT_EQ(seenDir, staging());
    EXPECT_EQ(converted.scripts, List<models::Script>{script(5)});
    // A document the conversion cannot read is a broken backup, not an error of another kind.
    EXPECT_EQ(backupFailureOf([&] {
                await(readBackup(staging(), [](const Json&, const QString&) -> models::MigrationData {
                  throw records::DecodeError("expected an object, found String", "rules[0]");
                }));
              }),
              BackupFailure::invalid);
  }
}

TEST_F(BackupTest, VersionOneWithoutADatabaseCopyRestoresTheConfigurationOnly) {
  writeConfig("{\"version\": 1, \"theme\": \"dark\"}");
  const auto data = await(readBackup(staging()));
  EXPECT_EQ(data, (models::MigrationData{.configMap = Map<std::string, AnyValue>{{"version", AnyValue(Json(1))},
                                                                                {"theme", AnyValue(Json("dark"))}},
                                         .holdsRecords = false}));
}

TEST_F(BackupTest, SnapshotReadsBackAsTheLiveRowsAndTheCopyIsClosedAfterwards) {
  fill();
  snapshot();
  struct stat info {};
  ASSERT_EQ(::stat(copyPath().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  const auto size = QFileInfo(stagingFile("database.sqlite")).size();
  EXPECT_THROW(snapshot(), std::runtime_error) << "an existing file is never overwritten";
  EXPECT_EQ(QFileInfo(stagingFile("database.sqlite")).size(), size);

  writeConfig("{\"version\": 1}");
  const auto data = await(readBackup(staging()));
  EXPECT_EQ(data.profiles, await(db().profilesDao().selectAll().get()));
  EXPECT_EQ(data.scripts, await(db().scriptsDao().selectAll().get()));
  EXPECT_EQ(data.clashProviders, await(db().clashProvidersDao().ruleProviders().get()));
  EXPECT_EQ(data.customProxies, await(db().customProxiesDao().selectAll().get()));
  EXPECT_EQ(data.mitmModules, await(db().mitmModulesDao().selectAll().get()));
  std::vector<std::int64_t> ruleIds;
  for (const auto& r : data.rules) ruleIds.push_back(r.id);
  EXPECT_EQ(ruleIds, (std::vector<std::int64_t>{20, 21, 22}));
  EXPECT_EQ(data.disabledRules, (List<models::DisabledRule>{{.profileId = 1, .ruleId = 22}}));
  EXPECT_EQ(data.proxyGroups.size(), 2u);
  EXPECT_EQ(data.proxyGroups[0], await(db().proxyGroupsDao().groupsOfProfile(1).get())[0]);
  EXPECT_EQ(data.proxyDialers.size(), 2u);
  EXPECT_FALSE(QFileInfo::exists(stagingFile("database.sqlite-wal"))) << "the copy is still open";

  // A label longer than any the application makes comes back cut, never split inside a character.
  {
    SQLite::Database copy(copyPath(), SQLite::OPEN_READWRITE);
    copy.exec("UPDATE profiles SET label = 'x' || replace(hex(zeroblob(1000000)), '00', 'y') WHERE id = 1");
    copy.exec("UPDATE scripts SET label = replace(hex(zeroblob(63)), '00', 'z') || '\U0001F600' WHERE id = 10");
  }
  const auto cut = await(readBackup(staging()));
  EXPECT_EQ(cut.profiles[0].label, "x" + std::string(63, 'y'));
  EXPECT_EQ(cut.scripts[0].label, std::string(63, 'z')) << "the emoji's pair would be split";

  // A row that cannot be mapped fails the read, and the copy is closed all the same.
  {
    SQLite::Database copy(copyPath(), SQLite::OPEN_READWRITE);
    copy.exec("UPDATE rules SET rule_action = 'BOGUS' WHERE id = 21");
  }
  EXPECT_THROW(await(readBackup(staging())), std::exception);
  EXPECT_FALSE(QFileInfo::exists(stagingFile("database.sqlite-wal")));
}

TEST_F(BackupTest, AnOlderCopyIsUpgradedInTheStagingFolderBeforeItsRowsAreRead) {
  fill();
  snapshot();
  {
    // Stored at 17: the steps from 18 on run (the mitm_modules rebuild among them).
    SQLite::Database copy(copyPath(), SQLite::OPEN_READWRITE);
    copy.exec("PRAGMA user_version = 17");
  }
  const auto before = dump();
  writeConfig("{\"version\": 1}");
  const auto data = await(readBackup(staging()));
  EXPECT_EQ(data.profiles, await(db().profilesDao().selectAll().get()));
  EXPECT_EQ(data.mitmModules, await(db().mitmModulesDao().selectAll().get()));
  EXPECT_EQ(readUserVersion(stagingFile("database.sqlite")), Database::kSchemaVersion);
  EXPECT_EQ(dump(), before);
}

TEST_F(BackupTest, TheCopyIsReadDefensivelyWithItsTemporaryDataInMemory) {
  fill();
  snapshot();
  Database copy(stagingDatabaseExecutor(stagingFile("database.sqlite")));
  const auto pragma = [&](const std::string& name) {
    const auto rows = await(copy.customSelect("PRAGMA " + name, {}, {}).get());
    return rows.empty() ? -1 : rows[0].readInt(name);
  };
  EXPECT_EQ(pragma("trusted_schema"), 0);
  EXPECT_EQ(pragma("temp_store"), 2);
  await(copy.customStatement("PRAGMA writable_schema = ON"));
  EXPECT_THROW(await(copy.customStatement("UPDATE sqlite_master SET sql = sql WHERE name = 'rules'")),
               std::exception);
  EXPECT_EQ(await(copy.profilesDao().selectAll().get()).size(), 2u);
  await(copy.close());
}

TEST_F(BackupTest, CopiesThatMustNotBeOpenedLeaveTheCopyAndTheLiveDatabaseUntouched) {
  fill();
  const auto before = dump();
  writeConfig("{\"version\": 1}");

  {
    SQLite::Database newer(copyPath(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    newer.exec("CREATE TABLE profiles (id INTEGER PRIMARY KEY); PRAGMA user_version = 24");
  }
  const QByteArray bytes = bytesOf(stagingFile("database.sqlite"));
  EXPECT_EQ(backupFailureOf([&] { await(readBackup(staging())); }), BackupFailure::newerVersion);
  EXPECT_EQ(bytesOf(stagingFile("database.sqlite")), bytes);
  EXPECT_FALSE(QFileInfo::exists(stagingFile("database.sqlite-wal")));
  // The connection refuses it on its own too, before any upgrade.
  Database direct(stagingDatabaseExecutor(stagingFile("database.sqlite")));
  EXPECT_EQ(backupFailureOf([&] { await(direct.profilesDao().allIds().get()); }), BackupFailure::newerVersion);
  await(direct.close());
  EXPECT_EQ(bytesOf(stagingFile("database.sqlite")), bytes);

  // A link is never followed, least of all to the live database.
  ASSERT_TRUE(QFile::remove(stagingFile("database.sqlite")));
  ASSERT_TRUE(QFile::link(QString::fromStdString(path()), stagingFile("database.sqlite")));
  EXPECT_EQ(backupFailureOf([&] { await(readBackup(staging())); }), BackupFailure::invalid);
  EXPECT_EQ(dump(), before);
}

// What the archive holds in the restore tests: profile 2 again (relabelled) and a new
// profile 3, plus rows that refer to profile 9, to rule 555 and to proxy 99, which exist
// nowhere.
struct Archive {
  List<models::Profile> profiles;
  List<models::Script> scripts{script(11)};
  List<models::Rule> rules{rule(100, 3), rule(101, 9), rule(102, std::nullopt)};
  List<models::DisabledRule> disabled{{.profileId = 3, .ruleId = 102},
                                      {.profileId = 9, .ruleId = 102},
                                      {.profileId = 3, .ruleId = 555}};
  List<models::ProxyGroup> groups{group(200, 3), group(201, 9)};
  List<models::ClashProvider> providers{provider(51)};
  RestoreOptions options{.customProxies = {models::CustomProxy{.id = 31}},
                         .proxyDialers = {{.profileId = 3, .proxyId = 31, .target = "g200"},
                                          {.profileId = 3, .proxyId = 99, .target = "x"},
                                          {.profileId = 9, .proxyId = 31, .target = "y"}},
                         .mitmModules = {mitmModule(41)}};

  QCoro::Task<void> restoreInto(Database& db, bool isOverride) const {
    RestoreOptions withMode = options;
    withMode.isOverride = isOverride;
    return db.restore(profiles, scripts, rules, disabled, groups, providers, withMode);
  }
};

class RestoreModeTest : public BackupTest, public ::testing::WithParamInterface<bool> {};

TEST_P(RestoreModeTest, OverrideReplacesMergeKeepsAndBothDropWhatHasNoOwner) {
  const bool isOverride = GetParam();
  fill();
  Archive archive;
  models::Profile relabelled = profile(2);
  relabelled.label = "restored";
  archive.profiles = {relabelled, profile(3)};
  await(archive.restoreInto(db(), isOverride));

  const auto ids = [&](const std::string& table, const std::string& columns = "id") {
    return raw("SELECT " + columns + " FROM " + table + " ORDER BY " + columns);
  };
  EXPECT_EQ(rawOne("SELECT label FROM profiles WHERE id = 2"), "restored");
  if (isOverride) {
    EXPECT_EQ(ids("profiles", "id, \"order\""), (Rows{{"2", "0"}, {"3", "1"}}));
    EXPECT_EQ(ids("scripts"), (Rows{{"11"}}));
    EXPECT_EQ(ids("rules"), (Rows{{"100"}, {"102"}}));
    EXPECT_EQ(ids("disabled_rules", "profile_id, rule_id"), (Rows{{"3", "102"}}));
    EXPECT_EQ(ids("proxy_groups"), (Rows{{"200"}}));
    EXPECT_EQ(ids("custom_proxies"), (Rows{{"31"}}));
    EXPECT_EQ(ids("proxy_dialers", "profile_id, proxy_id"), (Rows{{"3", "31"}}));
    EXPECT_EQ(ids("clash_providers"), (Rows{{"51"}}));
    EXPECT_EQ(ids("mitm_modules"), (Rows{{"41"}}));
  } else {
    EXPECT_EQ(ids("profiles"), (Rows{{"1"}, {"2"}, {"3"}}));
    EXPECT_EQ(ids("scripts"), (Rows{{"10"}, {"11"}}));
    EXPECT_EQ(ids("rules"), (Rows{{"20"}, {"21"}, {"22"}, {"100"}, {"102"}}));
    EXPECT_EQ(ids("disabled_rules", "profile_id, rule_id"), (Rows{{"1", "22"}, {"3", "102"}}));
    EXPECT_EQ(ids("proxy_groups"), (Rows{{"60"}, {"61"}, {"200"}}));
    EXPECT_EQ(ids("custom_proxies"), (Rows{{"30"}, {"31"}}));
    EXPECT_EQ(ids("proxy_dialers", "profile_id, proxy_id"), (Rows{{"1", "30"}, {"2", "30"}, {"3", "31"}}));
    EXPECT_EQ(ids("clash_providers"), (Rows{{"50"}, {"51"}}));
    EXPECT_EQ(ids("mitm_modules"), (Rows{{"40"}, {"41"}}));
  }
  EXPECT_EQ(rawOne("PRAGMA foreign_key_check"), "<none>");
}

INSTANTIATE_TEST_SUITE_P(Modes, RestoreModeTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Override" : "Merge"; });

TEST_F(BackupTest, OverrideWithoutProfilesDeletesEveryProfileAndWhatItOwned) {
  fill();
  await(db().restore({}, {script(12)}, {}, {}, {}, {}, {.isOverride = true}));
  for (const char* table : {"profiles", "rules", "disabled_rules", "proxy_groups", "proxy_dialers"})
    EXPECT_EQ(rawOne(std::string("SELECT COUNT(*) FROM ") + table), "0") << table;
  EXPECT_EQ(raw("SELECT id FROM scripts"), (Rows{{"12"}}));
}

// An archive of an empty database: merging it changes nothing, overriding with it leaves
// exactly its rows, none.
TEST_F(BackupTest, NineEmptyListsMergeIntoNothingAndOverrideEveryTableToEmpty) {
  fill();
  const auto before = dump();
  await(db().restore({}, {}, {}, {}, {}, {}));
  EXPECT_EQ(dump(), before);
  await(db().restore({}, {}, {}, {}, {}, {}, {.isOverride = true}));
  for (const auto& [table, rows] : dump()) EXPECT_EQ(rows, Rows{}) << table;
}

TEST_F(BackupTest, MergedRulesAndGroupsAreOrderedAfterTheExistingOnes) {
  await(insertProfile(1));
  await(db().batch([&](Batch& b) {
    db().rulesDao().putAll(b, {rule(1, 1), rule(2, 1), rule(3, std::nullopt)}, {});
    db().proxyGroupsDao().putAll(b, {group(1, 1), group(2, 1)});
  }));
  const auto existingRules = raw("SELECT id, \"order\" FROM rules ORDER BY id");
  const auto existingGroups = raw("SELECT id, \"order\" FROM proxy_groups ORDER BY id");

  await(db().restore({}, {}, {rule(10, 1), rule(11, std::nullopt)}, {}, {group(10, 1), group(11, 1)}, {}));

  EXPECT_EQ(raw("SELECT id FROM rules ORDER BY \"order\""), (Rows{{"1"}, {"2"}, {"3"}, {"10"}, {"11"}}));
  EXPECT_EQ(rawOne("SELECT COUNT(DISTINCT \"order\") FROM rules"), "5");
  EXPECT_EQ(raw("SELECT id, \"order\" FROM rules WHERE id < 10 ORDER BY id"), existingRules);
  EXPECT_EQ(raw("SELECT id FROM proxy_groups ORDER BY \"order\""), (Rows{{"1"}, {"2"}, {"10"}, {"11"}}));
  EXPECT_EQ(rawOne("SELECT COUNT(DISTINCT \"order\") FROM proxy_groups"), "4");
  EXPECT_EQ(raw("SELECT id, \"order\" FROM proxy_groups WHERE id < 10 ORDER BY id"), existingGroups);
}

TEST_F(BackupTest, AFailingRestoreRollsEverythingBack) {
  fill();
  const auto before = dump();
  // The modules are written last: everything before them has run when this stops the batch.
  rawExec("CREATE TRIGGER refuse BEFORE INSERT ON mitm_modules BEGIN SELECT RAISE(ABORT, 'refused'); END");
  Archive archive;
  archive.profiles = {profile(3)};
  for (bool isOverride : {true, false}) {
    EXPECT_THROW(await(archive.restoreInto(db(), isOverride)), std::exception) << isOverride;
    EXPECT_EQ(dump(), before) << isOverride;
  }
  rawExec("DROP TRIGGER refuse");
  await(archive.restoreInto(db(), false));
  EXPECT_EQ(rawOne("SELECT COUNT(*) FROM profiles"), "3");
}

}  // namespace
}  // namespace korvel::database::testing
