#include "korvel_app/startup/startup_state.h"
#include "korvel_app/startup/tests/preferences_fixture.h"
#include "korvel_app/startup/startup.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <nlohmann/json.hpp>

#include "korvel_app/common/preferences.h"
#include "korvel_app/common/old_config.h"
#include "korvel_app/common/tests/log_capture.h"
#include "korvel_app/database/tests/db_fixture.h"
#include "korvel_app/models/config.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/database.h"
#include "korvel_app/providers/migration.h"
#include "korvel_app/startup/crash_reporting.h"
#include "korvel_app/startup/tests/recording_reporter.h"
#include "korvel_app/startup/single_instance_lock.h"
#include "korvel_app/startup/xboard_config.h"
#include "platform/base/describe_error.h"
#include "platform/prefs/prefs_store.h"
#include "platform/securestore/memory_secure_store.h"
#include "platform/http/tests/self_signed.h"
#include "platform/testsupport/file_size_limit.h"
#include "platform/async/completer.h"
#include "platform/async/delay.h"
#include "platform/async/detach.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/log_hook_capture.h"

#include <QScopeGuard>
#include <QSslConfiguration>
#include <qcoro/qcorosignal.h>

namespace korvel::startup {
namespace {

using korvel::testing::runUntilComplete;

QString fixturePath(const char* name) {
  return QStringLiteral(KORVEL_SOURCE_DIR "/korvel_app/startup/tests/data/") + QString::fromLatin1(name);
}

Json readFixture(const char* name) {
  QFile file(fixturePath(name));
  if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("missing fixture");
  return Json::parse(file.readAll().toStdString());
}

TEST(StartupState, LocaleTextsOfOneToThreeParts) {
  EXPECT_EQ(localeFromString(std::nullopt), std::nullopt);
  EXPECT_EQ(localeFromString("zh_CN"), QLocale(QLocale::Chinese, QLocale::China));
  EXPECT_EQ(localeFromString("en"), QLocale(QLocale::English));
  EXPECT_EQ(localeFromString("zh_Hant_TW"), QLocale(QLocale::Chinese, QLocale::TraditionalChineseScript, QLocale::Taiwan));
  EXPECT_EQ(localeFromString("a_b_c_d"), std::nullopt);
  // The texts loaded: a bare language stays bare (no likely country filled in); an unparsable
  // or absent setting falls back to the platform's locale.
  const QLocale platform(QLocale::French, QLocale::Canada);
  EXPECT_EQ(chosenLocaleName("zh", platform), "zh");
  EXPECT_EQ(chosenLocaleName("zh_Hant_TW", platform), "zh_Hant_TW");
  EXPECT_EQ(chosenLocaleName("a_b_c_d", platform), "fr_CA");
  EXPECT_EQ(chosenLocaleName(std::nullopt, platform), "fr_CA");
}

TEST(StartupState, TheFirstWindowHasTheStoredSizeOrTheDefault) {
  EXPECT_EQ(initialWindow(14, models::WindowProps{.width = 0, .height = 700}),
            (InitialWindow{QSize(1280, 800), QSize(1000, 680), true}));
  EXPECT_EQ(initialWindow(10, models::WindowProps{.width = 1500, .height = 900}),
            (InitialWindow{QSize(1500, 900), QSize(1000, 680), false}));
}

TEST(StartupState, AccentColoursFallBackAndAShortPaletteGivesNoSeeds) {
  common::testing::LogCapture log;
  AccentColorSource source;
  source.corePalette = []() -> QCoro::Task<std::optional<std::vector<std::int64_t>>> {
    co_return std::vector<std::int64_t>(12, 0xFF112233);
  };
  source.accentColor = []() -> QCoro::Task<std::optional<std::int64_t>> { co_return 0xFF445566; };
  providers::DynamicColorState colors = runUntilComplete(readAccentColors(source));
  EXPECT_EQ(colors.accentColor, brisel::Color(0xFF445566));
  EXPECT_FALSE(colors.lightSeed || colors.darkSeed);

  source.corePalette = []() -> QCoro::Task<std::optional<std::vector<std::int64_t>>> {
    std::vector<std::int64_t> palette(13, 0);
    palette[4] = 0xFF000004;
    palette[8] = 0xFF000008;
    co_return palette;
  };
  source.accentColor = []() -> QCoro::Task<std::optional<std::int64_t>> {
    throw std::runtime_error("no channel");
    co_return std::nullopt;
  };
  colors = runUntilComplete(readAccentColors(source));
  EXPECT_EQ(colors.accentColor, brisel::Color(0xFF007AFF));
  EXPECT_EQ(colors.lightSeed, brisel::Color(0xFF000004));
  EXPECT_EQ(colors.darkSeed, brisel::Color(0xFF000008));
  ASSERT_FALSE(log.lines().empty());
  EXPECT_EQ(log.lines().back().text, "[APP] Failed to get accent color: no channel");
  EXPECT_EQ(log.lines().back().level, common::LogLevel::warning);
}

// A secure store whose reads wait until it is opened.
class GatedSecureStore final : public securestore::SecureStore {
 public:
  explicit GatedSecureStore(securestore::SecureStore& inner) : _inner(inner) {}

