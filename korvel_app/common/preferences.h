#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "korvel_app/common/resolve_once.h"
#include "platform/base/result.h"
#include "platform/records/any_value.h"

namespace korvel::prefs {
class PrefsStore;
}

namespace korvel::common {

// Keys of the preferences store.
inline constexpr std::string_view kConfigKey = "config";              // text: compact JSON of the configuration
inline constexpr std::string_view kClashConfigKey = "clash_config";   // text: the patch as older versions kept it
inline constexpr std::string_view kVersionKey = "version";            // integer: layout of the stored data
inline constexpr std::string_view kUpgradeVersionKey = "upgradeVersion";  // integer: last settings upgrade step
inline constexpr std::string_view kAppliedConfigMd5Key = "applied_config_md5";
inline constexpr std::string_view kSystemDnsRecordKey = "system_dns_record";
inline constexpr std::string_view kPanelKeyPrefix = "xb_";
inline constexpr std::string_view kInitialTlsPendingKeyPrefix = "xb_initial_tls_pending_v1_";
inline constexpr std::string_view kLightThemeAppliedKeyPrefix = "xb_light_theme_applied_v1_";

inline constexpr std::int64_t kCurrentDataVersion = 1;
inline constexpr std::int64_t kLastUpgradeVersion = 4;

// The start-up marker of a fresh panel installation, per panel flavour.
std::string initialTlsPendingKey(std::string_view flavourId);

// The application's access to its preferences store. The store is opened once, on first
// use; a store that cannot be opened counts as an empty one that takes no writes: reads give
// nothing or 0, writes give false or do nothing, and nothing is logged. Writes reach the
// disk before they return; a failed write keeps the previous document on disk and in memory
// and comes back as an error. Use it from the event loop.
class Preferences {
 public:
  // Gives the store, or nothing when the platform has none for us.
  using Opener = std::function<std::unique_ptr<prefs::PrefsStore>()>;

  // The store file "preferences.json" in the application's data directory.
  static Opener defaultOpener();
  // The store file at `path`; a file that cannot be opened gives no store.
  static Opener openerAt(QString path);

  explicit Preferences(Opener opener = defaultOpener());
  ~Preferences();
  Preferences(const Preferences&) = delete;
  Preferences& operator=(const Preferences&) = delete;

  bool isAvailable();

  // The configuration document, or nothing when none is stored or it cannot be read (a
  // warning "getConfigMap error ..." says why).
  std::optional<Json> getConfigMap();
  // Stores the compact JSON text of `document` under "config": true when written, false with
  // no store, the store's error when the write failed.
  Result<bool> saveConfig(const Json& document);

  std::optional<Json> getClashConfigMap();
  // Failures are logged, not passed on.
  void clearClashConfig();

  // 0 when absent or with no store; a value that is not an integer is an error.
  Result<std::int64_t> getVersion();
  Result<void> setVersion(std::int64_t version);
  Result<std::int64_t> getUpgradeVersion();
  Result<void> setUpgradeVersion(std::int64_t version);

  std::optional<std::string> getAppliedConfigMd5();
  // Removes every key.
  Result<void> clearPreferences();

  // The open store for the owners of the other keys (system DNS record, panel keys); null
  // when there is none.
  prefs::PrefsStore* store();
  // Reads the store again from disk, so that what another writer stored there is seen.
  void reload();

  // Where the document found damaged when the store was opened was kept (the store then
  // started empty); nothing after a clean open. Kept across reload().
  std::optional<QString> damagedCopy();
  // The current profile that the kept copy still names, when its number survived whole.
  std::optional<std::int64_t> damagedCopyProfileId();

 private:
  std::optional<Json> _readDocument(std::string_view key, std::string_view label);
  Result<std::int64_t> _readInt(std::string_view key);

  ResolveOnce<std::unique_ptr<prefs::PrefsStore>> _store;
  std::optional<QString> _damagedCopy;
};

// The current profile's number in the bytes of a damaged preferences document: the first
// "currentProfileId" of the stored configuration, plain or inside its JSON text, followed by a
// whole number (one cut short by the damage is not taken).
std::optional<std::int64_t> currentProfileIdIn(const QByteArray& damaged);

// The process-wide preferences, created on first use.
Preferences& preferences();

}  // namespace korvel::common
