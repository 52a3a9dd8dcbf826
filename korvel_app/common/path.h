#pragma once

#include <QString>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "korvel_app/common/resolve_once.h"
#include "platform/base/result.h"

namespace korvel::common {

// Error codes of the application's paths, "app_path.<value>" as text: a root directory that
// the platform does not report or that cannot be made (unavailable); a socket directory that
// is not private to this user, or a path too long (unsafeSocket).
enum class AppPathError { unavailable, unsafeSocket };
const ErrorDomain& errorDomain(AppPathError);

// The roots of every file the application keeps. Each root is looked up at most once; a
// failed lookup stays failed for the life of the object.
class AppPath {
 public:
  using Lookup = std::function<std::optional<QString>()>;
  struct Lookups {
    Lookup applicationSupport;  // the data directory, the application's home
    Lookup cache;
    Lookup downloads;  // may give nothing
  };
  // The platform's directories of this user (QStandardPaths).
  static Lookups standardLookups();
  // "data", "cache" and "downloads" inside `base`.
  static Lookups lookupsUnder(const QString& base);

  AppPath();
  explicit AppPath(Lookups lookups);
  AppPath(const AppPath&) = delete;
  AppPath& operator=(const AppPath&) = delete;

  const Result<QString>& dataDirPath();
  const Result<QString>& cacheDirPath();
  const std::optional<QString>& downloadDirPath();
  // "temporary" inside the cache directory, created (user-only) when first resolved.
  const Result<QString>& tempDirPath();

 private:
  Lookups _lookups;
  ResolveOnce<Result<QString>> _dataDir;
  ResolveOnce<Result<QString>> _cacheDir;
  ResolveOnce<std::optional<QString>> _downloadDir;
  ResolveOnce<Result<QString>> _tempDir;
};

// The process-wide roots, created on first use.
AppPath& appPath();

// The data directory cannot be made or written: nothing of the application can be kept, and
// clearing the data cannot help. The message names the folder and why.
class DataDirectoryError : public std::runtime_error {
 public:
  DataDirectoryError(QString directory, const std::string& reason);
  const QString& directory() const { return _directory; }

 private:
  QString _directory;
};

// Makes the data directory `dir` user-only (0700) when it is missing, takes the other users'
// access away from one of this user's that is open to them, and checks that it can be written;
// DataDirectoryError when it is no folder, cannot be made or cannot be written.
void prepareDataDirectory(const QString& dir);

// Path of the unix socket on which the core reaches the application: "KorvelSocket_", a
// number below 10000 from the secure random source and ".sock", inside a directory that only
// this user can enter: $XDG_RUNTIME_DIR when it is one, else "korvel-<uid>" in the system's
// temporary directory (created 0700). Chosen on first use; the same for the whole process.
const Result<QString>& unixSocketPath();

// The same choice with the two candidate places given; `runtimeDir` may be empty.
Result<QString> makeUnixSocketPath(const QString& runtimeDir, const QString& temporaryDir);

}  // namespace korvel::common
