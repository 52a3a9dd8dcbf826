#pragma once

// The database side of backups: the snapshot that goes into an archive, the list of resource
// files that travel beside it, and the reader that turns an unpacked archive back into
// records. The records reach the live database through Database::restore; the zip archive is
// backup_archive.h's, the placing of files the backup action's.

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <QString>
#include <qcoro/qcorotask.h>

#include "platform/records/any_value.h"
#include "platform/records/collections.h"

namespace korvel::models {
struct ClashProvider;
struct MitmModule;
struct MigrationData;
}  // namespace korvel::models

namespace korvel::database {

class Database;
class QueryExecutor;

// Writes a compacted, consistent copy of the whole database (tables, indexes, schema version)
// to `targetPath`, which must not exist yet; the copy is readable by the user only.
QCoro::Task<void> snapshotDatabase(Database& db, QString targetPath);

// The resource files that travel beside "config.json" and "database.sqlite": paths relative
// to the data directory, "/"-separated, in this order: profile files, scripts, local rule
// providers, local traffic-inspection modules, then their local resources (each name once;
// names that could leave the resource folder are left out).
using BackupEntries = std::vector<std::string>;
BackupEntries backupEntries(const std::vector<std::int64_t>& profileIds, const std::vector<std::int64_t>& scriptIds,
                            const List<models::ClashProvider>& ruleProviders,
                            const List<models::MitmModule>& mitmModules);

enum class BackupFailure { newerVersion, invalid };

// Why an archive cannot be restored: it comes from a newer application, or it is not a
// readable backup. `detail` (what() carries it, for the log) says what in the archive failed;
// the user is told only the failure.
class BackupException : public std::runtime_error {
 public:
  explicit BackupException(BackupFailure failure, const std::string& detail = {});
  BackupFailure failure() const { return _failure; }

 private:
  BackupFailure _failure;
};

// The text of "config.json" as a JSON object; anything else is BackupException invalid.
Json decodeBackupConfig(const std::string& text);

// The schema version stored in a database file's header (bytes 60 to 63, big-endian). A
// file shorter than the 64-byte header is BackupException invalid.
std::int32_t readUserVersion(const QString& path);

// The connection a restore reads an archive's database copy through: its own worker, SQLite's
// defensive mode with untrusted schema, temporary data in memory, and a stored version above
// the current one refused (newerVersion) before anything else runs. An older copy is
// upgraded in place.
std::shared_ptr<QueryExecutor> stagingDatabaseExecutor(const QString& databasePath);

struct RestoreTaskArgs {
  QString archivePath;
  QString stagingDirPath;  // an empty directory to unpack into
};

// Unpacks the archive into the staging directory; runs in a background worker.
using UnpackBackup = std::function<void(const QString& archivePath, const QString& stagingDirPath)>;
// Converts a configuration of the old data layout (version 0), with the staging directory;
// runs in a background worker.
using MigrateOldConfig = std::function<models::MigrationData(const Json& configMap, const QString& stagingDirPath)>;

// Reads an unpacked archive: its configuration and, when it carries "database.sqlite", the
// copy's rows. Nothing in the live database changes. Without `migrateOld`, an archive of
// the old layout fails.
QCoro::Task<models::MigrationData> readBackup(QString stagingDirPath, MigrateOldConfig migrateOld = {});

// Unpacks the archive with `unpack`, then reads it as readBackup does. The staging directory
// and the archive are the caller's to delete.
QCoro::Task<models::MigrationData> restoreTask(RestoreTaskArgs args, UnpackBackup unpack,
                                               MigrateOldConfig migrateOld = {});

}  // namespace korvel::database
