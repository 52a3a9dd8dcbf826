#pragma once

// Backups of everything the user built: one zip archive holding "config.json" (the
// configuration and the data version), "database.sqlite" (a copy of the database) and the
// files of the data directory that go with its records, each under its path relative to the
// data directory. Restoring unpacks into a work directory, refuses any archive it cannot
// trust before anything is written, moves files into place with a way back, and writes the
// database in one transaction.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QString>
#include <qcoro/qcorotask.h>

#include "korvel_app/database/backup_archive.h"
#include "korvel_app/models/enums.h"
#include "korvel_app/providers/action.h"
#include "platform/records/any_value.h"

namespace korvel::models {
struct AccessControlProps;
struct Config;
struct MigrationData;
}  // namespace korvel::models

namespace korvel::providers {

// Runs `task` with a fresh work directory (made under `tempDir`); afterwards, also on failure,
// deletes it, then "backup.zip" and the folder "restore" of the data directory when present.
QCoro::Task<bool> withBackupWorkDir(QString tempDir, QString dataDir, std::function<QCoro::Task<bool>(QString)> task);

// Whether the access control names any application (its accept or reject list).
bool hasAccessControlEntries(const models::AccessControlProps& props);

// Event-loop thread only.
class BackupAction : public container::Notifier<void> {
 public:
  // Hands on the finished archive (a file or a WebDAV upload); answers whether it did.
  using Deliver = std::function<QCoro::Task<bool>(QString archivePath)>;
  // Fetches an archive to the given path; answers the path of the archive, or none.
  using Obtain = std::function<QCoro::Task<std::optional<QString>>(QString targetPath)>;
  // Puts staged files back where they were.
  using PutBack = std::function<void()>;

  void build() override {}

  // Makes an archive in a work directory and answers what `deliver` answers for it.
  QCoro::Task<bool> backup(Deliver deliver);
  // False when `obtain` gave no archive. An archive from a newer version or an unreadable one
  // fails with common::MessageException and its sentence; nothing has changed then.
  QCoro::Task<bool> restore(models::RestoreOption option, Obtain obtain);

  // The archive "backup.zip" inside `workDir`.
  QCoro::Task<QString> createArchive(QString workDir);
  // Moves the staged files into the data directory, writes the database (putting the files
  // back when that fails), clears stale rule-provider files, applies the configuration (not
  // for onlyProfiles) and cleans the inspection module files.
  QCoro::Task<> applyMigrationData(models::MigrationData data, models::RestoreOption option, QString stagingDir);
  // Hands each part of a restored configuration to its settings notifier, in the order the
  // settings depend on one another; the notifiers persist it.
  void applyRestoredConfig(const models::Config& config);
  // Moves each staged file of the data's entries over its place in the data directory, the
  // replaced ones into "replaced" of the staging directory; answers the undo. A failure puts
  // back what was moved and is raised.
  PutBack stageFiles(const models::MigrationData& data, const QString& stagingDir);
};

}  // namespace korvel::providers
