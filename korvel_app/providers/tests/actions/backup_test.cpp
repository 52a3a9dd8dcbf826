// Backups end to end through real zip files: the archive made from the database and the data
// directory, the restore that brings both back, and archives that must be refused before
// anything of the application changes.
#include "korvel_app/providers/actions/backup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include <QFile>
#include <SQLiteCpp/Database.h>
#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>
#include <set>

#include <nlohmann/json.hpp>

#include "korvel_app/common/app_exceptions.h"
#include "korvel_app/database/backup.h"
#include "korvel_app/models/dav_password.h"
#include "korvel_app/models/profile.h"
#include "korvel_app/models/state.h"
#include "korvel_app/providers/tests/actions/data_dir_fixture.h"

namespace korvel::providers::testing {
namespace {

using Rows = std::vector<std::vector<std::string>>;
const DateTime kTime = DateTime::fromSecondsSinceEpoch(1'650'000'000);
constexpr zip_uint64_t kGiB = 1ULL << 30;

// Streams `size` zero bytes into an archive entry without holding them anywhere.
struct Zeros {
  zip_uint64_t size = 0;
  zip_uint64_t given = 0;

  static zip_int64_t callback(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
    auto* zeros = static_cast<Zeros*>(state);
    switch (command) {
      case ZIP_SOURCE_OPEN:
        zeros->given = 0;
        return 0;
      case ZIP_SOURCE_READ: {
        const zip_uint64_t n = std::min(length, zeros->size - zeros->given);
        std::memset(data, 0, n);
        zeros->given += n;
        return static_cast<zip_int64_t>(n);
      }
      case ZIP_SOURCE_CLOSE:
        return 0;
      case ZIP_SOURCE_STAT: {
        auto* stat = static_cast<zip_stat_t*>(data);
        zip_stat_init(stat);
        stat->size = zeros->size;
        stat->valid |= ZIP_STAT_SIZE;
        return sizeof(zip_stat_t);
      }
      case ZIP_SOURCE_FREE:
        delete zeros;
        return 0;
      case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_FREE, -1);
      default:
        return -1;
    }
  }
};

// Writes an archive entry by entry, hostile ones included.
class ZipWriter {
 public:
  explicit ZipWriter(const QString& path) {
    int error = 0;
    _archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    EXPECT_NE(_archive, nullptr);
  }
  ~ZipWriter() {
    if (_archive) zip_discard(_archive);
  }
  ZipWriter& add(const std::string& name, const std::string& bytes, mode_t mode = S_IFREG | 0644) {
    const std::string& kept = _buffers.emplace_back(bytes);
    return _added(name, zip_source_buffer(_archive, kept.data(), kept.size(), 0), mode);
  }
  ZipWriter& addZeros(const std::string& name, zip_uint64_t size) {
    _added(name, zip_source_function(_archive, &Zeros::callback, new Zeros{size}), S_IFREG | 0644);
    zip_set_file_compression(_archive, _last, ZIP_CM_DEFLATE, 1);
    return *this;
  }
  void close() {
    EXPECT_EQ(zip_close(_archive), 0) << zip_strerror(_archive);
    _archive = nullptr;
  }

 private:
  ZipWriter& _added(const std::string& name, zip_source_t* source, mode_t mode) {
    const zip_int64_t index = zip_file_add(_archive, name.c_str(), source, ZIP_FL_ENC_UTF_8);
    EXPECT_GE(index, 0) << name;
    _last = static_cast<zip_uint64_t>(index);
    zip_file_set_external_attributes(_archive, _last, 0, ZIP_OPSYS_UNIX, static_cast<zip_uint32_t>(mode) << 16);
    return *this;
  }

