#pragma once

// What a run killed in the middle of its work leaves behind: temporaries of atomic writes and
// downloads, backup work folders (each holding a copy of the database) and the socket of a
// core that is gone. The next start removes them, before anything of its own is written.

#include <QString>
#include <vector>

namespace korvel::common {

// A new backup work folder's name: "backup", the time in microseconds, eight letters.
QString backupWorkDirName();
bool isBackupWorkDirName(const QString& name);
// A temporary that QSaveFile keeps beside `savedName` while it writes it.
bool isSaveFileTemporaryOf(const QString& name, const QString& savedName);

struct LeftoverFolders {
  // Folders where writes and downloads keep temporaries beside their targets.
  std::vector<QString> writeFolders;
  // Files saved through QSaveFile, whose temporaries are "<file>.<six letters or digits>".
  std::vector<QString> savedFiles;
  // The temporary folder: backup work folders and temporary files.
  QString tempFolder;
  // Where the core's sockets lie; one that no process listens on is removed.
  QString socketFolder;
};

struct SweptLeftovers {
  int files = 0;
  int folders = 0;
  int sockets = 0;
  friend bool operator==(const SweptLeftovers&, const SweptLeftovers&) = default;
};

// The application's folders under `dataDir`, its temporary folder and its socket folder
// (each may be empty: it is then skipped).
LeftoverFolders appLeftoverFolders(const QString& dataDir, const QString& tempDir, const QString& socketDir);

// Removes only the application's own names, only in those folders (not below them), never
// through a link: a link is not followed and is left, also when its name matches. Only to be
// called while the data folder's lock is held, so that no other run's work is in progress.
SweptLeftovers sweepLeftovers(const LeftoverFolders& folders);

// The sweep of this application's own folders, logged in one line when it removed anything.
void sweepAppLeftovers();

}  // namespace korvel::common
