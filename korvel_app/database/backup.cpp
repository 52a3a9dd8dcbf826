#include "korvel_app/database/backup.h"

#include <fcntl.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <exception>
#include <optional>
#include <set>
#include <utility>

#include <nlohmann/json.hpp>

#include "korvel_app/common/text_helpers.h"
#include "korvel_app/database/database.h"
#include "korvel_app/models/state.h"
#include "platform/async/background.h"
#include "platform/base/describe_error.h"
#include "platform/records/json.h"

namespace korvel::database {

namespace {

constexpr int kHeaderSize = 64;
constexpr int kUserVersionOffset = 60;
// Files SQLite keeps beside a database. A copy from an archive is read without them, so the
// version checked in its header is the version SQLite opens.
constexpr const char* kSidecarSuffixes[] = {"-wal", "-shm", "-journal"};

const char* failureText(BackupFailure failure) {
  switch (failure) {
    case BackupFailure::newerVersion:
      return "The backup comes from a newer version of the application";
    case BackupFailure::invalid:
      break;
  }
  return "The file is not a readable backup";
}

// A resource name that stays inside the resource folder when joined to it.
bool isPlainFileName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\\') == std::string::npos;
}

std::string readText(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    throw std::runtime_error("Cannot read " + path.toStdString() + ": " + file.errorString().toStdString());
  const QByteArray bytes = file.readAll();
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// The application-data version of a backup's configuration: absent or null is 0.
std::int64_t dataVersionOf(const Json& config) {
  const auto it = config.find("version");
  if (it == config.end() || it->is_null()) return 0;
  // Beyond the signed range is newer all the same.
  if (it->is_number_unsigned()) return it->get<std::uint64_t>() > 1 ? 2 : it->get<std::int64_t>();
  if (!it->is_number_integer()) throw BackupException(BackupFailure::invalid);
  return it->get<std::int64_t>();
}

template <class T>
QCoro::Task<void> collect(QCoro::Task<List<T>> read, List<T>& out, std::exception_ptr& failure) {
  try {
    out = co_await std::move(read);
  } catch (...) {
    if (!failure) failure = std::current_exception();
  }
}

template <class R>
List<R> withLabelsCut(const List<R>& rows) {
  std::vector<R> cut = rows.toVector();
  for (R& row : cut) row.label = common::cutLabel(row.label);
  return List<R>(std::move(cut));
}

// Reads the nine lists of the copy, all queued at once; every read is awaited, also after
// one failed, so none is left running.
QCoro::Task<void> readCopy(Database& copy, models::MigrationData& data, std::exception_ptr& failure) {
  const OrderTerm byOrder{"order", false, true};
  auto profiles = copy.profilesDao().selectAll().get();
  auto scripts = copy.scriptsDao().selectAll().get();
  auto providers = copy.clashProvidersDao().ruleProviders().get();
  auto proxies = copy.customProxiesDao().selectAll().get();
  auto modules = copy.mitmModulesDao().selectAll().get();
  auto dialers = copy.selectReadable<ProxyDialersTable, models::ProxyDialer>(copy.proxyDialers(), &toProxyDialer,
                                                                             std::nullopt, {}, "restore.dialers")
                     .get();
  auto rules = copy.selectRows<models::Rule>(
                       selectStatement(rulesInfo(), std::nullopt, {byOrder}),
                       [](const SqlRow& row) { return toRule(readRow<RawRule>(row)); }, "restore.rules")
                   .get();
  auto disabled = copy.selectRows<models::DisabledRule>(
                          selectStatement(disabledRulesInfo(), std::nullopt, {}),
                          [](const SqlRow& row) { return toDisabledRule(readRow<RawDisabledRule>(row)); },
                          "restore.disabledRules")
                      .get();
  auto groups = copy.selectRows<models::ProxyGroup>(
                        selectStatement(proxyGroupsInfo(), std::nullopt, {byOrder}),
                        [](const SqlRow& row) { return toProxyGroup(readRow<RawProxyGroup>(row)); },
                        "restore.proxyGroups")
                    .get();

  std::vector<QCoro::Task<void>> reads;
  reads.push_back(collect(std::move(profiles), data.profiles, failure));
  reads.push_back(collect(std::move(scripts), data.scripts, failure));
  reads.push_back(collect(std::move(providers), data.clashProviders, failure));
  reads.push_back(collect(std::move(proxies), data.customProxies, failure));
  reads.push_back(collect(std::move(modules), data.mitmModules, failure));
  reads.push_back(collect(std::move(dialers), data.proxyDialers, failure));
  reads.push_back(collect(std::move(rules), data.rules, failure));
  reads.push_back(collect(std::move(disabled), data.disabledRules, failure));
  reads.push_back(collect(std::move(groups), data.proxyGroups, failure));
  for (auto& read : reads) co_await std::move(read);
}

// The greatest order key of a table, none when it has no keyed row.
QCoro::Task<std::optional<std::string>> greatestOrder(Database& db, Tx& tx, std::string table) {
  const auto query = db.customSelect("SELECT MAX(\"order\") AS \"greatest\" FROM \"" + table + "\"", {}, {table});
  auto read = query.get(tx);
  const auto rows = co_await std::move(read);
  std::optional<std::string> greatest;
  if (!rows.empty()) greatest = rows.front().readTextOrNull("greatest");
  co_return greatest;
}

struct RestoredLists {
  const List<models::Profile>& profiles;
  const List<models::Script>& scripts;
  const List<models::Rule>& rules;
  const List<models::DisabledRule>& disabledRules;
  const List<models::ProxyGroup>& proxyGroups;
  const List<models::ClashProvider>& clashProviders;
  const RestoreOptions& options;
};

QCoro::Task<void> writeRestored(Database& db, Tx& tx, const RestoredLists& lists) {
  // Merged rules and groups go after the existing ones: fresh keys from the start of the key
  // space would interleave with, or equal, the keys already stored.
  std::optional<std::string> rulesAfter;
  std::optional<std::string> groupsAfter;
  if (!lists.options.isOverride) {
    if (!lists.rules.empty()) {
      auto read = greatestOrder(db, tx, "rules");
      rulesAfter = co_await std::move(read);
    }
    if (!lists.proxyGroups.empty()) {
      auto read = greatestOrder(db, tx, "proxy_groups");
      groupsAfter = co_await std::move(read);
    }
  }

  // The statements are built on the worker: an archive of many rules would otherwise build
  // them all on the event loop.
  auto write = tx.buildBatch([&db, &lists, &rulesAfter, &groupsAfter] {
    Batch batch;
    // The rows arrive parents and children in one go; foreign keys are checked at the commit,
    // after the clean-up below.
    batch.add(WriteStatement{"PRAGMA defer_foreign_keys = ON", {}, {}});
    const RestoreOptions& options = lists.options;
    if (options.isOverride) {
      db.profilesDao().replaceAll(batch, lists.profiles, KeyColumn::legacy);
      db.scriptsDao().replaceAll(batch, lists.scripts);
      db.rulesDao().replaceAll(batch, lists.rules, lists.disabledRules);
      db.proxyGroupsDao().replaceAll(batch, lists.proxyGroups);
      db.customProxiesDao().replaceAll(batch, options.customProxies);
      db.clashProvidersDao().replaceAll(batch, lists.clashProviders);
      db.proxyDialersDao().replaceAll(batch, options.proxyDialers);
      db.mitmModulesDao().replaceAll(batch, options.mitmModules);
    } else {
      std::vector<ProfilesCompanion> profiles;
      profiles.reserve(lists.profiles.size());
      for (const auto& profile : lists.profiles)
        profiles.push_back(toCompanion(profile, std::nullopt, KeyColumn::legacy));
      db.profilesDao().putAll(batch, profiles);
      db.scriptsDao().putAll(batch, lists.scripts);
      db.rulesDao().putAll(batch, lists.rules, lists.disabledRules, rulesAfter);
      db.proxyGroupsDao().putAll(batch, lists.proxyGroups, groupsAfter);
      db.customProxiesDao().putAll(batch, options.customProxies);
      db.clashProvidersDao().putAll(batch, lists.clashProviders);
      db.proxyDialersDao().putAll(batch, options.proxyDialers);
      db.mitmModulesDao().putAll(batch, options.mitmModules);
    }
    // Rows whose owner is gone, from the archive or from the database.
    const std::string noProfile = "\"profile_id\" NOT IN (SELECT \"id\" FROM \"profiles\")";
    batch.deleteWhere(db.rules(), Condition("\"profile_id\" IS NOT NULL AND " + noProfile));
    batch.deleteWhere(db.disabledRules(),
                      Condition(noProfile + " OR \"rule_id\" NOT IN (SELECT \"id\" FROM \"rules\")"));
    batch.deleteWhere(db.proxyGroups(), Condition(noProfile));
    batch.deleteWhere(db.proxyDialers(),
                      Condition(noProfile + " OR \"proxy_id\" NOT IN (SELECT \"id\" FROM \"custom_proxies\")"));
    return batch.take();
  });
  co_await std::move(write);
}

}  // namespace

BackupException::BackupException(BackupFailure failure, const std::string& detail)
    : std::runtime_error(detail.empty() ? std::string(failureText(failure)) : failureText(failure) + (": " + detail)),
      _failure(failure) {}

QCoro::Task<void> snapshotDatabase(Database& db, QString targetPath) {
  const std::string target = targetPath.toStdString();
  // The copy holds everything the database holds, secrets included: it is made user-only
  // before SQLite fills it (SQLite writes into an empty file as into a new one).
  const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) throw std::runtime_error("Cannot create " + target + ": " + std::strerror(errno));
  ::close(fd);
  std::exception_ptr failure;
  try {
    auto vacuum = db.customStatement("VACUUM INTO ?", {target});
    co_await std::move(vacuum);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    QFile::remove(targetPath);
    std::rethrow_exception(failure);
  }
}