  zip_t* _archive = nullptr;
  zip_uint64_t _last = 0;
  std::deque<std::string> _buffers;
};

// The names and texts of an archive's entries.
std::map<std::string, std::string> entriesOf(const QString& path) {
  std::map<std::string, std::string> entries;
  int error = 0;
  zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
  if (!archive) return entries;
  for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
    zip_stat_t stat;
    zip_stat_index(archive, i, 0, &stat);
    std::string bytes(stat.size, '\0');
    zip_file_t* file = zip_fopen_index(archive, i, 0);
    zip_fread(file, bytes.data(), bytes.size());
    zip_fclose(file);
    entries[stat.name] = bytes;
  }
  zip_discard(archive);
  return entries;
}

// Every 32-bit little-endian uncompressed size of the archive's headers set to `size`.
void declareUncompressedSize(const QString& path, std::uint32_t size) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  QByteArray bytes = file.readAll();
  const auto patch = [&](const QByteArray& signature, int offset) {
    for (qsizetype at = bytes.indexOf(signature); at >= 0; at = bytes.indexOf(signature, at + 4))
      for (int i = 0; i < 4; ++i) bytes[at + offset + i] = static_cast<char>((size >> (8 * i)) & 0xFF);
  };
  patch(QByteArray("PK\x03\x04", 4), 22);
  patch(QByteArray("PK\x01\x02", 4), 24);
  file.seek(0);
  file.write(bytes);
}

models::ClashProvider ruleProvider(std::int64_t id, std::string url = "") {
  return models::ClashProvider{.id = id,
                               .label = "p" + std::to_string(id),
                               .url = std::move(url),
                               .behavior = models::RuleProviderBehavior::classical,
                               .format = models::RuleProviderFormat::yaml};
}

class BackupActionTest : public DataDirActionsTest {
 protected:
  std::shared_ptr<BackupAction> action() { return container().read(backupActionProvider.notifier()); }

  // Makes a backup and keeps its archive.
  QString backUp() {
    const QString kept = keep.filePath("kept.zip");
    QFile::remove(kept);
    const bool delivered =
        await(action()->backup([kept](QString archive) -> QCoro::Task<bool> { co_return QFile::copy(archive, kept); }));
    EXPECT_TRUE(delivered);
    return kept;
  }
  bool restoreFrom(const QString& archive, models::RestoreOption option = models::RestoreOption::all) {
    return await(action()->restore(option, [archive](QString target) -> QCoro::Task<std::optional<QString>> {
      if (!QFile::copy(archive, target)) co_return std::nullopt;
      co_return target;
    }));
  }
  // The text of the failure that refused `archive`, "" when it was restored.
  std::string refusalOf(const QString& archive) {
    try {
      restoreFrom(archive);
    } catch (const common::MessageException& e) {
      return e.what();
    }
    return "";
  }

  // Every row of the tables a restore writes.
  Rows dump() const {
    Rows rows;
    for (const char* table : {"profiles", "scripts", "rules", "disabled_rules", "proxy_groups", "custom_proxies",
                              "clash_providers", "proxy_dialers", "mitm_modules"})
      for (auto& row : raw(std::string("SELECT * FROM ") + table + " ORDER BY 1, 2")) rows.push_back(row);
    return rows;
  }
  std::string providerFile(const models::ClashProvider& provider) const {
    return "providers/rules/" + provider.fileName();
  }

