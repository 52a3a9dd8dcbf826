#include "korvel_app/common/app_data.h"

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <utility>

#include <QDir>

#include "korvel_app/common/path.h"
#include "korvel_app/common/preferences.h"
#include "korvel_app/common/print.h"
#include "korvel_app/models/dav_password.h"
#include "platform/async/background.h"
#include "platform/base/result.h"
#include "platform/securestore/secure_store.h"

namespace korvel::common {

namespace {

namespace fs = std::filesystem;

void deletePath(const fs::path& path) {
  std::error_code error;
  // Read without following links: a link to a folder must not take the folder with it.
  const fs::file_status status = fs::symlink_status(path, error);
  if (error) {
    if (error == std::errc::no_such_file_or_directory) return;
    throw fs::filesystem_error("Cannot read what is at the path", path, error);
  }
  if (!fs::exists(status)) return;
  if (fs::is_directory(status)) {
    fs::remove_all(path);  // removes links inside as links
  } else {
    fs::remove(path);
  }
}

struct Closer {
  std::mutex mutex;
  std::function<QCoro::Task<void>()> close;
  securestore::SecureStore* secrets = nullptr;
  SecretLister listSecrets;
  std::vector<std::string> names;
};

// Everything of the data directory but the lock files: the databases with their journals, the
// profiles, providers, scripts, geo and inspection files. A lock file belongs to the running
// process, which still holds it until it exits.
std::vector<std::string> dataDirEntries(const std::string& dataDir) {
  std::vector<std::string> found;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(dataDir, error)) {
    const std::string name = entry.path().filename().string();
    if (name.ends_with(".lock")) continue;
    found.push_back(entry.path().string());
  }
  if (error && error != std::errc::no_such_file_or_directory) {
    throw fs::filesystem_error("Cannot list the data directory", fs::path(dataDir), error);
  }
  return found;
}

void refuseRelative(const QString& dir, const char* what) {
  // Everything inside is deleted: never a home or the root, whatever a setting says.
  const QString clean = QDir::cleanPath(dir);
  if (dir.isEmpty() || QDir::isRelativePath(dir) || QDir(clean).isRoot() || clean == QDir::cleanPath(QDir::homePath())) {
    throw std::invalid_argument(std::string("Refusing to reset app data: the ") + what + " \"" + dir.toStdString() +
                                "\" is not an absolute path of its own");
  }
}

Closer& databaseCloser() {
  static Closer closer;
  return closer;
}

}  // namespace

QCoro::Task<void> safeDeletePath(QString path) {
  co_await async::runInBackground([](std::string target) { deletePath(fs::path(target)); }, path.toStdString());
}

void setDatabaseCloser(std::function<QCoro::Task<void>()> closer) {
  Closer& holder = databaseCloser();
  std::lock_guard lock(holder.mutex);
  holder.close = std::move(closer);
}

void setResetSecretStore(securestore::SecureStore* store, SecretLister listSecrets) {
  Closer& holder = databaseCloser();
  std::lock_guard lock(holder.mutex);
  holder.secrets = store;
  holder.listSecrets = std::move(listSecrets);
}

void addResetSecretName(std::string name) {
  Closer& holder = databaseCloser();
  std::lock_guard lock(holder.mutex);
  if (std::find(holder.names.begin(), holder.names.end(), name) == holder.names.end()) {
    holder.names.push_back(std::move(name));
  }
}

QCoro::Task<void> clearAppData(AppDataReset reset) {
  refuseRelative(reset.dataDir, "data directory");
  if (!reset.cacheDir.isEmpty()) refuseRelative(reset.cacheDir, "cache directory");
  // Nothing can be deleted from a folder that cannot be written, and a fresh start could not
  // keep anything there: that is a failure to report, not an empty folder cleared.
  prepareDataDirectory(reset.dataDir);
  Preferences& prefs = reset.preferences ? *reset.preferences : preferences();
  if (Result<void> cleared = prefs.clearPreferences(); !cleared) throw std::runtime_error(cleared.error().toString());
  std::vector<std::string> secretNames{std::string(models::kDavPasswordSecretKey)};
  if (reset.secrets && reset.listSecrets) {
    try {
      auto listing = reset.listSecrets();
      std::vector<std::string> listed = co_await std::move(listing);
      secretNames.insert(secretNames.end(), listed.begin(), listed.end());
    } catch (...) {
      commonPrint().log("list secrets failed: " + describeError(std::current_exception()), LogLevel::warning);
    }
  }
  if (reset.closeDatabase) {
    try {
      auto closing = reset.closeDatabase();
      co_await std::move(closing);
    } catch (...) {
      commonPrint().log("close database failed: " + describeError(std::current_exception()), LogLevel::warning);
    }
  }
  auto listingFiles = async::runInBackground(&dataDirEntries, reset.dataDir.toStdString());
  const std::vector<std::string> entries = co_await std::move(listingFiles);
  for (const std::string& entry : entries) {
    auto removal = safeDeletePath(QString::fromStdString(entry));
    co_await std::move(removal);
  }
  if (!reset.cacheDir.isEmpty()) {
    auto caches = safeDeletePath(reset.cacheDir);
    co_await std::move(caches);
  }
  if (reset.secrets) {
    for (const std::string& name : secretNames) {
      auto removing = reset.secrets->remove(name);
      if (Result<void> removed = co_await std::move(removing); !removed) {
        throw std::runtime_error(removed.error().toString());
      }
    }
  }
}

QCoro::Task<void> clearAppData() {
  const Result<QString>& dataDir = appPath().dataDirPath();
  if (!dataDir) throw std::runtime_error(dataDir.error().toString());
  AppDataReset reset;
  {
    Closer& holder = databaseCloser();
    std::lock_guard lock(holder.mutex);
    reset.closeDatabase = holder.close;
    reset.secrets = holder.secrets;
    reset.listSecrets = [list = holder.listSecrets, names = holder.names]() -> QCoro::Task<std::vector<std::string>> {
      std::vector<std::string> all = names;
      if (!list) co_return all;
      // The named entries go even when the others cannot be listed.
      try {
        auto listing = list();
        std::vector<std::string> listed = co_await std::move(listing);
        all.insert(all.end(), listed.begin(), listed.end());
      } catch (...) {
        commonPrint().log("list secrets failed: " + describeError(std::current_exception()), LogLevel::warning);
      }
      co_return all;
    };
  }
  reset.dataDir = *dataDir;
  if (const Result<QString>& cacheDir = appPath().cacheDirPath()) reset.cacheDir = *cacheDir;
  auto clearing = clearAppData(std::move(reset));
  co_await std::move(clearing);
}

std::string BootDecision::toString() const {
  return "BootDecision(" + std::string(records::enumName(recovery)) + ", failures: " + std::to_string(failures) +
         ", profile: " + (profile ? std::to_string(*profile) : std::string("null")) +
         ", confirmed: " + (confirmed ? "true" : "false") + ", exit: -)";
}

QCoro::Task<BootDecision> BootGuard::evaluate(std::optional<std::int64_t> currentProfileId) const {
  (void)currentProfileId;
  co_return BootDecision{};
}

QCoro::Task<void> BootGuard::markExit() const { co_return; }

const BootGuard& bootGuard() {
  static const BootGuard guard;
  return guard;
}

}  // namespace korvel::common