BackupEntries backupEntries(const std::vector<std::int64_t>& profileIds, const std::vector<std::int64_t>& scriptIds,
                            const List<models::ClashProvider>& ruleProviders,
                            const List<models::MitmModule>& mitmModules) {
  BackupEntries entries;
  for (std::int64_t id : profileIds) entries.push_back("profiles/" + std::to_string(id) + ".yaml");
  for (std::int64_t id : scriptIds) entries.push_back("scripts/" + std::to_string(id) + ".js");
  for (const auto& provider : ruleProviders)
    if (provider.url.empty()) entries.push_back("providers/rules/" + provider.fileName());
  for (const auto& module : mitmModules)
    if (!module.url) entries.push_back("mitm/modules/" + std::to_string(module.id) + ".txt");
  std::set<std::string> seen;
  for (const auto& module : mitmModules) {
    for (const auto& [source, name] : module.inlineResources()) {
      if (isPlainFileName(name) && seen.insert(name).second) entries.push_back("mitm/resources/" + name);
    }
  }
  return entries;
}

Json decodeBackupConfig(const std::string& text) {
  Json config = records::parseJson(text, false);
  if (config.is_discarded() || !config.is_object()) throw BackupException(BackupFailure::invalid);
  return config;
}

std::int32_t readUserVersion(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    throw std::runtime_error("Cannot read " + path.toStdString() + ": " + file.errorString().toStdString());
  const QByteArray header = file.read(kHeaderSize);
  file.close();
  if (header.size() < kHeaderSize) throw BackupException(BackupFailure::invalid);
  std::uint32_t value = 0;
  for (int i = kUserVersionOffset; i < kHeaderSize; ++i) value = (value << 8) | static_cast<unsigned char>(header[i]);
  return static_cast<std::int32_t>(value);
}