  // Profiles 1 and 2 with a rule, a script, a local and a remote rule provider, a local and a
  // downloaded inspection module, and the files of the data directory that go with them
  // (profile 2 has none).
  void fill() {
    for (std::int64_t id : {1, 2}) await(insertProfile(id));
    // Positions as a restore writes them.
    rawExec("UPDATE profiles SET \"order\" = id - 1");
    await(db().batch([&](database::Batch& b) {
      db().scriptsDao().putAll(b, {models::Script{.id = 10, .label = "s10", .lastUpdateTime = kTime}});
      db().rulesDao().putAll(b, {models::Rule{.id = 20, .profileId = 1, .content = "a.com", .ruleTarget = "DIRECT"}},
                             {});
      db().clashProvidersDao().putAll(b, {ruleProvider(50), ruleProvider(51, "https://rules.test/r.yaml")});
      db().mitmModulesDao().putAll(
          b, {models::MitmModule{
                  .id = 40, .name = "local", .resources = {{"local.conf", "res.txt"}}, .lastUpdateTime = kTime},
              models::MitmModule{
                  .id = 41, .name = "web", .url = "https://mods.test/m.sgmodule", .lastUpdateTime = kTime}});
    }));
    writeData("profiles/1.yaml", "p1");
    writeData("scripts/10.js", "s10");
    writeData(QString::fromStdString(providerFile(ruleProvider(50))), "rules50");
    writeData(QString::fromStdString(providerFile(ruleProvider(50)) + ".mrs"), "compiled50");
    writeData("mitm/modules/40.txt", "m40");
    writeData("mitm/modules/41.txt", "m41");
    writeData("mitm/resources/res.txt", "res");
  }

  void setLogin(const std::string& user, const std::string& password) {
    auto network = container().read(networkSettingProvider);
    network.authentication = {.enable = true, .username = user, .password = Secret<std::string>(password)};
    container().read(networkSettingProvider.notifier())->setValue(network);
  }

  void setPatch(const std::function<void(models::PatchClashConfig&)>& change) {
    auto patch = container().read(patchClashConfigProvider);
    change(patch);
    container().read(patchClashConfigProvider.notifier())->setValue(patch);
  }

  korvel::testing::TempDir keep;
};

TEST_F(BackupActionTest, ABackupRestoresTheDatabaseTheFilesAndTheSettingsThroughARealZip) {
  fill();
  container().read(excludeSSIDsProvider.notifier())->setValue(List<std::string>{"home"});
  setPatch([](models::PatchClashConfig& patch) {
    patch.mixedPort = 7777;
    patch.externalController = models::ExternalControllerStatus::open;
    patch.secret = Secret<std::string>("s3cret");
  });
  setLogin("me", "pw");
  const Rows rows = dump();

  const QString archive = backUp();
  EXPECT_TRUE(filesBelow(tempDir.path()).empty()) << "the work directory is gone";
  const auto entries = entriesOf(archive);
  std::set<std::string> names;
  for (const auto& [name, bytes] : entries) names.insert(name);
  const std::string local = providerFile(ruleProvider(50));
  EXPECT_EQ(names, (std::set<std::string>{"config.json", "database.sqlite", "profiles/1.yaml", "scripts/10.js", local,
                                          "mitm/modules/40.txt", "mitm/resources/res.txt"}));
  const Json config = Json::parse(entries.at("config.json"));
  EXPECT_EQ(config.at("version"), 1) << "no version stored yet still means the current layout";
  EXPECT_EQ(config.at("patchClashConfig").at("secret"), "");
  EXPECT_EQ(config.at("networkProps").at("authentication").at("password"), "");
  EXPECT_EQ(entries.at("config.json").find("pw\""), std::string::npos) << "no password leaves the device";
  EXPECT_EQ(config.at("excludeSSIDs"), Json::array({"home"}));

  // Everything changes, then comes back.
  rawExec("DELETE FROM rules");
  rawExec("DELETE FROM scripts");
  await(db().batch([&](database::Batch& b) { db().clashProvidersDao().putAll(b, {ruleProvider(60)}); }));
  const std::string gone = providerFile(ruleProvider(60));
  writeData(QString::fromStdString(gone), "rules60");
  writeData(QString::fromStdString(gone + ".mrs"), "compiled60");
  writeData("profiles/1.yaml", "changed");
  QFile::remove(dataDir.filePath("scripts/10.js"));
  writeData("mitm/resources/orphan.txt", "orphan");
  container().read(excludeSSIDsProvider.notifier())->setValue(List<std::string>{"office"});
  setPatch([](models::PatchClashConfig& patch) { patch.mixedPort = 1; });
  auto settings = container().read(appSettingProvider);
  settings.restoreStrategy = models::RestoreStrategy::override;
  container().read(appSettingProvider.notifier())->setValue(settings);

  ASSERT_TRUE(restoreFrom(archive));
  EXPECT_EQ(dump(), rows);
  EXPECT_EQ(readData("profiles/1.yaml"), "p1");
  EXPECT_EQ(readData("scripts/10.js"), "s10");
  EXPECT_EQ(readData(QString::fromStdString(local)), "rules50");
  EXPECT_FALSE(hasData(QString::fromStdString(local + ".mrs"))) << "compiled again from the restored source";
  EXPECT_FALSE(hasData(QString::fromStdString(gone)));
  EXPECT_FALSE(hasData(QString::fromStdString(gone + ".mrs")));
  EXPECT_EQ(readData("mitm/resources/res.txt"), "res");
  EXPECT_FALSE(hasData("mitm/resources/orphan.txt"));
  EXPECT_EQ(container().read(excludeSSIDsProvider), List<std::string>{"home"});
  const auto patch = container().read(patchClashConfigProvider);
  EXPECT_EQ(patch.mixedPort, 7777);
  EXPECT_EQ(patch.secret.reveal().size(), 32u) << "an open controller gets a fresh secret";
  const auto login = container().read(networkSettingProvider).authentication;
  EXPECT_TRUE(login.enable);
  EXPECT_EQ(login.password.reveal(), "pw") << "this device's password serves the same user";
  EXPECT_TRUE(filesBelow(tempDir.path()).empty());

  // On a device with another login, the archive's login has no password: it comes back off.
  setLogin("someone", "other");
  ASSERT_TRUE(restoreFrom(archive));
  const auto restored = container().read(networkSettingProvider).authentication;
  EXPECT_EQ(restored.username, "me");
  EXPECT_FALSE(restored.enable);
  EXPECT_EQ(restored.password.reveal(), "");
}

