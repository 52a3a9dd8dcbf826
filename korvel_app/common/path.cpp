#include "korvel_app/common/path.h"

#include <sys/stat.h>
#include <sys/types.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>

#include "platform/base/user_only_dir.h"

namespace korvel::common {
namespace {

Error directoryError(std::string message, const QString& path = {}) {
  return Error{.code = AppPathError::unavailable, .message = std::move(message), .context = path.toStdString()};
}

Error socketError(std::string message, const QString& path) {
  return Error{.code = AppPathError::unsafeSocket, .message = std::move(message), .context = path.toStdString()};
}

std::optional<QString> standardLocation(QStandardPaths::StandardLocation location) {
  QString path = QStandardPaths::writableLocation(location);
  if (path.isEmpty()) return std::nullopt;
  return path;
}

Result<QString> lookUp(const AppPath::Lookup& lookup, const char* what) {
  std::optional<QString> path = lookup ? lookup() : std::nullopt;
  if (!path || path->isEmpty()) return directoryError(std::string("the platform reports no ") + what + " directory");
  return QDir::cleanPath(*path);
}

// True when `path` is a real directory (not a link) owned by this user that nobody else may
// enter, read or write.
bool isPrivateDirectory(const QString& path, std::string& why) {
  struct stat info {};
  if (::lstat(QFile::encodeName(path).constData(), &info) != 0) {
    why = std::strerror(errno);
    return false;
  }
  if (!S_ISDIR(info.st_mode)) {
    why = "not a directory";
    return false;
  }
  if (info.st_uid != ::geteuid()) {
    why = "owned by another user";
    return false;
  }
  if ((info.st_mode & 077) != 0) {
    why = "open to other users";
    return false;
  }
  return true;
}

}  // namespace

AppPath::Lookups AppPath::standardLookups() {
  return Lookups{
      .applicationSupport = [] { return standardLocation(QStandardPaths::AppDataLocation); },
      .cache = [] { return standardLocation(QStandardPaths::CacheLocation); },
      .downloads = [] { return standardLocation(QStandardPaths::DownloadLocation); },
  };
}

AppPath::Lookups AppPath::lookupsUnder(const QString& base) {
  const auto inside = [base](const QString& name) {
    return [path = QDir(base).filePath(name)]() -> std::optional<QString> { return path; };
  };
  return Lookups{.applicationSupport = inside(QStringLiteral("data")),
                 .cache = inside(QStringLiteral("cache")),
                 .downloads = inside(QStringLiteral("downloads"))};
}

AppPath::AppPath() : AppPath(standardLookups()) {}

AppPath::AppPath(Lookups lookups)
    : _lookups(std::move(lookups)),
      _dataDir([this] { return lookUp(_lookups.applicationSupport, "application support"); }),
      _cacheDir([this] { return lookUp(_lookups.cache, "cache"); }),
      _downloadDir([this]() -> std::optional<QString> {
        std::optional<QString> path = _lookups.downloads ? _lookups.downloads() : std::nullopt;
        if (!path || path->isEmpty()) return std::nullopt;
        return QDir::cleanPath(*path);
      }),
      _tempDir([this]() -> Result<QString> {
        const Result<QString>& cache = cacheDirPath();
        if (!cache) return cache.error();
        const QString path = QDir(*cache).filePath(QStringLiteral("temporary"));
        if (!QDir().mkpath(path)) return directoryError("could not create the temporary directory", path);
        // Temporary files carry exports of the user's data.
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return path;
      }) {}

const Result<QString>& AppPath::dataDirPath() { return _dataDir.resolve(); }

const Result<QString>& AppPath::cacheDirPath() { return _cacheDir.resolve(); }

const std::optional<QString>& AppPath::downloadDirPath() { return _downloadDir.resolve(); }

const Result<QString>& AppPath::tempDirPath() { return _tempDir.resolve(); }

DataDirectoryError::DataDirectoryError(QString directory, const std::string& reason)
    : std::runtime_error("Cannot write to the data folder " + directory.toStdString() + ": " + reason),
      _directory(std::move(directory)) {}

void prepareDataDirectory(const QString& dir) {
  const QByteArray native = QFile::encodeName(dir);
  if (!ensureUserOnlyDirectory(dir)) {
    const QFileInfo info(dir);
    throw DataDirectoryError(dir, info.exists() || info.isSymLink() ? "it is not a folder" : "it cannot be created");
  }
  struct stat info {};
  // Made by an older version with the default mode; what is inside is this user's alone.
  if (::stat(native.constData(), &info) == 0 && info.st_uid == ::geteuid() && (info.st_mode & 077) != 0) {
    ::chmod(native.constData(), info.st_mode & 0700);
  }
  // access() answers for the one who runs: a read-only file system fails even for root.
  if (::access(native.constData(), W_OK | X_OK) != 0) throw DataDirectoryError(dir, std::strerror(errno));
}

AppPath& appPath() {
  static auto* instance = new AppPath();
  return *instance;
}

Result<QString> makeUnixSocketPath(const QString& runtimeDir, const QString& temporaryDir) {
  QString directory;
  std::string why;
  if (!runtimeDir.isEmpty() && QDir::isAbsolutePath(runtimeDir) && isPrivateDirectory(runtimeDir, why)) {
    directory = QDir::cleanPath(runtimeDir);
  } else {
    directory = QDir(temporaryDir).filePath(QStringLiteral("korvel-%1").arg(::geteuid()));
    // mkdir does not follow an existing name, so a planted link or folder is caught below.
    if (::mkdir(QFile::encodeName(directory).constData(), 0700) != 0 && errno != EEXIST) {
      return socketError(std::string("could not create the socket directory: ") + std::strerror(errno), directory);
    }
    if (!isPrivateDirectory(directory, why)) {
      return socketError("the socket directory is not private to this user: " + why, directory);
    }
  }

  const quint32 number = QRandomGenerator::system()->bounded(10000u);
  const QString path = QDir(directory).filePath(QStringLiteral("KorvelSocket_%1.sock").arg(number));
  if (QFile::encodeName(path).size() >= qsizetype(sizeof(sockaddr_un::sun_path))) {
    return socketError("the socket path is too long for a unix socket", path);
  }
  return path;
}

const Result<QString>& unixSocketPath() {
  static const Result<QString> path =
      makeUnixSocketPath(qEnvironmentVariable("XDG_RUNTIME_DIR"), QDir::tempPath());
  return path;
}

const ErrorDomain& errorDomain(AppPathError) {
  static constexpr std::string_view kNames[] = {"unavailable", "unsafe_socket"};
  static_assert(std::size(kNames) == static_cast<std::size_t>(AppPathError::unsafeSocket) + 1);
  static constexpr ErrorDomain kDomain{"app_path", kNames};
  return kDomain;
}

}  // namespace korvel::common