std::shared_ptr<QueryExecutor> stagingDatabaseExecutor(const QString& databasePath) {
  QueryExecutor::Options options;
  options.path = [path = databasePath.toStdString()] { return path; };
  options.defensive = true;
  options.deletePropagation = Database::deletePropagation();
  options.onOpen = [](Connection& connection) {
    // Temporary tables and sorts stay in memory: this connection writes nothing outside the
    // copy's own folder, and no process-wide SQLite setting changes for it.
    connection.executeScript("PRAGMA temp_store = MEMORY");
    const auto rows = connection.query("PRAGMA user_version");
    const std::int64_t stored = rows.empty() ? 0 : rows.front().readInt("user_version");
    if (stored > Database::kSchemaVersion) throw BackupException(BackupFailure::newerVersion);
    openSchema(connection, defaultMigrationStrategy(), Database::kSchemaVersion);
  };
  return QueryExecutor::create(std::move(options));
}

QCoro::Task<models::MigrationData> readBackup(QString stagingDirPath, MigrateOldConfig migrateOld) {
  const QDir staging(stagingDirPath);
  const QString configPath = staging.filePath(QStringLiteral("config.json"));
  if (!QFileInfo(configPath).isFile()) throw BackupException(BackupFailure::invalid);
  const Json config = decodeBackupConfig(readText(configPath));

  const std::int64_t version = dataVersionOf(config);
  if (version > 1) throw BackupException(BackupFailure::newerVersion);
  if (version < 0) throw BackupException(BackupFailure::invalid);
  if (version == 0) {
    if (!migrateOld) throw std::runtime_error("This backup has the old data layout, which cannot be converted here");
    struct OldLayout {
      Json config;
      QString stagingDirPath;
    };
    // The conversion writes and moves files: a worker's job.
    auto convert = [migrateOld = std::move(migrateOld)](OldLayout old) {
      return migrateOld(old.config, old.stagingDirPath);
    };
    auto converting = async::runInBackground(std::move(convert), OldLayout{config, stagingDirPath});
    models::MigrationData converted;
    try {
      converted = co_await std::move(converting);
    } catch (const records::DecodeError& e) {
      // A value of the wrong kind in the old document: the archive is broken, as for the current
      // layout; failures of the file work stay what they are.
      throw BackupException(BackupFailure::invalid, std::string("config.json: ") + describeError(e));
    }
    co_return converted;
  }

  models::MigrationData data;
  try {
    data.configMap = records::decodeValue<Map<std::string, AnyValue>>(config);
  } catch (const std::exception& e) {
    throw BackupException(BackupFailure::invalid, std::string("config.json: ") + describeError(e));
  }

  const QString databasePath = staging.filePath(QStringLiteral("database.sqlite"));
  const QFileInfo databaseFile(databasePath);
  // The copy is opened for writing (an older one is upgraded in place): only a plain file of
  // the staging directory qualifies, never a link to somewhere else.
  if (databaseFile.isSymLink()) throw BackupException(BackupFailure::invalid);
  if (!databaseFile.exists()) {
    data.holdsRecords = false;
    co_return data;
  }
  if (!databaseFile.isFile()) throw BackupException(BackupFailure::invalid);

  if (readUserVersion(databasePath) > Database::kSchemaVersion) throw BackupException(BackupFailure::newerVersion);
  for (const char* suffix : kSidecarSuffixes) {
    const QString sidecar = databasePath + QLatin1String(suffix);
    if (QFileInfo(sidecar).exists() || QFileInfo(sidecar).isSymLink()) {
      if (!QFile::remove(sidecar)) throw std::runtime_error("Cannot remove " + sidecar.toStdString());
    }
  }

  auto copy = std::make_unique<Database>(stagingDatabaseExecutor(databasePath));
  std::exception_ptr failure;
  auto read = readCopy(*copy, data, failure);
  co_await std::move(read);
  try {
    auto closing = copy->close();
    co_await std::move(closing);
  } catch (...) {
    if (!failure) failure = std::current_exception();
  }
  copy.reset();
  if (!failure) {
    // The copy's texts are the archive's: a label longer than any the application makes is cut.
    data.profiles = withLabelsCut(data.profiles);
    data.scripts = withLabelsCut(data.scripts);
    co_return data;
  }
  // What the copy holds is the archive's: a copy that cannot be read is a broken backup, and
  // the database's own text (with the staging path) is for the log alone.
  try {
    std::rethrow_exception(failure);
  } catch (const BackupException&) {
    throw;
  } catch (...) {
    throw BackupException(BackupFailure::invalid, "database.sqlite: " + describeError(std::current_exception()));
  }
}

