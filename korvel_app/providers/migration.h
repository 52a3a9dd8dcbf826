#pragma once

// Reading the stored configuration at start: its data version decides between decoding it as
// it is and converting the layout of older versions; appearance upgrades follow, each run
// once per installation.

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include <qcoro/qcorotask.h>

#include "korvel_app/models/config.h"
#include "korvel_app/models/state.h"
#include "platform/base/result.h"
#include "platform/records/any_value.h"

namespace korvel::common {
class Preferences;
}
namespace korvel::securestore {
class SecureStore;
}

namespace korvel::providers {

// The highest data version this program knows; data of a newer version stops the start.
inline constexpr std::int64_t kDataVersion = 1;
// The last appearance upgrade step.
inline constexpr std::int64_t kAppearanceVersion = 4;

// Everything the migration reaches, and nothing else.
class MigrationStore {
 public:
  virtual ~MigrationStore() = default;

  virtual bool isAvailable() = 0;
  // The stored documents; none when absent or unreadable (the store says why in the log).
  virtual std::optional<Json> getConfigMap() = 0;
  virtual std::optional<Json> getClashConfigMap() = 0;
  virtual void clearClashConfig() = 0;
  // 0 when absent.
  virtual std::int64_t getVersion() = 0;
  virtual void setVersion(std::int64_t version) = 0;
  virtual std::int64_t getUpgradeVersion() = 0;
  virtual void setUpgradeVersion(std::int64_t version) = 0;
  // True when written.
  virtual bool saveConfig(const models::Config& config) = 0;
  // Moves a WebDAV password the configuration still carries into secure storage and gives
  // the configuration without it; the store's failure comes back as it is.
  virtual QCoro::Task<Result<models::Config>> moveDavPassword(models::Config config) = 0;
  // The layout of older versions converted (in a background worker): the configuration map
  // and the lists it carried.
  virtual QCoro::Task<models::MigrationData> oldToNowTask(Json configMap) = 0;
  // Writes the lists into the database in one transaction; nothing when all are empty.
  virtual QCoro::Task<void> insertMigrationData(models::MigrationData data) = 0;
};

// The store over the application's preferences and secure storage. The database write and
// the legacy conversion are handed in by their owners; without a conversion, data of the
// oldest layout stops the start with a clear error.
class AppMigrationStore : public MigrationStore {
 public:
  using DatabaseWrite = std::function<QCoro::Task<void>(models::MigrationData)>;
  // Runs in a background worker: the map and the data directory in, the converted data out.
  using LegacyConversion = std::function<models::MigrationData(Json configMap, QString dataDir)>;

  AppMigrationStore(common::Preferences& preferences, securestore::SecureStore& secrets,
                            DatabaseWrite databaseWrite, LegacyConversion legacyConversion = {});

  bool isAvailable() override;
  std::optional<Json> getConfigMap() override;
  std::optional<Json> getClashConfigMap() override;
  void clearClashConfig() override;
  std::int64_t getVersion() override;
  void setVersion(std::int64_t version) override;
  std::int64_t getUpgradeVersion() override;
  void setUpgradeVersion(std::int64_t version) override;
  bool saveConfig(const models::Config& config) override;
  QCoro::Task<Result<models::Config>> moveDavPassword(models::Config config) override;
  QCoro::Task<models::MigrationData> oldToNowTask(Json configMap) override;
  QCoro::Task<void> insertMigrationData(models::MigrationData data) override;

 private:
  common::Preferences& _preferences;
  securestore::SecureStore& _secrets;
  DatabaseWrite _databaseWrite;
  LegacyConversion _legacyConversion;
};

// A failure that stops the start.
class MigrationError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Migration {
 public:
  explicit Migration(std::unique_ptr<MigrationStore> store);
  ~Migration();
  Migration(const Migration&) = delete;
  Migration& operator=(const Migration&) = delete;

  // The configuration to start with, through this object's store; the store stays until the
  // run ends, even if this object goes first.
  QCoro::Task<models::Config> run();

  // The configuration to start with: migrated, then upgraded. `store` must outlive the task.
  static QCoro::Task<models::Config> run(MigrationStore& store);
  // Decodes or converts `stored` by the stored data version.
  static QCoro::Task<models::Config> migrateConfig(MigrationStore& store, std::optional<Json> stored);
  // Runs the appearance upgrades not run yet (only for a configuration that was stored).
  static models::Config upgradeAppearance(MigrationStore& store, const models::Config& config, bool hadStoredMap);

 private:
  static QCoro::Task<models::Config> runKeeping(std::shared_ptr<MigrationStore> store);

  std::shared_ptr<MigrationStore> _store;
};

// The application's secure store: the keyring, else a user-only file in the data directory;
// opened on first use.
securestore::SecureStore& appSecureStore();

// The process-wide migration over the application's preferences, secure storage and
// database, made on first use.
Migration& migration();

}  // namespace korvel::providers
