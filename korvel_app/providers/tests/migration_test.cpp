#include "korvel_app/providers/migration.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "korvel_app/common/preferences.h"
#include "korvel_app/models/dav_password.h"
#include "platform/async/completer.h"
#include "platform/async/microtask.h"
#include "platform/prefs/prefs_store.h"
#include "platform/securestore/memory_secure_store.h"
#include "platform/testsupport/temp_dir.h"
#include "platform/testsupport/event_loop.h"

#include <QDir>
#include <QFile>

namespace korvel::providers {
namespace {

using korvel::testing::runUntilComplete;

// Preferences in memory; counts writes.
class FakeStore : public MigrationStore {
 public:
  bool isAvailable() override { return available; }
  std::optional<Json> getConfigMap() override { return config; }
  std::optional<Json> getClashConfigMap() override { return clashConfig; }
  void clearClashConfig() override { clashConfig.reset(); }
  std::int64_t getVersion() override { return version; }
  void setVersion(std::int64_t v) override { version = v; }
  std::int64_t getUpgradeVersion() override { return upgradeVersion; }
  void setUpgradeVersion(std::int64_t v) override { upgradeVersion = v; }
  bool saveConfig(const models::Config& c) override {
    if (!writable) return false;
    ++writes;
    config = c.toJson();
    return true;
  }
  QCoro::Task<Result<models::Config>> moveDavPassword(models::Config c) override {
    secret = c.davProps->password.reveal();
    co_return Result<models::Config>(
        c.with(&models::Config::davProps, c.davProps->with(&models::DAVProps::password, Secret<std::string>())));
  }
  QCoro::Task<models::MigrationData> oldToNowTask(Json map) override {
    converted = map;
    co_return models::MigrationData{.configMap = Map<std::string, AnyValue>({{"patchClashConfig", AnyValue(map.value(
                                                                                                       "patchClashConfig", Json::object()))}}),
                                    .scripts = List<models::Script>({models::Script{.id = 1}})};
  }
  QCoro::Task<void> insertMigrationData(models::MigrationData data) override {
    written.push_back(std::move(data));
    co_return;
  }

