#include "korvel_app/common/app_data.h"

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
};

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

void setResetSecretStore(securestore::SecureStore* store) {
  Closer& holder = databaseCloser();
  std::lock_guard lock(holder.mutex);
  holder.secrets = store;
}

QCoro::Task<void> clearAppData(AppDataReset reset) {
  if (reset.dataDir.isEmpty() || QDir::isRelativePath(reset.dataDir)) {
    throw std::invalid_argument("Refusing to reset app data: the data directory \"" + reset.dataDir.toStdString() +
                                "\" is not an absolute path");
  }
  Preferences& prefs = reset.preferences ? *reset.preferences : preferences();
  if (Result<void> cleared = prefs.clearPreferences(); !cleared) throw std::runtime_error(cleared.error().toString());
  if (reset.closeDatabase) {
    try {
      auto closing = reset.closeDatabase();
      co_await std::move(closing);
    } catch (...) {
      commonPrint().log("close database failed: " + describeError(std::current_exception()), LogLevel::warning);
    }
  }
  const QDir dataDir(reset.dataDir);
  // WAL side files go with the file: left behind, they would be read into a new database.
  for (const char* name : {"database.sqlite", "database.sqlite-wal", "database.sqlite-shm", "database.sqlite-journal"}) {
    auto removal = safeDeletePath(dataDir.filePath(QString::fromLatin1(name)));
    co_await std::move(removal);
  }
  auto profiles = safeDeletePath(dataDir.filePath(QStringLiteral("profiles")));
  co_await std::move(profiles);
  if (reset.secrets) {
    auto removing = reset.secrets->remove(std::string(models::kDavPasswordSecretKey));
    if (Result<void> removed = co_await std::move(removing); !removed) {
      throw std::runtime_error(removed.error().toString());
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
  }
  reset.dataDir = *dataDir;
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
