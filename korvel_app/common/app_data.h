#pragma once

// The application's stored data as a whole: the reset offered by the start-up error screen
// and the developer screen, deletion of a file or folder, and the boot guard.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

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

// The names of secure-storage entries beyond the fixed ones (one per profile key), read while
// the database is still open.
using SecretLister = std::function<QCoro::Task<std::vector<std::string>>()>;

// What the reset needs; the defaults are the process-wide preferences, the data and cache
// directories, the closer that the database registers and the secure store (with its lister)
// that the application registers.
struct AppDataReset {
  Preferences* preferences = nullptr;
  std::function<QCoro::Task<void>()> closeDatabase;
  QString dataDir;
  securestore::SecureStore* secrets = nullptr;
  // Empty: no cache to clear.
  QString cacheDir;
  SecretLister listSecrets;
};

// Everything "Clear data" promises: clears every preference; lists the secrets to remove
// (a failure is logged and the fixed ones are still removed); closes the database (a failure
// is logged and the reset goes on); deletes everything in the data directory (databases with
// their journals, profiles, providers, scripts, geo and inspection files) but the lock files
// of the running process, and the cache directory (update downloads and cached files
// included); removes the secrets (the WebDAV password and the listed entries). A data or cache
// directory that is not absolute, or that is the root or the home directory, is refused
// before anything is touched. Other failures reach the caller; what was not deleted stays.
QCoro::Task<void> clearAppData(AppDataReset reset);
QCoro::Task<void> clearAppData();

// How the process-wide database is closed by the reset; the database sets it when it is made.
void setDatabaseCloser(std::function<QCoro::Task<void>()> closer);
// The secure store whose entries the process-wide reset removes, and how it finds the entries
// beyond the fixed ones; set when that store is made.
void setResetSecretStore(securestore::SecureStore* store, SecretLister listSecrets = {});
// One more entry the process-wide reset removes (the panel's login token, for example);
// adding a name twice keeps it once.
void addResetSecretName(std::string name);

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