TEST_F(BackupActionTest, OnlyProfilesKeepsTheSettingsAndACompatibleRestoreKeepsRowsTheBackupLacks) {
  fill();
  const QString archive = backUp();
  await(insertProfile(3));
  container().read(excludeSSIDsProvider.notifier())->setValue(List<std::string>{"office"});

  ASSERT_TRUE(restoreFrom(archive, models::RestoreOption::onlyProfiles));
  EXPECT_EQ(rawOne("SELECT group_concat(id) FROM (SELECT id FROM profiles ORDER BY id)"), "1,2,3");
  EXPECT_EQ(container().read(excludeSSIDsProvider), List<std::string>{"office"});
  // No archive at all changes nothing.
  EXPECT_FALSE(await(action()->restore(
      models::RestoreOption::all, [](QString) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; })));
}

// One round trip: back up, change the rows, the files and the settings, restore.
struct RoundTrip {
  const char* name;
  models::RestoreOption option;
  models::RestoreStrategy strategy;
  bool emptyBackup;  // made of a database without rows and a data directory without files
};
void PrintTo(const RoundTrip& trip, std::ostream* out) { *out << trip.name; }

class BackupRoundTripTest : public BackupActionTest, public ::testing::WithParamInterface<RoundTrip> {};

// What the option restores is back (the settings with `all` only), what the strategy keeps is
// kept (rows the backup lacks, and their files, with `compatible` only).
TEST_P(BackupRoundTripTest, RestoresWhatItsOptionAndStrategySayAndKeepsTheRest) {
  const RoundTrip& c = GetParam();
  if (c.emptyBackup) {
    (void)await(db().profilesDao().allIds().get());  // opens the database, whose tables stay empty
  } else {
    fill();
  }
  container().read(excludeSSIDsProvider.notifier())->setValue(List<std::string>{"home"});
  setPatch([](models::PatchClashConfig& patch) { patch.mixedPort = 7777; });
  const Rows backedUp = dump();
  std::map<QString, QByteArray> backedUpFiles = filesBelow(dataDir.path());
  const QString archive = backUp();

  if (!c.emptyBackup) {
    rawExec("DELETE FROM rules WHERE id = 20");
    rawExec("UPDATE scripts SET label = 'changed' WHERE id = 10");
    writeData("profiles/1.yaml", "changed");
    QFile::remove(dataDir.filePath("scripts/10.js"));
  }
  // Rows and a file the backup lacks.
  await(insertProfile(3));
  await(db().batch([&](database::Batch& b) { db().clashProvidersDao().putAll(b, {ruleProvider(52)}); }));
  const QString added = QString::fromStdString(providerFile(ruleProvider(52)));
  writeData(added, "rules52");
  Rows addedRows = raw("SELECT * FROM profiles WHERE id = 3");
  for (auto& row : raw("SELECT * FROM clash_providers WHERE id = 52")) addedRows.push_back(row);
  container().read(excludeSSIDsProvider.notifier())->setValue(List<std::string>{"office"});
  setPatch([](models::PatchClashConfig& patch) { patch.mixedPort = 1; });
  auto settings = container().read(appSettingProvider);
  settings.restoreStrategy = c.strategy;
  container().read(appSettingProvider.notifier())->setValue(settings);

  ASSERT_TRUE(restoreFrom(archive, c.option));

  const bool keeps = c.strategy == models::RestoreStrategy::compatible;
  Rows expected = backedUp;
  if (keeps) expected.insert(expected.end(), addedRows.begin(), addedRows.end());
  Rows rows = dump();
  std::sort(expected.begin(), expected.end());
  std::sort(rows.begin(), rows.end());
  EXPECT_EQ(rows, expected);

  // The compiled form of a restored local provider is made again from its restored source.
  backedUpFiles.erase(QString::fromStdString(providerFile(ruleProvider(50)) + ".mrs"));
  if (keeps) backedUpFiles[added] = "rules52";
  EXPECT_EQ(filesBelow(dataDir.path()), backedUpFiles);

  const bool settingsBack = c.option == models::RestoreOption::all;
  EXPECT_EQ(container().read(excludeSSIDsProvider), List<std::string>{settingsBack ? "home" : "office"});
  EXPECT_EQ(container().read(patchClashConfigProvider).mixedPort, settingsBack ? 7777 : 1);
  EXPECT_TRUE(filesBelow(tempDir.path()).empty());
}

