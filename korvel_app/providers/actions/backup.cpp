#include "korvel_app/providers/actions/backup.h"

#include <sys/stat.h>
#include <zip.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <exception>
#include <memory>
#include <set>
#include <stdexcept>
#include <utility>

#include <nlohmann/json.hpp>

#include "korvel_app/common/app_exceptions.h"
#include "korvel_app/models/lenient.h"
#include "korvel_app/common/leftovers.h"
#include "korvel_app/common/localized_text.h"
#include "korvel_app/common/old_config.h"
#include "korvel_app/common/preferences.h"
#include "korvel_app/common/print.h"
#include "korvel_app/database/backup.h"
#include "korvel_app/database/database.h"
#include "korvel_app/models/config.h"
#include "korvel_app/models/dav_password.h"
#include "korvel_app/models/profile.h"
#include "korvel_app/models/state.h"
#include "korvel_app/providers/actions/environment.h"
#include "korvel_app/providers/actions/mitm_modules.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/database.h"
#include "korvel_app/providers/global_state.h"
#include "platform/async/background.h"
#include "platform/base/describe_error.h"
#include "platform/base/loaded_library.h"
#include "platform/records/json.h"
#include "platform/securestore/secure_store.h"

namespace korvel::providers {

const container::NotifierProvider<BackupAction> backupActionProvider("backupActionProvider");

namespace {

using database::BackupException;
using database::BackupFailure;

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

bool existsAt(const QString& path) { return QFileInfo(path).exists() || QFileInfo(path).isSymLink(); }

Json configJson(const Map<std::string, AnyValue>& map) {
  Json out = Json::object();
  for (const auto& [key, value] : map) out[key] = value.json();
  return out;
}

std::string backupFailureText(BackupFailure failure, const common::TextLookup& texts) {
  if (failure == BackupFailure::newerVersion)
    return common::localizedText(
        texts, "backupFromNewerVersion", {},
        "This backup comes from a newer version of the app. Update the app before restoring it");
  return common::localizedText(texts, "invalidBackupFile", {}, "Invalid backup file");
}

void removeIfPresent(const QString& path) {
  if (existsAt(path) && !QFile::remove(path)) throw std::runtime_error("Cannot delete " + path.toStdString());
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

QCoro::Task<bool> withBackupWorkDir(QString tempDir, QString dataDir, std::function<QCoro::Task<bool>(QString)> task) {
  const QString workDir = QDir(tempDir).filePath(common::backupWorkDirName());
  if (!QDir().mkpath(workDir)) throw std::runtime_error("Cannot create " + workDir.toStdString());
  // The copy of the database holds what the database holds.
  QFile::setPermissions(workDir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  std::exception_ptr failure;
  bool result = false;
  try {
    auto running = task(workDir);
    result = co_await std::move(running);
  } catch (...) {
    failure = std::current_exception();
  }
  QDir(workDir).removeRecursively();
  const QDir data(dataDir);
  QFile::remove(data.filePath(QStringLiteral("backup.zip")));
  if (QFileInfo(data.filePath(QStringLiteral("restore"))).isDir())
    QDir(data.filePath(QStringLiteral("restore"))).removeRecursively();
  if (failure) std::rethrow_exception(failure);
  co_return result;
}

QCoro::Task<bool> BackupAction::backup(Deliver deliver) {
  const auto environment = ref().read(actionEnvironmentProvider);
  auto making = withBackupWorkDir(environment->tempDir(), environment->dataDir(),
                                  [this, deliver = std::move(deliver)](QString workDir) -> QCoro::Task<bool> {
                                    auto creating = createArchive(std::move(workDir));
                                    const QString archive = co_await std::move(creating);
                                    auto delivering = deliver(archive);
                                    co_return co_await std::move(delivering);
                                  });
  co_return co_await std::move(making);
}

QCoro::Task<QString> BackupAction::createArchive(QString workDir) {
  const auto environment = ref().read(actionEnvironmentProvider);
  database::Database& db = *ref().read(databaseBindingProvider).db;
  const QDir work(workDir);
  BackupTaskArgs args{.archivePath = work.filePath(QStringLiteral("backup.zip")),
                      .databaseSnapshotPath = work.filePath(QStringLiteral("database.sqlite")),
                      .homeDirPath = environment->dataDir()};

  Json config = ref().read(configProvider).toJson();
  // The configuration is always written in the current layout; a store that has not recorded
  // a version yet must not make it read back as the old one.
  std::int64_t version = 0;
  if (environment->preferences) {
    Result<std::int64_t> stored = environment->preferences->getVersion();
    if (stored) version = *stored;
  }
  config["version"] = std::max(version, common::kCurrentDataVersion);
  // Secrets stay on this device: the controller's (an open controller gets a new one on
  // restore) and the proxy login's password (see restoreLoginPassword).
  if (auto patch = config.find("patchClashConfig");
      patch != config.end() && patch->is_object() && patch->contains("secret"))
    (*patch)["secret"] = "";
  if (auto network = config.find("networkProps"); network != config.end() && network->is_object()) {
    if (auto login = network->find("authentication");
        login != network->end() && login->is_object() && login->contains("password"))
      (*login)["password"] = "";
  }
  args.configText = config.dump();

  auto copying = database::snapshotDatabase(db, args.databaseSnapshotPath);
  co_await std::move(copying);
  auto profileIds = db.profilesDao().allIds().get();
  auto scriptIds = db.scriptsDao().allIds().get();
  auto ruleProviders = db.clashProvidersDao().ruleProviders().get();
  auto modules = db.mitmModulesDao().selectAll().get();
  const List<std::int64_t> profiles = co_await std::move(profileIds);
  const List<std::int64_t> scripts = co_await std::move(scriptIds);
  const List<models::ClashProvider> providers = co_await std::move(ruleProviders);
  const List<models::MitmModule> mitmModules = co_await std::move(modules);
  args.entries = database::backupEntries(profiles.toVector(), scripts.toVector(), providers, mitmModules);

  const QString archivePath = args.archivePath;
  auto packing = async::runInBackground([](BackupTaskArgs task) { backupTask(task); }, std::move(args));
  co_await std::move(packing);
  co_return archivePath;
}

QCoro::Task<bool> BackupAction::restore(models::RestoreOption option, Obtain obtain) {
  const auto environment = ref().read(actionEnvironmentProvider);
  const container::MountedFlag alive = mountedFlag();
  const common::TextLookup texts = environment->state ? environment->state->texts() : common::TextLookup();
  auto running = withBackupWorkDir(
      environment->tempDir(), environment->dataDir(),
      [this, option, alive, texts, obtain = std::move(obtain)](QString workDir) -> QCoro::Task<bool> {
        const QDir work(workDir);
        auto obtaining = obtain(work.filePath(QStringLiteral("download.zip")));
        const std::optional<QString> archive = co_await std::move(obtaining);
        if (!archive) co_return false;
        const QString staging = work.filePath(QStringLiteral("staging"));
        database::UnpackBackup unpack = [](const QString& from, const QString& to) { extractBackupArchive(from, to); };
        database::MigrateOldConfig migrate = [](const Json& config, const QString& stagingDir) {
          Json old = config;
          return common::migrateOldConfig(old, stagingDir, stagingDir);
        };
        std::optional<BackupFailure> refused;
        models::MigrationData data;
        try {
          auto reading = database::restoreTask({.archivePath = *archive, .stagingDirPath = staging}, std::move(unpack),
                                               std::move(migrate));
          data = co_await std::move(reading);
        } catch (const BackupException& e) {
          refused = e.failure();
          common::commonPrint().log(std::string("restore refused: ") + e.what(), common::LogLevel::warning);
        }
        if (refused) throw common::MessageException(backupFailureText(*refused, texts));
        if (!alive) throw std::runtime_error("The restore ended with the application");
        auto applying = applyMigrationData(std::move(data), option, staging);
        co_await std::move(applying);
        co_return true;
      });
  co_return co_await std::move(running);
}

// An archive carries no proxy-login password: this device's one serves the same user, and a
// login left without its password is turned off rather than opened to an empty one.
void restoreLoginPassword(models::AuthenticationProps& restored, const models::AuthenticationProps& here) {
  if (!restored.password.reveal().empty()) return;
  if (!here.password.reveal().empty() && here.username == restored.username) {
    restored.password = here.password;
  } else if (restored.enable) {
    restored.enable = false;
    common::commonPrint().log("restore turned the proxy login off: the backup holds no password for it",
                              common::LogLevel::warning);
  }
}

bool hasAccessControlEntries(const models::AccessControlProps& props) {
  return !props.acceptList.empty() || !props.rejectList.empty();
}

void BackupAction::applyRestoredConfig(const models::Config& config) {
  ref().read(appSettingProvider.notifier())->setValue(config.appSettingProps);
  ref().read(windowSettingProvider.notifier())->setValue(config.windowProps);
  ref().read(vpnSettingProvider.notifier())->setValue(config.vpnProps);
  ref().read(networkSettingProvider.notifier())->setValue(config.networkProps);
  ref().read(themeSettingProvider.notifier())->setValue(config.themeProps);
  ref().read(currentProfileIdProvider.notifier())->setValue(config.currentProfileId);
  ref().read(davSettingProvider.notifier())->setValue(config.davProps);
  ref().read(hotKeyActionsProvider.notifier())->setValue(config.hotKeyActions);
  ref().read(proxiesStyleSettingProvider.notifier())->setValue(config.proxiesStyleProps);
  ref()
      .read(patchClashConfigProvider.notifier())
      ->setValue(normalizePatchClashConfig(config.patchClashConfig).normalizeControllerSecret());
  ref().read(excludeSSIDsProvider.notifier())->setValue(config.excludeSSIDs);
}

BackupAction::PutBack BackupAction::stageFiles(const models::MigrationData& data, const QString& stagingDir) {
  const QString dataDir = ref().read(actionEnvironmentProvider)->dataDir();
  std::vector<std::int64_t> profileIds;
  for (const auto& profile : data.profiles) profileIds.push_back(profile.id);
  std::vector<std::int64_t> scriptIds;
  for (const auto& script : data.scripts) scriptIds.push_back(script.id);
  const database::BackupEntries entries =
      database::backupEntries(profileIds, scriptIds, data.clashProviders, data.mitmModules);

  struct Moved {
    QString entry;
    bool existed = false;
  };
  auto moved = std::make_shared<std::vector<Moved>>();
  const QDir staging(stagingDir);
  const QDir replaced(staging.filePath(QStringLiteral("replaced")));
  const QDir home(dataDir);
  PutBack putBack = [moved, staging, replaced, home] {
    for (const Moved& item : *moved) {
      const QString target = home.filePath(item.entry);
      // One file that cannot be put back does not keep the others from going back.
      try {
        if (item.existed) {
          common::moveFile(replaced.filePath(item.entry), target);
        } else {
          removeIfPresent(target);
        }
      } catch (...) {
        common::commonPrint().log(
            "restore put back " + item.entry.toStdString() + ": " + describeError(std::current_exception()),
            common::LogLevel::warning);
      }
    }
  };
  try {
    for (const std::string& name : entries) {
      const QString entry = QString::fromStdString(name);
      const QString source = staging.filePath(entry);
      if (!existsAt(source)) continue;
      const QString target = home.filePath(entry);
      const bool existed = existsAt(target);
      if (existed) common::moveFile(target, replaced.filePath(entry));
      moved->push_back({entry, existed});
      common::moveFile(source, target);
    }
  } catch (...) {
    putBack();
    throw;
  }
  return putBack;
}

QCoro::Task<> BackupAction::applyMigrationData(models::MigrationData data, models::RestoreOption option, QString stagingDir) {
  const container::MountedFlag alive = mountedFlag();
  const auto environment = ref().read(actionEnvironmentProvider);
  database::Database& db = *ref().read(databaseBindingProvider).db;
  const QDir rules(QDir(environment->dataDir()).filePath(QStringLiteral("providers/rules")));

  std::optional<models::Config> config;
  if (option != models::RestoreOption::onlyProfiles && data.configMap) {
    const Json document = configJson(*data.configMap);
    config = models::decodeDiscardingDamaged([](const Json& json) { return models::Config::strictFromJson(json); },
                                             document, "config");
  }
  const bool isOverride = ref().read(appSettingProvider).restoreStrategy == models::RestoreStrategy::override;
  auto readingProviders = db.clashProvidersDao().ruleProviders().get();
  const List<models::ClashProvider> before = co_await std::move(readingProviders);
  if (!alive) throw std::runtime_error("The restore ended with the application");

  const PutBack putBack = stageFiles(data, stagingDir);
  std::exception_ptr failure;
  try {
    // An archive without records leaves the tables alone, whatever the strategy.
    if (data.holdsRecords) {
      auto restoring = db.restore(data.profiles, data.scripts, data.rules, data.disabledRules, data.proxyGroups,
                                  data.clashProviders,
                                  database::RestoreOptions{.customProxies = data.customProxies,
                                                           .proxyDialers = data.proxyDialers,
                                                           .mitmModules = data.mitmModules,
                                                           .isOverride = isOverride});
      co_await std::move(restoring);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    putBack();
    std::rethrow_exception(failure);
  }

  // The files of rule providers the restore removed, and the compiled form of every restored
  // local one, which the core compiles again from the restored source.
  auto readingNames = db.clashProvidersDao().ruleProviderFileNames().get();
  const List<std::string> names = co_await std::move(readingNames);
  const std::set<std::string> kept(names.begin(), names.end());
  for (const auto& provider : before) {
    const std::string name = provider.fileName();
    if (kept.contains(name)) continue;
    const QString file = rules.filePath(QString::fromStdString(name));
    removeIfPresent(file);
    removeIfPresent(QString::fromStdString(models::compiledRuleSetPath(file.toStdString())));
  }
  for (const auto& provider : data.clashProviders) {
    if (!provider.url.empty()) continue;
    const QString file = rules.filePath(QString::fromStdString(provider.fileName()));
    removeIfPresent(QString::fromStdString(models::compiledRuleSetPath(file.toStdString())));
  }
  if (!alive) co_return;

  if (config) {
    const models::Config current = ref().read(configProvider);
    restoreLoginPassword(config->networkProps.authentication, current.networkProps.authentication);
    if (!hasAccessControlEntries(config->vpnProps.accessControlProps))
      config->vpnProps.accessControlProps = current.vpnProps.accessControlProps;
    if (!config->davProps) {
      config->davProps = current.davProps;
    } else if (!current.davProps || current.davProps->uri != config->davProps->uri ||
               current.davProps->user != config->davProps->user) {
      // The stored password was given for the current account: it must not sign in to the
      // archive's one. Unless it can be removed, the current account stays.
      Result<void> removed;
      if (environment->secrets) {
        auto removing = environment->secrets->remove(std::string(models::kDavPasswordSecretKey));
        removed = co_await std::move(removing);
        if (!alive) co_return;
      }
      if (!removed) {
        common::commonPrint().log("restore kept the WebDAV account: " + removed.error().toString(),
                                  common::LogLevel::warning);
        config->davProps = current.davProps;
      }
    }
    // The password lives in secure storage alone; an old archive's one is not taken up.
    if (config->davProps) config->davProps->password = Secret<std::string>();
    applyRestoredConfig(*config);
  }

  const auto modules = ref().read(mitmModulesActionProvider.notifier());
  auto cleaning = modules->clean();
  co_await std::move(cleaning);
  if (alive) modules->init();
}

}  // namespace korvel::providers