  QCoro::Task<Result<std::optional<std::string>>> read(std::string key) override {
    if (!_open) co_await _gate.future();
    auto reading = _inner.read(std::move(key));
    const Result<std::optional<std::string>> read = co_await std::move(reading);
    co_return read;
  }
  QCoro::Task<Result<void>> write(std::string key, std::string secret) override {
    return _inner.write(std::move(key), std::move(secret));
  }
  QCoro::Task<Result<void>> remove(std::string key) override { return _inner.remove(std::move(key)); }

  void open() {
    _open = true;
    _gate.complete();
  }

 private:
  securestore::SecureStore& _inner;
  async::Completer<void> _gate;
  bool _open = false;
};

// Starts from a fixture of stored preferences, as a process would: the preferences file and
// the data directory's files, the real migration over them, a database file, the lock.
class StartupStateTest : public database::testing::DbTest {
 protected:
  StartupStateTest() { XboardConfig::setCurrent(buildXboardConfig()); }
  ~StartupStateTest() override { XboardConfig::setCurrent(XboardConfig::placeholder()); }

  QString prefsPath() const { return dataDir.filePath("preferences.json"); }

  void install(const char* fixture, std::optional<std::int64_t> upgradeVersion = std::nullopt) {
    korvel::startup::testing::installPreferencesFixture(readFixture(fixture), dataDir.path(), prefsPath(), upgradeVersion);
  }

  // initAppState over the installed fixture; the preferences are opened afresh.
  StartupEnvironment environment() {
    preferences = std::make_unique<common::Preferences>(common::Preferences::openerAt(prefsPath()));
    migration = std::make_unique<providers::Migration>(std::make_unique<providers::AppMigrationStore>(
        *preferences, secrets,
        [this](models::MigrationData data) -> QCoro::Task<void> {
          auto restoring = db().restore(data.profiles, data.scripts, data.rules, data.disabledRules,
                                        data.proxyGroups, data.clashProviders);
          co_await std::move(restoring);
        },
        [dir = dataDir.path()](Json map, QString) { return common::migrateOldConfig(map, dir, dir); }));
    state = std::make_unique<providers::GlobalState>();
    StartupEnvironment environment;
    environment.state = state.get();
    environment.preferences = preferences.get();
    environment.lock = &lock;
    environment.migrate = [this] { return migration->run(); };
    environment.platformBrightness = [] { return providers::Brightness::dark; };
    environment.platformLocale = [] { return QLocale(QLocale::French); };
    environment.packageInfo = {"Vornix", "0.1.0", "57"};
    environment.loadLocale = [this](std::string locale) -> QCoro::Task<void> {
      loadedLocale = locale;
      co_return;
    };
    environment.prepareWindow = [this](InitialWindow window) -> QCoro::Task<void> {
      preparedWindow = window;
      co_return;
    };
    environment.extraOverrides.push_back(providers::databaseBindingProvider.overrideWithBuild(
        [this](container::Ref) { return providers::DatabaseBinding{.db = &db(), .secrets = keyStore}; }));
    return environment;
  }

  container::ProviderContainer& start() {
    container::ProviderContainer* container = runUntilComplete(initAppState(decision, 14, environment()));
    settle();
    return *container;
  }

  prefs::PrefsStore onDisk() const { return prefs::PrefsStore(prefsPath()); }
  Json storedConfig() const { return Json::parse(onDisk().getString("config").value_or("null")); }