INSTANTIATE_TEST_SUITE_P(
    OptionsAndStrategies, BackupRoundTripTest,
    ::testing::Values(
        RoundTrip{"AllOverride", models::RestoreOption::all, models::RestoreStrategy::override, false},
        RoundTrip{"AllCompatible", models::RestoreOption::all, models::RestoreStrategy::compatible, false},
        RoundTrip{"OnlyProfilesOverride", models::RestoreOption::onlyProfiles, models::RestoreStrategy::override, false},
        RoundTrip{"OnlyProfilesCompatible", models::RestoreOption::onlyProfiles, models::RestoreStrategy::compatible,
                  false},
        RoundTrip{"EmptyBackupOverride", models::RestoreOption::all, models::RestoreStrategy::override, true},
        RoundTrip{"EmptyBackupCompatible", models::RestoreOption::onlyProfiles, models::RestoreStrategy::compatible,
                  true}),
    [](const ::testing::TestParamInfo<RoundTrip>& info) { return std::string(info.param.name); });

// An archive without its database copy carries no records: whatever the strategy, the rows
// and files stay as they are.
TEST_F(BackupActionTest, AnArchiveWithoutADatabaseCopyLeavesTheRowsEvenUnderOverride) {
  fill();
  auto settings = container().read(appSettingProvider);
  settings.restoreStrategy = models::RestoreStrategy::override;
  container().read(appSettingProvider.notifier())->setValue(settings);
  const Rows rows = dump();
  const auto files = filesBelow(dataDir.path());
  const QString archive = keep.filePath("settings-only.zip");
  ZipWriter zip(archive);
  zip.add("config.json", R"({"version": 1, "excludeSSIDs": ["cafe"]})");
  zip.close();

  ASSERT_TRUE(restoreFrom(archive, models::RestoreOption::all));
  EXPECT_EQ(dump(), rows);
  EXPECT_EQ(filesBelow(dataDir.path()), files);
  EXPECT_EQ(container().read(excludeSSIDsProvider), List<std::string>{"cafe"});
}

