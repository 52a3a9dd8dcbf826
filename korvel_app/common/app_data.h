#pragma once

// The application's stored data as a whole: the reset offered by the start-up error screen
// and the developer screen, deletion of a file or folder, and the boot guard.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <QString>
#include <qcoro/qcorotask.h>

#include "korvel_app/models/enums.h"

namespace korvel::securestore {
class SecureStore;
}

namespace korvel::common {

class Preferences;

// Deletes what `path` names: a folder with everything in it, or a file. Nothing exists there:
// nothing happens. A symbolic link is removed itself; its target is never touched. Runs in a
// background worker; a file-system failure reaches the caller.
QCoro::Task<void> safeDeletePath(QString path);

// What the reset needs; the defaults are the process-wide preferences, the data directory, the
// closer that the database registers and the secure store that the application registers.
struct AppDataReset {
  Preferences* preferences = nullptr;
  std::function<QCoro::Task<void>()> closeDatabase;
  QString dataDir;
  securestore::SecureStore* secrets = nullptr;
};

// Clears every preference, closes the database (a failure is logged and the reset goes on),
// then deletes "database.sqlite" (with its journal files) and the "profiles" folder of the
// data directory, and removes the secrets the application keeps (the WebDAV password). A data
// directory that is empty or relative is refused before anything is touched: it would name
// files of the working directory. Other failures reach the caller; what was not deleted stays.
QCoro::Task<void> clearAppData(AppDataReset reset);
QCoro::Task<void> clearAppData();

// How the process-wide database is closed by the reset; the database sets it when it is made.
void setDatabaseCloser(std::function<QCoro::Task<void>()> closer);
// The secure store whose entries the process-wide reset removes; set when that store is made.
void setResetSecretStore(securestore::SecureStore* store);

struct BootDecision {
  models::BootRecovery recovery = models::BootRecovery::none;
  std::int64_t failures = 0;
  std::optional<std::int64_t> profile;
  bool confirmed = false;

  friend bool operator==(const BootDecision&, const BootDecision&) = default;
  std::string toString() const;
};

// Asked once at start for what to recover; this application never recovers anything.
class BootGuard {
 public:
  QCoro::Task<BootDecision> evaluate(std::optional<std::int64_t> currentProfileId) const;
  QCoro::Task<void> markExit() const;
};

const BootGuard& bootGuard();

}  // namespace korvel::common