  korvel::testing::TempDir dataDir;
  securestore::MemorySecureStore secrets;
  GatedSecureStore gatedSecrets{secrets};
  // The store the profiles' keys are read from.
  securestore::SecureStore* keyStore = &secrets;
  SingleInstanceLock lock{[this]() -> QCoro::Task<QString> { co_return dataDir.filePath("Korvel.lock"); }};
  std::unique_ptr<common::Preferences> preferences;
  std::unique_ptr<providers::Migration> migration;
  common::BootDecision decision{.failures = 9};
  std::optional<std::string> loadedLocale;
  std::optional<InitialWindow> preparedWindow;
  // Last: the container goes before the database and the stores it uses.
  std::unique_ptr<providers::GlobalState> state;
};

TEST_F(StartupStateTest, TheOldestLayoutIsConvertedIntoTheDatabaseAndTheCurrentKeys) {
  install("oldest_layout.json");
  container::ProviderContainer& container = start();

  const List<models::Profile> profiles = container.read(providers::profilesProvider);
  ASSERT_EQ(profiles.size(), 2u);
  EXPECT_EQ(profiles[0].label, "Work");
  EXPECT_EQ(profiles[1].label, "Local");
  EXPECT_EQ(container.read(providers::currentProfileIdProvider), profiles[1].id);
  EXPECT_TRUE(QFile::exists(dataDir.filePath(QStringLiteral("profiles/%1.yaml").arg(profiles[0].id))));
  EXPECT_EQ(rawOne("SELECT count(*) FROM scripts"), "1");

  const models::Config config = container.read(providers::configProvider);
  EXPECT_EQ(config.patchClashConfig.mixedPort, 7999) << "the patch kept apart joins the configuration";
  EXPECT_TRUE(config.appSettingProps.autoLaunch);
  EXPECT_EQ(config.themeProps.themeMode, models::ThemeMode::light) << "the panel build's first start is light";

  const prefs::PrefsStore disk = onDisk();
  EXPECT_EQ(disk.getInt("version"), 1);
  EXPECT_EQ(disk.getInt("upgradeVersion"), 4);
  EXPECT_FALSE(disk.contains("clash_config"));
  EXPECT_EQ(disk.getBool("xb_light_theme_applied_v1_brand_a"), true);
  EXPECT_EQ(models::Config::strictFromJson(storedConfig()).currentProfileId, profiles[1].id);
  EXPECT_EQ(loadedLocale, "en");
  EXPECT_EQ(decision, common::BootDecision{}) << "the boot guard recovers nothing";
}

TEST_F(StartupStateTest, AVersionWithoutDataVersionTakesItsPatchAndNormalisesTheSecret) {
  install("version0_patch_apart.json");
  container::ProviderContainer& container = start();
  const models::Config config = container.read(providers::configProvider);
  EXPECT_EQ(config.patchClashConfig.mixedPort, 7893);
  EXPECT_EQ(config.patchClashConfig.secret.reveal().size(), 32u) << "an open controller gets a secret";
  EXPECT_TRUE(config.appSettingProps.autoRun);
  EXPECT_EQ(loadedLocale, "ru");
  const models::Config stored = models::Config::strictFromJson(storedConfig());
  EXPECT_EQ(stored.patchClashConfig.secret, config.patchClashConfig.secret) << "written back";
  EXPECT_EQ(onDisk().getInt("version"), 1);
  EXPECT_FALSE(onDisk().contains("clash_config"));
}

TEST_F(StartupStateTest, EachStoredUpgradeMarkRunsOnlyTheStepsAfterIt) {
  struct Case {
    std::int64_t mark;
    std::int64_t primaryColor;
    models::LiquidGlassMode glass;
    bool sidebarBlur;
  };
  const Case cases[] = {
      {0, models::kDefaultPrimaryColor, models::LiquidGlassMode::ultra, false},
      {1, 0xFFCB30E0, models::LiquidGlassMode::ultra, false},
      {2, 0xFFCB30E0, models::LiquidGlassMode::standard, false},
      {3, 0xFFAF52DE, models::LiquidGlassMode::standard, false},
      {4, 0xFFAF52DE, models::LiquidGlassMode::standard, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mark);
    install("version1.json", c.mark);
    container::ProviderContainer& container = start();
    const models::ThemeProps theme = container.read(providers::configProvider).themeProps;
    EXPECT_EQ(theme.primaryColor, c.primaryColor);
    EXPECT_EQ(theme.liquidGlass, c.glass);
    EXPECT_EQ(theme.sidebarBlur, c.sidebarBlur);
    EXPECT_EQ(theme.themeMode, models::ThemeMode::dark) << "the light theme was applied once before";
    EXPECT_EQ(onDisk().getInt("upgradeVersion"), 4);
    EXPECT_EQ(container.read(providers::patchClashConfigProvider).secret.reveal(), "")
        << "a closed controller keeps no secret";
    EXPECT_EQ(loadedLocale, "zh_CN");
    EXPECT_EQ(preparedWindow, (InitialWindow{QSize(1280, 800), QSize(1000, 680), true}));
    EXPECT_EQ(container.read(providers::coreStatusProvider), models::CoreStatus::connecting);
  }
}

// The stored profiles are put in order at start; a profile whose order changes is written back,
// and its private key must come along, not be taken for a cleared one. Profiles already in
// order are not written back.
struct StoredOrder {
  const char* name;
  std::vector<std::int64_t> orders;  // of the profiles 1, 2, 3
};

void PrintTo(const StoredOrder& order, std::ostream* out) { *out << order.name; }

class StoredOrderTest : public StartupStateTest, public ::testing::WithParamInterface<StoredOrder> {};

TEST_P(StoredOrderTest, PuttingTheStoredProfilesInOrderKeepsTheirPrivateKeys) {
  const StoredOrder& c = GetParam();
  install("version1.json");
  for (std::int64_t id : {1, 2, 3}) {
    models::Profile stored = profile(id, models::ProfileType::url);
    stored.order = c.orders[static_cast<std::size_t>(id - 1)];
    runUntilComplete(db().insertOnConflictUpdate(db().profiles(), database::toCompanion(stored)));
  }
  ASSERT_TRUE(runUntilComplete(secrets.write("profile.1.age_secret_key", "AGE-SECRET-KEY-ONE")));
  container::ProviderContainer& container = start();
  settle();

  const List<models::Profile> profiles = container.read(providers::profilesProvider);
  ASSERT_EQ(profiles.size(), 3u);
  EXPECT_EQ(runUntilComplete(secrets.read("profile.1.age_secret_key")).value(),
            std::optional<std::string>("AGE-SECRET-KEY-ONE"));
  for (std::size_t i = 0; i < profiles.size(); ++i) {
    EXPECT_EQ(profiles[i].order, static_cast<std::int64_t>(i));
    if (profiles[i].id != 1) continue;
    ASSERT_TRUE(profiles[i].ageSecretKey);
    EXPECT_EQ(profiles[i].ageSecretKey->reveal(), "AGE-SECRET-KEY-ONE");
  }
}

INSTANTIATE_TEST_SUITE_P(Orders, StoredOrderTest,
                         ::testing::Values(StoredOrder{"OutOfOrder", {9, 8, 7}}, StoredOrder{"InOrder", {0, 1, 2}}),
                         [](const ::testing::TestParamInfo<StoredOrder>& info) { return info.param.name; });

// Profiles already in order wait for no key: the start completes while secure storage has not
// answered, and the keys arrive in the profiles afterwards.
TEST_F(StartupStateTest, ProfilesInOrderDoNotWaitForTheirKeys) {
  install("version1.json");
  for (std::int64_t id : {1, 2}) {
    models::Profile stored = profile(id, models::ProfileType::url);
    stored.order = id - 1;
    runUntilComplete(db().insertOnConflictUpdate(db().profiles(), database::toCompanion(stored)));
  }
  ASSERT_TRUE(runUntilComplete(secrets.write("profile.2.age_secret_key", "AGE-SECRET-KEY-TWO")));
  keyStore = &gatedSecrets;
  container::ProviderContainer& container = start();

  gatedSecrets.open();
  settle();
  const List<models::Profile> profiles = container.read(providers::profilesProvider);
  ASSERT_EQ(profiles.size(), 2u);
  ASSERT_TRUE(profiles[1].ageSecretKey);
  EXPECT_EQ(profiles[1].ageSecretKey->reveal(), "AGE-SECRET-KEY-TWO");
  EXPECT_EQ(secrets.contents().at("profile.2.age_secret_key"), "AGE-SECRET-KEY-TWO");
}

TEST_F(StartupStateTest, ANewerDataVersionStopsTheStart) {
  install("version2.json");
  EXPECT_THROW(start(), providers::MigrationError);
}

TEST_F(StartupStateTest, AnUnwrittenLightThemeMarkFailsAndTheNextStartMigratesAgain) {
  install("version0_patch_apart.json");
  auto migrate = [] { return []() -> QCoro::Task<models::Config> { co_return models::defaultConfig(); }(); };
  common::Preferences prefs(common::Preferences::openerAt(prefsPath()));
  std::optional<korvel::testing::FileSizeLimit> limit;
  LoadConfig steps;
  steps.migrate = migrate;
  steps.preferences = &prefs;
  steps.save = [&](const models::Config& config) {
    const bool written = prefs.saveConfig(config.toJson()).ok();
    // The disk fills up right after the configuration was saved.
    limit.emplace(QFileInfo(prefsPath()).size());
    return written;
  };
  try {
    runUntilComplete(loadConfig(steps, buildXboardConfig()));
    ADD_FAILURE() << "no failure";
  } catch (const providers::MigrationError& error) {
    EXPECT_STREQ(error.what(), "Failed to mark light theme migration");
  }
  limit.reset();
  EXPECT_FALSE(onDisk().contains("xb_light_theme_applied_v1_brand_a"));

  // The user then picks the dark theme; the next start still owes the migration and runs it.
  steps.save = [&](const models::Config& config) { return prefs.saveConfig(config.toJson()).ok(); };
  EXPECT_EQ(runUntilComplete(loadConfig(steps, buildXboardConfig())).themeProps.themeMode, models::ThemeMode::light);
  EXPECT_EQ(onDisk().getBool("xb_light_theme_applied_v1_brand_a"), true);
  steps.migrate = [] {
    return []() -> QCoro::Task<models::Config> {
      models::Config dark = models::defaultConfig();
      dark.themeProps.themeMode = models::ThemeMode::dark;
      co_return dark;
    }();
  };
  EXPECT_EQ(runUntilComplete(loadConfig(steps, buildXboardConfig())).themeProps.themeMode, models::ThemeMode::dark)
      << "chosen after the migration: kept";
  XboardConfig panelOff = buildXboardConfig();
  panelOff.panelEnabled = false;
  EXPECT_EQ(runUntilComplete(loadConfig(steps, panelOff)).themeProps.themeMode, models::ThemeMode::dark);
}

// The legacy import writes through a store of its own; the panel build's migration must see it.
TEST_F(StartupStateTest, ThePanelBuildReadsThePreferencesAgainBeforeItMigrates) {
  common::Preferences prefs(common::Preferences::openerAt(prefsPath()));
  ASSERT_NE(prefs.store(), nullptr);  // opened before the import
  prefs::PrefsStore importer(prefsPath());
  ASSERT_TRUE(importer.setString("imported", "yes").ok());
  for (const bool panel : {false, true}) {
    std::optional<std::string> seen;
    LoadConfig steps;
    steps.preferences = &prefs;
    steps.save = [&](const models::Config& config) { return prefs.saveConfig(config.toJson()).ok(); };
    steps.migrate = [&] {
      return [](common::Preferences* prefs, std::optional<std::string>* seen) -> QCoro::Task<models::Config> {
        *seen = prefs->store()->getString("imported");
        co_return models::defaultConfig();
      }(&prefs, &seen);
    };
    XboardConfig build = buildXboardConfig();
    build.panelEnabled = panel;
    runUntilComplete(loadConfig(steps, build));
    EXPECT_EQ(seen, panel ? std::optional<std::string>("yes") : std::nullopt) << "panel " << panel;
  }
}

using testing::RecordingReporter;

class StartupTest : public StartupStateTest {
 protected:
  StartupTest() { setCrashReporter(reporter); }
  ~StartupTest() override { setCrashReporter(nullptr); }

