#pragma once

// Earlier builds kept the panel's stored login in the macOS preferences file of an older
// bundle identity. That one record is copied once, into secure storage (a login token never
// goes into the preferences file); nothing else is imported and the old file is never changed.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QString>
#include <qcoro/qcorotask.h>

#include "platform/records/any_value.h"

namespace korvel::securestore {
class SecureStore;
}
namespace korvel::process {
class CommandRunner;
}

namespace korvel::startup {

// The preference key of the panel's encrypted token record:
// "xb_access_token_v1_" + URI-encoded flavour + "_record_v2".
std::string xbTokenRecordKey(std::string_view flavorId);

// The word and full stop that the platform preferences store of earlier builds put before
// every key it wrote.
inline constexpr std::string_view kLegacyKeyPrefix = "vornix.";
inline constexpr qint64 kLegacyPlistMaxBytes = 2 * 1024 * 1024;
inline constexpr const char* kPlutil = "/usr/bin/plutil";

struct LegacyImport {
  securestore::SecureStore* secrets = nullptr;
  process::CommandRunner* runner = nullptr;
  // The directory named by HOME; none when HOME is not set.
  std::optional<QString> home;
  std::string flavorId;
};

// The candidate legacy files: "Library/Preferences/org.korvel.plist" under `home`.
std::vector<QString> legacyPreferenceFiles(const std::optional<QString>& home);

// Copies the one token record found in the legacy files to the secure-storage entry named by
// the record key, once: an entry that exists is never overwritten, and one that cannot be read
// stops the import; no record or two different ones import nothing. A failed write or a
// record that does not read back fails with a clear error.
QCoro::Task<void> importLegacyPreferences(LegacyImport import);
// The process's import (its secure store, HOME, the current flavour).
QCoro::Task<void> importLegacyPreferences();

// The property list as a map, read through plutil (3 s limit); none for anything but a
// regular file of at most 2 MiB that converts to a JSON object. Never fails.
QCoro::Task<std::optional<Json>> readLegacyPlist(QString path, process::CommandRunner& runner);

// The token record of a decoded legacy map, under the key or the prefixed key; none unless
// exactly one distinct acceptable record is there, or for an unknown flavour. Never fails.
std::optional<std::string> legacyTokenRecord(const Json& map, std::string_view flavorId);

}  // namespace korvel::startup
