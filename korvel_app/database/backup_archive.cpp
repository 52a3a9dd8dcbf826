#include "korvel_app/database/backup_archive.h"

#include <sys/stat.h>
#include <zip.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <optional>
#include <stdexcept>

#include "korvel_app/database/backup.h"
#include "platform/base/loaded_library.h"

namespace korvel::database {

namespace {

constexpr qint64 kUnpackBufferBytes = 1 << 20;
constexpr mode_t kConfigFileMode = 0644;
// zlib's fastest deflate level: database pages take several times longer at the default
// level and shrink little further.
constexpr zip_uint32_t kDeflateLevel = 1;

// libzip, opened on the first backup or restore: few sessions make one, and the library brings
// the crypto library with it.
struct ZipLibrary {
  decltype(&::zip_close) close;
  decltype(&::zip_discard) discard;
  decltype(&::zip_error_fini) errorFini;
  decltype(&::zip_error_init_with_code) errorInitWithCode;
  decltype(&::zip_error_strerror) errorStrerror;
  decltype(&::zip_fclose) fclose;
  decltype(&::zip_file_add) fileAdd;
  decltype(&::zip_file_get_external_attributes) fileGetExternalAttributes;
  decltype(&::zip_file_set_external_attributes) fileSetExternalAttributes;
  decltype(&::zip_file_set_mtime) fileSetMtime;
  decltype(&::zip_fopen_index) fopenIndex;
  decltype(&::zip_fread) fread;
  decltype(&::zip_get_num_entries) getNumEntries;
  decltype(&::zip_open) open;
  decltype(&::zip_set_file_compression) setFileCompression;
  decltype(&::zip_source_buffer) sourceBuffer;
  decltype(&::zip_source_file) sourceFile;
  decltype(&::zip_source_free) sourceFree;
  decltype(&::zip_stat_index) statIndex;
  decltype(&::zip_stat_init) statInit;
  decltype(&::zip_strerror) strerror;
};

const ZipLibrary& zipLibrary() {
  static const ZipLibrary api = [] {
    static const LoadedLibrary library(KORVEL_LIBZIP_SONAME);
    ZipLibrary z{};
    library.bind("zip_close", z.close);
    library.bind("zip_discard", z.discard);
    library.bind("zip_error_fini", z.errorFini);
    library.bind("zip_error_init_with_code", z.errorInitWithCode);
    library.bind("zip_error_strerror", z.errorStrerror);
    library.bind("zip_fclose", z.fclose);
    library.bind("zip_file_add", z.fileAdd);
    library.bind("zip_file_get_external_attributes", z.fileGetExternalAttributes);
    library.bind("zip_file_set_external_attributes", z.fileSetExternalAttributes);
    library.bind("zip_file_set_mtime", z.fileSetMtime);
    library.bind("zip_fopen_index", z.fopenIndex);
    library.bind("zip_fread", z.fread);
    library.bind("zip_get_num_entries", z.getNumEntries);
    library.bind("zip_open", z.open);
    library.bind("zip_set_file_compression", z.setFileCompression);
    library.bind("zip_source_buffer", z.sourceBuffer);
    library.bind("zip_source_file", z.sourceFile);
    library.bind("zip_source_free", z.sourceFree);
    library.bind("zip_stat_index", z.statIndex);
    library.bind("zip_stat_init", z.statInit);
    library.bind("zip_strerror", z.strerror);
    return z;
  }();
  return api;
}

[[noreturn]] void refuse() { throw BackupException(BackupFailure::invalid); }

std::string zipErrorText(zip_t* archive) {
  const char* text = archive ? zipLibrary().strerror(archive) : nullptr;
  return text ? text : "unknown zip error";
}

std::string zipOpenErrorText(int code) {
  zip_error_t error;
  zipLibrary().errorInitWithCode(&error, code);
  std::string text = zipLibrary().errorStrerror(&error);
  zipLibrary().errorFini(&error);
  return text;
}

// The archive is discarded (never written) unless it was closed.
struct ArchiveHandle {
  zip_t* archive = nullptr;
  ~ArchiveHandle() {
    if (archive) zipLibrary().discard(archive);
  }
};

struct FileHandle {
  zip_file_t* file = nullptr;
  ~FileHandle() {
    if (file) zipLibrary().fclose(file);
  }
};

// The entry's path below the staging directory: "/"-separated, "." parts dropped; none when
// it is empty, absolute or climbs with "..".
std::optional<QString> safeRelativePath(std::string name) {
  std::replace(name.begin(), name.end(), '\\', '/');
  if (name.starts_with('/')) return std::nullopt;
  QStringList parts;
  for (const QString& part : QString::fromStdString(name).split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
    if (part == QLatin1String("..")) return std::nullopt;
    if (part != QLatin1String(".")) parts.push_back(part);
  }
  if (parts.isEmpty()) return std::nullopt;
  return parts.join(QLatin1Char('/'));
}

struct PlannedEntry {
  zip_uint64_t index = 0;
  QString relative;
  zip_uint64_t size = 0;
};

// Every entry checked before anything is written; the regular files to unpack.
std::vector<PlannedEntry> planExtraction(zip_t* archive, const ExtractLimits& limits) {
  const zip_int64_t count = zipLibrary().getNumEntries(archive, 0);
  if (count < 0 || count > limits.maxEntries) refuse();
  std::vector<PlannedEntry> planned;
  std::int64_t total = 0;
  for (zip_uint64_t index = 0; index < static_cast<zip_uint64_t>(count); ++index) {
    zip_stat_t stat;
    zipLibrary().statInit(&stat);
    if (zipLibrary().statIndex(archive, index, 0, &stat) != 0) refuse();
    if (!(stat.valid & ZIP_STAT_NAME) || !(stat.valid & ZIP_STAT_SIZE)) refuse();
    if ((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method != ZIP_EM_NONE) refuse();
    const std::string name = stat.name;
    bool directory = name.ends_with('/') || name.ends_with('\\');
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zipLibrary().fileGetExternalAttributes(archive, index, 0, &system, &attributes) != 0) refuse();
    if (system == ZIP_OPSYS_UNIX) {
      // Links, devices and pipes never leave an archive.
      const mode_t type = (attributes >> 16) & S_IFMT;
      if (type == S_IFDIR) {
        directory = true;
      } else if (type != 0 && type != S_IFREG) {
        refuse();
      }
    }
    const std::optional<QString> relative = safeRelativePath(name);
    if (!relative) refuse();
    if (directory) continue;
    if (stat.size > static_cast<zip_uint64_t>(limits.maxEntryBytes)) refuse();
    total += static_cast<std::int64_t>(stat.size);
    if (total > limits.maxTotalBytes) refuse();
    planned.push_back({index, *relative, stat.size});
  }
  return planned;
}

void unpackEntry(zip_t* archive, const PlannedEntry& entry, const QDir& staging, std::vector<char>& buffer) {
  const QString target = staging.filePath(entry.relative);
  if (!QDir().mkpath(QFileInfo(target).absolutePath()))
    throw std::runtime_error("Cannot create the folder of " + target.toStdString());
  FileHandle in{zipLibrary().fopenIndex(archive, entry.index, 0)};
  if (!in.file) refuse();
  QFile out(target);
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
    throw std::runtime_error("Cannot write " + target.toStdString() + ": " + out.errorString().toStdString());
  zip_uint64_t unpacked = 0;
  for (;;) {
    const zip_int64_t read = zipLibrary().fread(in.file, buffer.data(), buffer.size());
    if (read < 0) refuse();
    if (read == 0) break;
    unpacked += static_cast<zip_uint64_t>(read);
    // An entry never unpacks to more than it declared.
    if (unpacked > entry.size) refuse();
    if (out.write(buffer.data(), read) != read)
      throw std::runtime_error("Cannot write " + target.toStdString() + ": " + out.errorString().toStdString());
  }
  if (unpacked != entry.size) refuse();
}

void addFile(zip_t* archive, const std::string& name, const QString& path, const struct stat& info) {
  zip_source_t* source = zipLibrary().sourceFile(archive, QFile::encodeName(path).constData(), 0, 0);
  if (!source) throw std::runtime_error("Cannot add " + name + ": " + zipErrorText(archive));
  const zip_int64_t index = zipLibrary().fileAdd(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
  if (index < 0) {
    zipLibrary().sourceFree(source);
    throw std::runtime_error("Cannot add " + name + ": " + zipErrorText(archive));
  }
  const auto at = static_cast<zip_uint64_t>(index);
  if (zipLibrary().setFileCompression(archive, at, ZIP_CM_DEFLATE, kDeflateLevel) != 0 ||
      zipLibrary().fileSetMtime(archive, at, info.st_mtime, 0) != 0 ||
      zipLibrary().fileSetExternalAttributes(archive, at, 0, ZIP_OPSYS_UNIX,
                                             static_cast<zip_uint32_t>(S_IFREG | (info.st_mode & 07777)) << 16) != 0)
    throw std::runtime_error("Cannot add " + name + ": " + zipErrorText(archive));
}

// A regular file (not a link) of that path.
std::optional<struct stat> regularFile(const QString& path) {
  struct stat info {};
  if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return info;
}

}  // namespace

void extractBackupArchive(const QString& archivePath, const QString& stagingDirPath, const ExtractLimits& limits) {
  if (!QDir().mkpath(stagingDirPath)) throw std::runtime_error("Cannot create " + stagingDirPath.toStdString());
  int error = 0;
  ArchiveHandle handle{zipLibrary().open(QFile::encodeName(archivePath).constData(), ZIP_RDONLY, &error)};
  if (!handle.archive) refuse();
  const std::vector<PlannedEntry> planned = planExtraction(handle.archive, limits);
  const QDir staging(stagingDirPath);
  std::vector<char> buffer(kUnpackBufferBytes);
  for (const PlannedEntry& entry : planned) unpackEntry(handle.archive, entry, staging, buffer);
}

void backupTask(const BackupTaskArgs& args) {
  const QByteArray archivePath = QFile::encodeName(args.archivePath);
  int error = 0;
  ArchiveHandle handle{zipLibrary().open(archivePath.constData(), ZIP_CREATE | ZIP_EXCL, &error)};
  if (!handle.archive) throw std::runtime_error("Cannot create the archive: " + zipOpenErrorText(error));
  zip_t* archive = handle.archive;

  zip_source_t* config = zipLibrary().sourceBuffer(archive, args.configText.data(), args.configText.size(), 0);
  if (!config) throw std::runtime_error("Cannot add config.json: " + zipErrorText(archive));
  const zip_int64_t configIndex = zipLibrary().fileAdd(archive, "config.json", config, ZIP_FL_ENC_UTF_8);
  if (configIndex < 0) {
    zipLibrary().sourceFree(config);
    throw std::runtime_error("Cannot add config.json: " + zipErrorText(archive));
  }
  const auto at = static_cast<zip_uint64_t>(configIndex);
  if (zipLibrary().fileSetMtime(archive, at, static_cast<time_t>(QDateTime::currentSecsSinceEpoch()), 0) != 0 ||
      zipLibrary().fileSetExternalAttributes(archive, at, 0, ZIP_OPSYS_UNIX,
                                             static_cast<zip_uint32_t>(S_IFREG | kConfigFileMode) << 16) != 0)
    throw std::runtime_error("Cannot add config.json: " + zipErrorText(archive));

  const std::optional<struct stat> snapshot = regularFile(args.databaseSnapshotPath);
  if (!snapshot) throw std::runtime_error("The database copy is missing");
  addFile(archive, "database.sqlite", args.databaseSnapshotPath, *snapshot);

  const QDir home(args.homeDirPath);
  for (const std::string& entry : args.entries) {
    const QString path = home.filePath(QString::fromStdString(entry));
    if (const std::optional<struct stat> info = regularFile(path)) addFile(archive, entry, path, *info);
  }
  if (zipLibrary().close(archive) != 0) {
    const std::string text = zipErrorText(archive);
    QFile::remove(args.archivePath);
    throw std::runtime_error("Cannot write the archive: " + text);
  }
  handle.archive = nullptr;
}

}  // namespace korvel::database