// The stored WebDAV password belongs to the account it was given for: a restore that brings
// another account removes it, one that brings the same account keeps it.
TEST_F(BackupActionTest, TheStoredWebDavPasswordStaysWithItsOwnAccount) {
  const auto bind = [this](std::string uri, std::string user) {
    container().read(davSettingProvider.notifier())->setValue(models::DAVProps{.uri = uri, .user = user});
  };
  const auto storedPassword = [this]() -> std::optional<std::string> {
    const auto found = secrets.contents().find(models::kDavPasswordSecretKey);
    return found == secrets.contents().end() ? std::nullopt : std::optional(found->second);
  };
  bind("https://dav.test/a", "alice");
  const QString archive = backUp();

  struct Case {
    const char* name;
    std::string uri;
    std::string user;
    bool kept;
  };
  for (const Case& c : {Case{"same account", "https://dav.test/a", "alice", true},
                        Case{"another address", "https://elsewhere.test/a", "alice", false},
                        Case{"another user", "https://dav.test/a", "bob", false}}) {
    SCOPED_TRACE(c.name);
    bind(c.uri, c.user);
    ASSERT_TRUE(await(secrets.write(std::string(models::kDavPasswordSecretKey), "pw")));
    ASSERT_TRUE(restoreFrom(archive));
    EXPECT_EQ(container().read(davSettingProvider)->uri, "https://dav.test/a");
    EXPECT_EQ(storedPassword(), c.kept ? std::optional<std::string>("pw") : std::nullopt);
  }

  // A store that cannot remove it keeps the current account, so the password stays with it.
  bind("https://elsewhere.test/a", "alice");
  ASSERT_TRUE(await(secrets.write(std::string(models::kDavPasswordSecretKey), "pw")));
  secrets.failWith(Error{.code = securestore::SecureStoreError::accessDenied, .message = "locked"});
  ASSERT_TRUE(restoreFrom(archive));
  secrets.failWith(std::nullopt);
  EXPECT_EQ(container().read(davSettingProvider)->uri, "https://elsewhere.test/a");
  EXPECT_EQ(storedPassword(), "pw");
}