QCoro::Task<models::MigrationData> restoreTask(RestoreTaskArgs args, UnpackBackup unpack,
                                               MigrateOldConfig migrateOld) {
  if (!unpack) throw std::invalid_argument("No way to unpack the backup archive was given");
  auto unpackInWorker = [unpack = std::move(unpack)](RestoreTaskArgs paths) {
    unpack(paths.archivePath, paths.stagingDirPath);
  };
  auto unpacking = async::runInBackground(std::move(unpackInWorker), args);
  co_await std::move(unpacking);
  auto read = readBackup(args.stagingDirPath, std::move(migrateOld));
  co_return co_await std::move(read);
}

QCoro::Task<void> Database::restore(List<models::Profile> profiles, List<models::Script> scripts,
                                    List<models::Rule> rules, List<models::DisabledRule> disabledRules,
                                    List<models::ProxyGroup> proxyGroups, List<models::ClashProvider> clashProviders,
                                    RestoreOptions options) {
  // Empty lists merge into nothing; in override mode they are what the tables must hold.
  if (!options.isOverride && profiles.empty() && scripts.empty() && rules.empty() && disabledRules.empty() &&
      proxyGroups.empty() && clashProviders.empty() && options.customProxies.empty() &&
      options.proxyDialers.empty() && options.mitmModules.empty())
    co_return;
  const RestoredLists lists{profiles, scripts, rules, disabledRules, proxyGroups, clashProviders, options};
  std::function<QCoro::Task<void>(Tx&)> body = [this, &lists](Tx& tx) { return writeRestored(*this, tx, lists); };
  auto call = transaction(std::move(body));
  co_await std::move(call);
}

}  // namespace korvel::database
