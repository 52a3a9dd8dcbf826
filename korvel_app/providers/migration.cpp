#include "korvel_app/providers/migration.h"

#include <algorithm>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "korvel_app/common/app_data.h"
#include "korvel_app/common/old_config.h"
#include "korvel_app/common/path.h"
#include "korvel_app/common/preferences.h"
#include "korvel_app/database/database.h"
#include "korvel_app/database/profiles.h"
#include "korvel_app/providers/profile_secrets.h"
#include "korvel_app/models/dav_password.h"
#include "platform/async/background.h"
#include "platform/securestore/keychain_secure_store.h"

namespace korvel::providers {

namespace {

constexpr const char* kLegacyStyleKey = "proxiesStyle";
constexpr const char* kPatchKey = "patchClashConfig";

Json toJson(const std::optional<Map<std::string, AnyValue>>& map) {
  if (!map) return Json();
  Json out = Json::object();
  for (const auto& [key, value] : *map) out[key] = value.json();
  return out;
}

Map<std::string, AnyValue> toMap(const Json& object) {
  std::vector<std::pair<std::string, AnyValue>> entries;
  if (object.is_object())
    for (const auto& [key, value] : object.items()) entries.emplace_back(key, AnyValue(value));
  return Map<std::string, AnyValue>(std::move(entries));
}

bool hasNonNull(const Json& map, const char* key) {
  return map.is_object() && map.contains(key) && !map.at(key).is_null();
}

std::string versionText(std::int64_t version) { return std::to_string(version); }

constexpr const char* kDavPasswordFailure = "Failed to obfuscate the legacy WebDAV password";

bool carriesDavPassword(const models::Config& config) {
  return config.davProps && !config.davProps->password.empty();
}

// The configuration without the WebDAV password it still carries, which goes to secure
// storage first; the store's failure stops the start with the password still in the document.
QCoro::Task<models::Config> withoutDavPassword(MigrationStore& store, models::Config config) {
  if (!carriesDavPassword(config)) co_return config;
  auto moving = store.moveDavPassword(std::move(config));
  Result<models::Config> moved = co_await std::move(moving);
  if (!moved) throw MigrationError(std::string(kDavPasswordFailure) + ": " + moved.error().toString());
  co_return std::move(moved).value();
}

// ---- appearance upgrades ----

models::ThemeProps resetThemeColors(models::ThemeProps theme) {
  theme.primaryColor = models::kDefaultPrimaryColor;
  theme.colorStyle = models::ColorStyle::vivid;
  theme.primaryColors = models::defaultPrimaryColors();
  return theme;
}

models::ThemeProps keepGlassLook(models::ThemeProps theme) {
  if (theme.liquidGlass == models::LiquidGlassMode::standard) theme.liquidGlass = models::LiquidGlassMode::ultra;
  return theme;
}

models::ThemeProps followSystemColors(models::ThemeProps theme) {
  const std::pair<std::int64_t, std::int64_t> renamed[] = {
      {0xFFAF52DE, 0xFFCB30E0}, {0xFFFF3B30, 0xFFFF383C}, {0xFFFF9500, 0xFFFF8D28}};
  auto follow = [&](std::int64_t color) {
    for (const auto& [from, to] : renamed)
      if (color == from) return to;
    return color;
  };
  if (theme.primaryColor) theme.primaryColor = follow(*theme.primaryColor);
  std::vector<std::int64_t> colors;
  for (std::int64_t color : theme.primaryColors) {
    const std::int64_t next = follow(color);
    if (std::find(colors.begin(), colors.end(), next) == colors.end()) colors.push_back(next);
  }
  theme.primaryColors = List<std::int64_t>(std::move(colors));
  return theme;
}

models::ThemeProps turnOffSidebarBlur(models::ThemeProps theme) {
  theme.sidebarBlur = false;
  return theme;
}

}  // namespace

// ---- the store over the preferences ----

AppMigrationStore::AppMigrationStore(common::Preferences& preferences,
                                                     securestore::SecureStore& secrets, DatabaseWrite databaseWrite,
                                                     LegacyConversion legacyConversion)
    : _preferences(preferences),
      _secrets(secrets),
      _databaseWrite(std::move(databaseWrite)),
      _legacyConversion(std::move(legacyConversion)) {}

bool AppMigrationStore::isAvailable() { return _preferences.isAvailable(); }

std::optional<Json> AppMigrationStore::getConfigMap() { return _preferences.getConfigMap(); }

std::optional<Json> AppMigrationStore::getClashConfigMap() { return _preferences.getClashConfigMap(); }

void AppMigrationStore::clearClashConfig() { _preferences.clearClashConfig(); }

std::int64_t AppMigrationStore::getVersion() {
  Result<std::int64_t> version = _preferences.getVersion();
  if (!version) throw MigrationError("Unreadable local data version: " + version.error().toString());
  return *version;
}

void AppMigrationStore::setVersion(std::int64_t version) {
  if (Result<void> written = _preferences.setVersion(version); !written)
    throw MigrationError("Failed to save the local data version: " + written.error().toString());
}

// An unreadable mark fails the start rather than reading as 0: the upgrade steps would reset
// the user's theme colours again.
std::int64_t AppMigrationStore::getUpgradeVersion() {
  Result<std::int64_t> version = _preferences.getUpgradeVersion();
  if (!version) throw MigrationError("Unreadable settings upgrade version: " + version.error().toString());
  return *version;
}

void AppMigrationStore::setUpgradeVersion(std::int64_t version) {
  if (Result<void> written = _preferences.setUpgradeVersion(version); !written)
    throw MigrationError("Failed to save the settings upgrade version: " + written.error().toString());
}

bool AppMigrationStore::saveConfig(const models::Config& config) {
  Result<bool> written = _preferences.saveConfig(config.toJson());
  return written.ok() && *written;
}

QCoro::Task<Result<models::Config>> AppMigrationStore::moveDavPassword(models::Config config) {
  auto moving = models::moveDavPasswordToSecureStore(std::move(config), _secrets);
  auto result = co_await std::move(moving);
  co_return result;
}

QCoro::Task<models::MigrationData> AppMigrationStore::oldToNowTask(Json configMap) {
  if (!_legacyConversion) throw MigrationError("Settings of this older version cannot be converted by this build");
  const Result<QString>& dataDir = common::appPath().dataDirPath();
  if (!dataDir) throw MigrationError("No data directory for the settings conversion: " + dataDir.error().toString());
  struct Input {
    Json configMap;
    QString dataDir;
  };
  auto convert = [convert = _legacyConversion](Input input) {
    return convert(std::move(input.configMap), input.dataDir);
  };
  Input input{std::move(configMap), *dataDir};
  auto converting = async::runInBackground(std::move(convert), std::move(input));
  models::MigrationData data = co_await std::move(converting);
  co_return data;
}

QCoro::Task<void> AppMigrationStore::insertMigrationData(models::MigrationData data) {
  const bool empty = data.rules.empty() && data.scripts.empty() && data.profiles.empty() &&
                     data.disabledRules.empty() && data.proxyGroups.empty() && data.clashProviders.empty() &&
                     data.customProxies.empty() && data.proxyDialers.empty() && data.mitmModules.empty();
  if (empty) co_return;
  if (!_databaseWrite) throw MigrationError("No database to write the migrated data into");
  auto writing = _databaseWrite(std::move(data));
  co_await std::move(writing);
}

// ---- the migration ----

Migration::Migration(std::unique_ptr<MigrationStore> store) : _store(std::move(store)) {}

Migration::~Migration() = default;

QCoro::Task<models::Config> Migration::run() { return runKeeping(_store); }

QCoro::Task<models::Config> Migration::runKeeping(std::shared_ptr<MigrationStore> store) {
  auto running = run(*store);
  models::Config config = co_await std::move(running);
  co_return config;
}

QCoro::Task<models::Config> Migration::run(MigrationStore& store) {
  std::optional<Json> stored = store.getConfigMap();
  const bool hadStoredMap = stored.has_value();
  auto migrating = migrateConfig(store, std::move(stored));
  models::Config config = co_await std::move(migrating);
  co_return upgradeAppearance(store, config, hadStoredMap);
}

QCoro::Task<models::Config> Migration::migrateConfig(MigrationStore& store, std::optional<Json> stored) {
  const std::int64_t version = store.getVersion();
  if (version > kDataVersion) {
    throw MigrationError("Local data version " + versionText(version) + " is newer than " + versionText(kDataVersion) +
                         ".");
  }
  if (version == kDataVersion) {
    std::optional<models::Config> config;
    if (!stored) {
      config = models::defaultConfig();
    } else if (hasNonNull(*stored, kLegacyStyleKey)) {
      // A document of the current version that still has the old style key is trusted only
      // when it decodes strictly; otherwise it is migrated again.
      try {
        config = models::Config::strictFromJson(*stored);
      } catch (...) {
      }
    } else {
      config = models::decodeStoredConfig(stored);
    }
    if (config) {
      if (!carriesDavPassword(*config)) co_return *config;
      // The document is written again at once, so that it no longer carries the password.
      auto securing = withoutDavPassword(store, std::move(*config));
      models::Config secured = co_await std::move(securing);
      if (!store.saveConfig(secured)) throw MigrationError(kDavPasswordFailure);
      co_return secured;
    }
  }

  // The layouts of older versions.
  models::MigrationData data;
  if (stored) data.configMap = toMap(*stored);
  const std::optional<Json> legacyPatch = store.getClashConfigMap();
  bool clearLegacyPatch = false;
  if (stored && hasNonNull(*stored, kLegacyStyleKey)) {
    Json copy = *stored;
    if (legacyPatch) {
      copy[kPatchKey] = *legacyPatch;
      clearLegacyPatch = true;
    }
    auto converting = store.oldToNowTask(std::move(copy));
    data = co_await std::move(converting);
  } else if (legacyPatch) {
    Json copy = stored && stored->is_object() ? *stored : Json::object();
    if (!copy.contains(kPatchKey)) copy[kPatchKey] = *legacyPatch;
    data = models::MigrationData{.configMap = toMap(copy)};
    clearLegacyPatch = true;
  }

  models::Config config = models::decodeStoredConfig(data.configMap ? std::optional<Json>(toJson(data.configMap))
                                                                     : std::nullopt);
  auto inserting = store.insertMigrationData(data);
  co_await std::move(inserting);
  // The password never reaches the document that is written next.
  auto securing = withoutDavPassword(store, std::move(config));
  config = co_await std::move(securing);
  if (store.saveConfig(config)) {
    if (clearLegacyPatch) store.clearClashConfig();
    store.setVersion(kDataVersion);
  } else if (store.isAvailable()) {
    // The version stays, so the migration runs again at the next start.
    throw MigrationError("Failed to save migrated preferences");
  }
  co_return config;
}

models::Config Migration::upgradeAppearance(MigrationStore& store, const models::Config& config, bool hadStoredMap) {
  const std::int64_t from = store.getUpgradeVersion();
  if (from >= kAppearanceVersion) return config;
  models::Config upgraded = config;
  if (hadStoredMap) {
    for (std::int64_t step = from + 1; step <= kAppearanceVersion; ++step) {
      switch (step) {
        case 1: upgraded.themeProps = resetThemeColors(upgraded.themeProps); break;
        case 2: upgraded.themeProps = keepGlassLook(upgraded.themeProps); break;
        case 3: upgraded.themeProps = followSystemColors(upgraded.themeProps); break;
        case 4: upgraded.themeProps = turnOffSidebarBlur(upgraded.themeProps); break;
        default: break;
      }
    }
  }
  // Without the write, the upgrades run again at the next start.
  if (!(upgraded == config) && !store.saveConfig(upgraded)) return config;
  store.setUpgradeVersion(kAppearanceVersion);
  return upgraded;
}

// ---- the process-wide migration ----

securestore::SecureStore& appSecureStore() {
  static const std::unique_ptr<securestore::SecureStore> store = [] {
    const Result<QString>& dataDir = common::appPath().dataDirPath();
    const QString fallback = dataDir ? *dataDir + QStringLiteral("/secure_store.json") : QString();
    auto opened = securestore::openSecureStore(QStringLiteral("Vornix"), fallback);
    // The reset removes each profile's key entry too; the profiles are read before the
    // database closes.
    common::setResetSecretStore(opened.get(), []() -> QCoro::Task<std::vector<std::string>> {
      auto selecting = database::database().profilesDao().selectAll().get();
      const List<models::Profile> profiles = co_await std::move(selecting);
      std::vector<std::string> names;
      for (const models::Profile& profile : profiles) names.push_back(ProfileSecrets::entryName(profile.id));
      co_return names;
    });
    return opened;
  }();
  return *store;
}

namespace {

// Converted data of older versions goes in as a merge; they never carried custom proxies,
// dialers or inspection modules.
QCoro::Task<void> insertIntoDatabase(models::MigrationData data) {
  auto restoring = database::database().restore(data.profiles, data.scripts, data.rules, data.disabledRules,
                                                data.proxyGroups, data.clashProviders);
  co_await std::move(restoring);
}

// The old layout's files live in the data directory itself.
models::MigrationData convertOldLayout(Json configMap, QString dataDir) {
  return common::migrateOldConfig(configMap, dataDir, dataDir);
}

}  // namespace

Migration& migration() {
  static Migration instance(std::make_unique<AppMigrationStore>(common::preferences(), appSecureStore(),
                                                                &insertIntoDatabase, &convertOldLayout));
  return instance;
}

}  // namespace korvel::providers
