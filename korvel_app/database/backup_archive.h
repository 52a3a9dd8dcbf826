#pragma once

// The zip archive of a backup: writing "config.json", the database copy and the data files into
// one, and unpacking one, with every entry checked before anything is written. libzip is opened
// on first use.

#include <cstdint>
#include <string>
#include <vector>

#include <QString>

namespace korvel::database {

// The limits of what an archive may unpack to.
struct ExtractLimits {
  std::int64_t maxEntryBytes = 256LL << 20;
  std::int64_t maxTotalBytes = 512LL << 20;
  std::int64_t maxEntries = 100'000;
};

// Unpacks the zip archive into `stagingDirPath` (created with its parents). Every entry is
// checked before anything is written: an entry that is a link or any other non-regular file,
// whose name is empty, absolute or holds a ".." part (after "\" is read as "/"), or whose
// declared size breaks a limit makes the whole archive BackupException invalid, as does an
// unreadable archive. Sizes are counted again while unpacking, so an entry that unpacks to
// more than it declared is refused there. Blocking: run it in a worker.
void extractBackupArchive(const QString& archivePath, const QString& stagingDirPath, const ExtractLimits& limits = {});

// What goes into an archive; made on the event loop, written by backupTask in a worker.
struct BackupTaskArgs {
  QString archivePath;
  std::string configText;  // the JSON text of "config.json"
  QString databaseSnapshotPath;
  std::vector<std::string> entries;  // relative to homeDirPath, "/"-separated
  QString homeDirPath;
};

// Writes the archive: "config.json", "database.sqlite", then each entry whose file exists as
// a regular file. On failure nothing is left at archivePath. Blocking: run it in a worker.
void backupTask(const BackupTaskArgs& args);

}  // namespace korvel::database