// Each archive is refused and leaves the database, the data directory and the settings as
// they were; an entry that could land outside its folder is refused before any is unpacked.
TEST_F(BackupActionTest, HostileArchivesAreRefusedWithNothingWritten) {
  fill();
  const std::string v1 = R"({"version": 1})";
  const QString outside = keep.filePath("outside.txt");
  const std::string invalid = "Invalid backup file";
  const std::string newer = "This backup comes from a newer version of the app. Update the app before restoring it";
  const QString newerDatabase = keep.filePath("newer.sqlite");
  {
    SQLite::Database copy(newerDatabase.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    copy.exec("CREATE TABLE t (x); PRAGMA user_version = 24");
  }
  QFile newerFile(newerDatabase);
  ASSERT_TRUE(newerFile.open(QIODevice::ReadOnly));
  const std::string newerBytes = newerFile.readAll().toStdString();
  // The current version, without its tables.
  const QString tablelessDatabase = keep.filePath("tableless.sqlite");
  {
    SQLite::Database copy(tablelessDatabase.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    copy.exec("CREATE TABLE t (x); PRAGMA user_version = " + std::to_string(database::Database::kSchemaVersion));
  }
  QFile tablelessFile(tablelessDatabase);
  ASSERT_TRUE(tablelessFile.open(QIODevice::ReadOnly));
  const std::string tablelessBytes = tablelessFile.readAll().toStdString();

  // 1 GiB of zeros packs to about a megabyte; made once.
  const QString huge = keep.filePath("huge.zip");
  {
    ZipWriter zip(huge);
    zip.add("config.json", v1).addZeros("profiles/1.yaml", kGiB);
    zip.close();
  }

  struct Case {
    const char* name;
    std::function<void(ZipWriter&)> fill;  // none: the huge archive
    std::string refusal;
    bool refusedWhileUnpacking;
  };
  const std::vector<Case> cases = {
      {"climbing entry",
       [&](ZipWriter& zip) { zip.add("config.json", v1).add("profiles/1.yaml", "x").add("../up.txt", "x"); }, invalid,
       true},
      {"inner climb", [&](ZipWriter& zip) { zip.add("config.json", v1).add("scripts/..\\..\\up.txt", "x"); }, invalid,
       true},
      {"absolute entry", [&](ZipWriter& zip) { zip.add("config.json", v1).add(outside.toStdString(), "x"); }, invalid,
       true},
      {"link",
       [&](ZipWriter& zip) { zip.add("config.json", v1).add("profiles/1.yaml", "/etc/passwd", S_IFLNK | 0777); },
       invalid, true},
      {"1 GiB entry", nullptr, invalid, true},
      {"version 2", [&](ZipWriter& zip) { zip.add("config.json", R"({"version": 2})"); }, newer, false},
      {"version as text", [&](ZipWriter& zip) { zip.add("config.json", R"({"version": "1"})"); }, invalid, false},
      {"no configuration", [&](ZipWriter& zip) { zip.add("profiles/1.yaml", "x"); }, invalid, false},
      {"newer database", [&](ZipWriter& zip) { zip.add("config.json", v1).add("database.sqlite", newerBytes); }, newer,
       false},
      // What the database says of these stays in the log: it names the staging folder.
      {"no database",
       [&](ZipWriter& zip) { zip.add("config.json", v1).add("database.sqlite", std::string(4096, '\0')); }, invalid,
       false},
      {"database without tables",
       [&](ZipWriter& zip) { zip.add("config.json", v1).add("database.sqlite", tablelessBytes); }, invalid, false},
  };
  const Rows rows = dump();
  const auto files = filesBelow(dataDir.path());
  const models::Config config = container().read(configProvider);
  const auto unchanged = [&](const std::string& name) {
    EXPECT_EQ(dump(), rows) << name;
    EXPECT_EQ(filesBelow(dataDir.path()), files) << name;
    EXPECT_TRUE(container().read(configProvider) == config) << name;
    EXPECT_TRUE(filesBelow(tempDir.path()).empty()) << name;
    EXPECT_FALSE(QFileInfo::exists(outside)) << name;
  };
  for (const Case& c : cases) {
    QString archive = huge;
    if (c.fill) {
      archive = keep.filePath("hostile.zip");
      ZipWriter zip(archive);
      c.fill(zip);
      zip.close();
    }
    if (c.refusedWhileUnpacking) {
      korvel::testing::TempDir staging;
      try {
        database::extractBackupArchive(archive, staging.path());
        ADD_FAILURE() << c.name << " was unpacked";
      } catch (const database::BackupException& e) {
        EXPECT_EQ(e.failure(), database::BackupFailure::invalid) << c.name;
      }
      EXPECT_TRUE(filesBelow(staging.path()).empty()) << c.name;
    }
    EXPECT_EQ(refusalOf(archive), c.refusal) << c.name;
    unchanged(c.name);
  }

  // An entry that unpacks to 1 GiB while declaring 1000 bytes is stopped by what it unpacks.
  const QString lying = keep.filePath("lying.zip");
  ASSERT_TRUE(QFile::copy(huge, lying));
  declareUncompressedSize(lying, 1000);
  EXPECT_EQ(refusalOf(lying), invalid);
  unchanged("lying entry");
  QFile garbage(keep.filePath("garbage.zip"));
  ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
  garbage.write("not a zip at all");
  garbage.close();
  EXPECT_EQ(refusalOf(garbage.fileName()), invalid);
  unchanged("not a zip");
}

TEST_F(BackupActionTest, AFailedDatabaseStepPutsEveryFileBack) {
  fill();
  const QString archive = backUp();
  writeData("profiles/1.yaml", "newer");
  QFile::remove(dataDir.filePath("scripts/10.js"));
  rawExec("CREATE TRIGGER refuse_scripts BEFORE INSERT ON scripts BEGIN SELECT RAISE(ABORT, 'refused'); END");
  rawExec("CREATE TRIGGER refuse_script_updates BEFORE UPDATE ON scripts BEGIN SELECT RAISE(ABORT, 'refused'); END");
  const Rows rows = dump();
  const auto files = filesBelow(dataDir.path());

  EXPECT_THROW(restoreFrom(archive), std::exception);
  EXPECT_EQ(dump(), rows);
  EXPECT_EQ(filesBelow(dataDir.path()), files);
  EXPECT_EQ(readData("profiles/1.yaml"), "newer");
  EXPECT_FALSE(hasData("scripts/10.js"));
}

TEST_F(BackupActionTest, AnArchiveOfTheOldLayoutIsConvertedOnRestore) {
  const QString archive = keep.filePath("old.zip");
  ZipWriter zip(archive);
  zip.add("config.json", R"({
        "appSetting": {"recoveryStrategy": "compatible"},
        "scripts": [{"id": "s1", "label": "Old script", "content": "// old"}],
        "rules": [{"id": "r1", "value": "DOMAIN,old.test,DIRECT"}],
        "profiles": [{"id": "1700000000000", "label": "Old", "url": "",
                      "overwrite": {"type": "script", "scriptOverwrite": {"scriptId": "s1"}}},
                     {"id": "../../escape", "label": "Hostile"}],
        "currentProfileId": "1700000000000"})")
      .add("profiles/1700000000000.yaml", "old: yes\n")
      .add("escape.yaml", "stays in the staging folder");
  zip.close();

  ASSERT_TRUE(restoreFrom(archive));
  // The profile whose old id is a path comes over without a file.
  const std::string hostile = rawOne("SELECT id FROM profiles WHERE label = 'Hostile'");
  ASSERT_NE(hostile, "<none>");
  EXPECT_FALSE(hasData(QStringLiteral("profiles/%1.yaml").arg(QString::fromStdString(hostile))));
  const Rows profiles = raw("SELECT id, label, extend_type, script_id FROM profiles WHERE label = 'Old'");
  ASSERT_EQ(profiles.size(), 1u);
  const std::string id = profiles[0][0];
  EXPECT_EQ(profiles[0][1], "Old");
  EXPECT_EQ(profiles[0][2], "script");
  const std::string scriptId = rawOne("SELECT id FROM scripts WHERE label = 'Old script'");
  EXPECT_EQ(profiles[0][3], scriptId);
  EXPECT_EQ(readData(QStringLiteral("profiles/%1.yaml").arg(QString::fromStdString(id))), "old: yes\n");
  EXPECT_EQ(readData(QStringLiteral("scripts/%1.js").arg(QString::fromStdString(scriptId))), "// old");
  EXPECT_EQ(rawOne("SELECT content FROM rules"), "old.test");
  EXPECT_EQ(container().read(currentProfileIdProvider), std::stoll(id));
  EXPECT_FALSE(QFileInfo::exists(QDir(dataDir.path()).filePath("../escape.yaml")));
}

}  // namespace
}  // namespace korvel::providers::testing