  bool available = true;
  bool writable = true;
  std::optional<Json> config;
  std::optional<Json> clashConfig;
  std::int64_t version = 0;
  std::int64_t upgradeVersion = 4;
  int writes = 0;
  std::optional<std::string> secret;
  std::optional<Json> converted;
  std::vector<models::MigrationData> written;
};

models::Config migrate(FakeStore& store) { return runUntilComplete(Migration::migrateConfig(store, store.config)); }

std::string failureOf(FakeStore& store) {
  try {
    migrate(store);
  } catch (const MigrationError& e) {
    return e.what();
  }
  return "no failure";
}

TEST(Migration, ANewerDataVersionStopsTheStart) {
  FakeStore store;
  store.version = 2;
  store.config = Json::object();
  EXPECT_EQ(failureOf(store), "Local data version 2 is newer than 1.");
  EXPECT_EQ(store.writes, 0);
}

TEST(Migration, TheCurrentVersionIsDecodedAsStored) {
  FakeStore store;
  store.version = 1;
  EXPECT_EQ(migrate(store), models::defaultConfig());
  EXPECT_EQ(store.writes, 0);

  store.config = Json::parse(R"({"currentProfileId": 3, "patchClashConfig": {"mixed-port": "damaged"}})");
  const models::Config config = migrate(store);
  EXPECT_EQ(config.currentProfileId, 3);
  EXPECT_EQ(config.patchClashConfig.mixedPort, 17890);  // the damaged value fell back
  EXPECT_EQ(store.writes, 0);
  EXPECT_EQ(store.version, 1);
}

TEST(Migration, AnOldStyleKeyIsTrustedOnlyWhenItDecodesStrictly) {
  FakeStore store;
  store.version = 1;
  store.config = Json::parse(R"({"currentProfileId": 5, "proxiesStyle": {"cardType": "compact"}})");
  EXPECT_EQ(migrate(store).currentProfileId, 5);
  EXPECT_EQ(store.writes, 0);
  EXPECT_FALSE(store.converted);

  store.config = Json::parse(R"({"currentProfileId": "x", "proxiesStyle": {}})");
  migrate(store);
  ASSERT_TRUE(store.converted);  // migrated as the oldest layout
  EXPECT_EQ(store.writes, 1);
  EXPECT_EQ(store.version, 1);
}

TEST(Migration, TheOldestLayoutIsConvertedWrittenAndMarked) {
  FakeStore store;  // version 0
  store.config = Json::parse(R"({"proxiesStyle": {}, "patchClashConfig": {"mixed-port": 1}})");
  store.clashConfig = Json::parse(R"({"mixed-port": 2345})");
  const models::Config config = migrate(store);
  EXPECT_EQ(store.converted->at("patchClashConfig").at("mixed-port"), 2345);  // the legacy patch wins
  EXPECT_EQ(config.patchClashConfig.mixedPort, 2345);
  ASSERT_EQ(store.written.size(), 1u);
  EXPECT_EQ(store.written[0].scripts.size(), 1u);
  EXPECT_EQ(store.version, 1);
  EXPECT_FALSE(store.clashConfig);
}

TEST(Migration, ANullOldStyleKeyIsNotTheOldestLayout) {
  FakeStore store;  // version 0
  store.config = Json::parse(R"({"currentProfileId": 4, "proxiesStyle": null})");
  EXPECT_EQ(migrate(store).currentProfileId, 4);
  EXPECT_FALSE(store.converted);
  EXPECT_EQ(store.version, 1);
}

TEST(Migration, ALegacyPatchFillsOnlyAMissingPatch) {
  struct Case {
    std::string stored;
    std::int64_t expectedPort;
  };
  for (const auto& c : std::vector<Case>{{R"({"patchClashConfig": {"mixed-port": 1111}})", 1111}, {"{}", 2345}}) {
    FakeStore store;
    store.config = Json::parse(c.stored);
    store.clashConfig = Json::parse(R"({"mixed-port": 2345})");
    EXPECT_EQ(migrate(store).patchClashConfig.mixedPort, c.expectedPort);
    EXPECT_FALSE(store.clashConfig);  // removed after the write
    EXPECT_EQ(store.version, 1);
  }
}

TEST(Migration, NothingStoredWritesTheDefaultsOnce) {
  FakeStore store;
  EXPECT_EQ(migrate(store), models::defaultConfig());
  EXPECT_EQ(store.writes, 1);
  EXPECT_EQ(store.version, 1);
}

TEST(Migration, AFailedWriteStopsTheStartOnlyWhenThePreferencesExist) {
  FakeStore store;
  store.writable = false;
  EXPECT_EQ(failureOf(store), "Failed to save migrated preferences");
  EXPECT_EQ(store.version, 0);  // runs again next time

  store.available = false;
  EXPECT_EQ(migrate(store), models::defaultConfig());
  EXPECT_EQ(store.version, 0);
}

TEST(Migration, AStoredWebDavPasswordMovesToSecureStorage) {
  FakeStore store;
  store.version = 1;
  store.config = Json::parse(R"({"davProps": {"uri": "https://dav", "user": "me", "password": "plain"}})");
  const models::Config config = migrate(store);
  EXPECT_EQ(store.secret, "plain");
  EXPECT_TRUE(config.davProps->password.empty());
  EXPECT_EQ(store.writes, 1);
  EXPECT_EQ(store.config->at("davProps").at("password"), "");

  FakeStore empty;
  empty.version = 1;
  empty.config = Json::parse(R"({"davProps": {"uri": "https://dav", "user": "me", "password": ""}})");
  migrate(empty);
  EXPECT_EQ(empty.writes, 0);
}

// Through the application's own store: the scrambled password of an older document ends up
// in secure storage alone, and a store that fails stops the start with the document as it was.
TEST(Migration, TheAppStoreMovesAScrambledPasswordOutOfTheDocument) {
  const std::string password = "hunter2-webdav";
  const Json legacy = {{"davProps", {{"uri", "https://dav.test"}, {"user", "me"},
                                     {"password", models::davPasswordEncode(password)}}}};
  for (const bool storeFails : {false, true}) {
    SCOPED_TRACE(storeFails ? "the store fails" : "the store works");
    korvel::testing::TempDir dir;
    common::Preferences preferences(common::Preferences::openerAt(dir.filePath(QStringLiteral("preferences.json"))));
    ASSERT_TRUE(preferences.setVersion(1).ok());
    ASSERT_TRUE(preferences.saveConfig(legacy).ok());
    securestore::MemorySecureStore secrets;
    if (storeFails) {
      secrets.failWith(Error{.code = securestore::SecureStoreError::unavailable, .message = "no keyring"});
    }
    AppMigrationStore store(preferences, secrets, {});

    if (storeFails) {
      try {
        runUntilComplete(Migration::run(store));
        ADD_FAILURE() << "the start went on";
      } catch (const MigrationError& e) {
        EXPECT_NE(std::string(e.what()).find("securestore.unavailable"), std::string::npos) << e.what();
      }
      EXPECT_EQ(preferences.getConfigMap(), legacy);
      continue;
    }
    const models::Config config = runUntilComplete(Migration::run(store));
    EXPECT_TRUE(config.davProps->password.empty());
    EXPECT_EQ(config.davProps->user, "me");
    const std::string saved = preferences.getConfigMap().value().dump();
    EXPECT_EQ(saved.find(password), std::string::npos);
    EXPECT_EQ(preferences.getConfigMap().value()["davProps"]["password"], "");
    EXPECT_EQ(runUntilComplete(models::readDavPassword(secrets)).value(), std::optional<std::string>(password));
  }
}

TEST(Migration, AppearanceUpgradesRunOnceForAStoredConfiguration) {
  models::Config stored = models::defaultConfig();
  stored.themeProps.primaryColor = 0xFFAF52DE;
  stored.themeProps.primaryColors = List<std::int64_t>({0xFFAF52DE, 0xFFCB30E0, 0xFFFF3B30});
  stored.themeProps.liquidGlass = models::LiquidGlassMode::standard;
  stored.themeProps.sidebarBlur = true;

  FakeStore store;
  store.upgradeVersion = 1;  // step 1 (the colour reset) has run
  const models::Config upgraded = Migration::upgradeAppearance(store, stored, true);
  EXPECT_EQ(upgraded.themeProps.primaryColor, 0xFFCB30E0);
  EXPECT_EQ(upgraded.themeProps.primaryColors, List<std::int64_t>({0xFFCB30E0, 0xFFFF383C}));
  EXPECT_EQ(upgraded.themeProps.liquidGlass, models::LiquidGlassMode::ultra);
  EXPECT_FALSE(upgraded.themeProps.sidebarBlur);
  EXPECT_EQ(store.writes, 1);
  EXPECT_EQ(store.upgradeVersion, 4);

  EXPECT_EQ(Migration::upgradeAppearance(store, stored, true), stored);  // already done

  FakeStore fresh;
  fresh.upgradeVersion = 0;
  EXPECT_EQ(Migration::upgradeAppearance(fresh, stored, false), stored);
  EXPECT_EQ(fresh.writes, 0);
  EXPECT_EQ(fresh.upgradeVersion, 4);

  FakeStore readOnly;
  readOnly.upgradeVersion = 0;
  readOnly.writable = false;
  EXPECT_EQ(Migration::upgradeAppearance(readOnly, stored, true), stored);
  EXPECT_EQ(readOnly.upgradeVersion, 0);
}


TEST(Migration, EachUpgradeStepRunsFromTheStoredMark) {
  const auto theme = [](std::int64_t primary, List<std::int64_t> palette, models::LiquidGlassMode glass) {
    models::Config config = models::defaultConfig();
    config.themeProps.primaryColor = primary;
    config.themeProps.primaryColors = std::move(palette);
    config.themeProps.colorStyle = models::ColorStyle::monochrome;
    config.themeProps.liquidGlass = glass;
    config.themeProps.sidebarBlur = true;
    return config;
  };
  using models::LiquidGlassMode;
  struct Case {
    std::int64_t from;
    models::Config stored;
    std::int64_t primary;
    List<std::int64_t> palette;
    LiquidGlassMode glass;
    bool colorReset;
  };
  const List<std::int64_t> kMapped({0xFFAF52DE, 0xFFCB30E0, 0xFF34C759});
  const std::vector<Case> cases = {
      // every step: the colours reset (then followed), glass kept as ultra only when standard
      {0, theme(0xFFFF3B30, kMapped, LiquidGlassMode::standard), models::kDefaultPrimaryColor,
       models::defaultPrimaryColors(), LiquidGlassMode::ultra, true},
      {0, theme(0xFFFF3B30, kMapped, LiquidGlassMode::none), models::kDefaultPrimaryColor,
       models::defaultPrimaryColors(), LiquidGlassMode::none, true},
      // from 2: only the colour mapping (a mapped colour meeting its target occurs once) and the blur
      {2, theme(0xFFFF3B30, kMapped, LiquidGlassMode::standard), 0xFFFF383C,
       List<std::int64_t>({0xFFCB30E0, 0xFF34C759}), LiquidGlassMode::standard, false},
  };
  for (const Case& c : cases) {
    FakeStore store;
    store.upgradeVersion = c.from;
    const models::Config upgraded = Migration::upgradeAppearance(store, c.stored, true);
    EXPECT_EQ(upgraded.themeProps.primaryColor, c.primary) << c.from;
    EXPECT_EQ(upgraded.themeProps.primaryColors, c.palette) << c.from;
    EXPECT_EQ(upgraded.themeProps.liquidGlass, c.glass) << c.from;
    EXPECT_EQ(upgraded.themeProps.colorStyle,
              c.colorReset ? models::ColorStyle::vivid : models::ColorStyle::monochrome) << c.from;
    EXPECT_FALSE(upgraded.themeProps.sidebarBlur);
    EXPECT_EQ(store.upgradeVersion, 4);
  }

  // Step 2 alone on a look that is not standard changes nothing, so nothing is saved.
  models::Config unchanged = theme(0xFF34C759, List<std::int64_t>({0xFF34C759}), LiquidGlassMode::none);
  unchanged.themeProps.sidebarBlur = false;
  FakeStore store;
  store.upgradeVersion = 1;
  EXPECT_EQ(Migration::upgradeAppearance(store, unchanged, true), unchanged);
  EXPECT_EQ(store.writes, 0);
  EXPECT_EQ(store.upgradeVersion, 4);
}

TEST(Migration, TheAppStoreHandsOnlyNonEmptyDataToTheDatabase) {
  korvel::testing::TempDir dir;
  common::Preferences preferences(common::Preferences::openerAt(dir.filePath(QStringLiteral("preferences.json"))));
  securestore::MemorySecureStore secrets;
  std::vector<models::MigrationData> written;
  AppMigrationStore store(preferences, secrets, [&](models::MigrationData data) -> QCoro::Task<void> {
    written.push_back(std::move(data));
    co_return;
  });

  runUntilComplete(store.insertMigrationData(models::MigrationData{.configMap = Map<std::string, AnyValue>()}));
  EXPECT_TRUE(written.empty());
  const models::MigrationData data{.scripts = List<models::Script>({models::Script{.id = 7}})};
  runUntilComplete(store.insertMigrationData(data));
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(written[0], data);

  EXPECT_EQ(store.getUpgradeVersion(), 0);
  store.setUpgradeVersion(4);
  EXPECT_EQ(store.getUpgradeVersion(), 4);
  EXPECT_TRUE(store.saveConfig(models::defaultConfig()));
  EXPECT_TRUE(store.getConfigMap().has_value());
}

// Read as 0, a damaged mark would run every upgrade step again and reset the user's colours;
// an unwritable one would do the same at the next start.
TEST(Migration, AnUnreadableOrUnwritableUpgradeMarkFailsAndKeepsTheTheme) {
  korvel::testing::TempDir dir;
  const QString path = dir.filePath(QStringLiteral("preferences.json"));
  common::Preferences preferences(common::Preferences::openerAt(path));
  securestore::MemorySecureStore secrets;
  AppMigrationStore store(preferences, secrets, {});
  models::Config mine = models::defaultConfig();
  mine.themeProps.primaryColor = 0xFF112233;
  ASSERT_TRUE(store.saveConfig(mine));
  ASSERT_TRUE(preferences.setVersion(1).ok());
  ASSERT_TRUE(preferences.store()->setString("upgradeVersion", "damaged").ok());

  Migration migration(std::make_unique<AppMigrationStore>(preferences, secrets, nullptr));
  EXPECT_THROW(runUntilComplete(migration.run()), MigrationError);
  EXPECT_EQ(models::Config::fromJson(*store.getConfigMap()).themeProps.primaryColor, 0xFF112233);
  EXPECT_EQ(preferences.store()->getString("upgradeVersion"), "damaged");

  // The file turning into a folder fails every write, for root as well.
  ASSERT_TRUE(QFile::remove(path));
  ASSERT_TRUE(QDir().mkdir(path));
  EXPECT_THROW(store.setUpgradeVersion(4), MigrationError);
}

// A store whose database write waits for the test, and that says when it is destroyed.
class HeldStore : public FakeStore {
 public:
  HeldStore(async::Completer<void> gate, bool& gone) : _gate(std::move(gate)), _gone(&gone) {}
  ~HeldStore() override { *_gone = true; }
  QCoro::Task<void> insertMigrationData(models::MigrationData data) override {
    auto gate = _gate;
    co_await gate;
    auto writing = FakeStore::insertMigrationData(std::move(data));
    co_await std::move(writing);
  }

 private:
  async::Completer<void> _gate;
  bool* _gone;
};

TEST(Migration, ItsStoreStaysUntilARunThatOutlivesItEnds) {
  async::Completer<void> gate;
  bool storeGone = false;
  auto store = std::make_unique<HeldStore>(gate, storeGone);
  store->clashConfig = Json::object();  // an older layout: its data is written to the database
  auto migration = std::make_unique<Migration>(std::move(store));
  korvel::testing::TaskProbe<models::Config> running(migration->run());
  async::drainMicrotasks();
  ASSERT_FALSE(running.done());

  migration.reset();
  EXPECT_FALSE(storeGone);
  gate.complete();
  async::drainMicrotasks();
  ASSERT_TRUE(running.done());
  EXPECT_NO_THROW(running.get());
  EXPECT_TRUE(storeGone);
}

}  // namespace
}  // namespace korvel::providers