  StartupHooks hooks() {
    StartupHooks hooks;
    hooks.state = environment();
    hooks.bootDecision = &decision;
    hooks.systemMajorVersion = [] { return std::int64_t(14); };
    hooks.importLegacy = [this]() -> QCoro::Task<void> {
      steps.push_back("legacy import");
      co_return;
    };
    hooks.initNativeLibrary = [this]() -> QCoro::Task<void> {
      steps.push_back("native library");
      co_return;
    };
    hooks.assetsDir = [this] { return dataDir.filePath("assets"); };
    hooks.showRootView = [this](container::ProviderContainer&) { steps.push_back("root view"); };
    hooks.panelAsyncPhase = [this](container::ProviderContainer&) { steps.push_back("panel async"); };
    hooks.showFailure = [this](const StartupFailure& failure) { failures.push_back(failure); };
    return hooks;
  }

  std::shared_ptr<RecordingReporter> reporter = std::make_shared<RecordingReporter>();
  std::vector<std::string> steps;
  std::vector<StartupFailure> failures;
};

TEST_F(StartupTest, StepsRunInOrderAndAnEscapedPanelErrorIsReportedButTheRootViewShows) {
  install("version1.json");
  StartupHooks startup = hooks();
  startup.panelSyncPhase = [this](container::ProviderContainer&, const XboardConfig& config) -> QCoro::Task<void> {
    steps.push_back(config.panelEnabled ? "panel sync" : "panel off");
    throw std::runtime_error("panel exploded");
    co_return;
  };
  runUntilComplete(runStartup(std::move(startup)));
  settle();
  EXPECT_EQ(steps, (std::vector<std::string>{"legacy import", "native library", "panel sync", "root view",
                                              "panel async"}));
  EXPECT_TRUE(failures.empty());
  ASSERT_EQ(reporter->reports.size(), 1u);
  EXPECT_EQ(reporter->reports[0].where, "main Xboard bootstrap");
  EXPECT_NE(reporter->reports[0].error.find("panel exploded"), std::string::npos);
  EXPECT_TRUE(state->container().read(providers::configProvider).appSettingProps.checkCertificate)
      << "certificate checks stay on after a first start";
}

TEST_F(StartupTest, AFailureWhileBuildingTheStateShowsTheErrorScreenAndIsReported) {
  install("version2.json");
  runUntilComplete(runStartup(hooks()));
  EXPECT_EQ(steps, (std::vector<std::string>{"legacy import", "native library"}));
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_NE(failures[0].errorText.find("newer than 1"), std::string::npos) << failures[0].errorText;
  EXPECT_EQ(failures[0].stackTrace, "at start-up step: application state");
  ASSERT_EQ(reporter->reports.size(), 1u);
  EXPECT_EQ(reporter->reports[0].where, "main initialization");
}

TEST(UnguardedErrors, AreLoggedOnALaterTurn) {
  common::testing::LogCapture log;
  reportUnguardedError(std::make_exception_ptr(std::runtime_error("late failure")), "at bootstrap");
  EXPECT_TRUE(log.lines().empty()) << "never inside the caller";
  runUntilComplete([]() -> QCoro::Task<void> { co_return; }());
  QCoreApplication::processEvents();
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_NE(log.lines()[0].text.find("exception: "), std::string::npos);
  EXPECT_NE(log.lines()[0].text.find("late failure stack: at bootstrap"), std::string::npos) << log.lines()[0].text;
  EXPECT_EQ(log.lines()[0].level, common::LogLevel::warning);
}

TEST(UnguardedErrors, ADetachedTaskThatFailsReachesTheHook) {
  common::testing::LogCapture log;
  korvel::testing::LogHookCapture platformLog(korvel::testing::LogHookCapture::SoftAsserts::logged);
  installErrorHook();
  async::detach([]() -> QCoro::Task<void> {
    co_await async::delay(std::chrono::milliseconds(1));
    throw std::runtime_error("lost write");
  }());
  ASSERT_TRUE(korvel::testing::processEventsUntil([&] { return !log.lines().empty(); }, korvel::testing::kSafetyTimeout));
  EXPECT_EQ(log.lines()[0].text.find("exception: lost write stack: ") != std::string::npos, true) << log.lines()[0].text;
  EXPECT_EQ(log.lines()[0].level, common::LogLevel::warning);
  setUncaughtErrorHook({});
}

TEST(TrustCoreRoots, OnlyABundleWithCertificatesChangesTheTrustedRoots) {
  korvel::testing::TempDir dir;
  // The trust it adds is the process's: the tests after this one must not inherit it.
  const QSslConfiguration original = QSslConfiguration::defaultConfiguration();
  const auto restore = qScopeGuard([&] { QSslConfiguration::setDefaultConfiguration(original); });
  const auto before = QSslConfiguration::defaultConfiguration().caCertificates().size();
  EXPECT_FALSE(trustCoreRoots(dir.filePath("missing.crt")));
  QFile empty(dir.filePath("empty.crt"));
  ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
  empty.close();
  EXPECT_FALSE(trustCoreRoots(empty.fileName()));
  EXPECT_EQ(QSslConfiguration::defaultConfiguration().caCertificates().size(), before);

  const korvel::testing::SelfSigned root = korvel::testing::makeSelfSigned();
  QFile bundle(dir.filePath("ca-certificates.crt"));
  ASSERT_TRUE(bundle.open(QIODevice::WriteOnly));
  bundle.write(root.certificate.toPem());
  bundle.close();
  EXPECT_TRUE(trustCoreRoots(bundle.fileName()));
  EXPECT_TRUE(QSslConfiguration::defaultConfiguration().caCertificates().contains(root.certificate));
}

}  // namespace
}  // namespace korvel::startup
