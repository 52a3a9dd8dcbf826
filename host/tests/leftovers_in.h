#pragma once

// What killed runs left in an installation (installation.h): the temporaries of atomic writes
// and of saves (a file's name and six letters or digits, beside it), the panel profile's
// recovery directories, and backup work folders.

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QStringList>

#include "host/tests/installation.h"
#include "korvel_app/common/atomic_file.h"
#include "korvel_app/common/leftovers.h"
#include "korvel_app/xboard/services/profile_file_write.h"

namespace vornix::testing {

inline QStringList leftoversIn(const Installation& installation) {
  QStringList found;
  for (const QString& root : {installation.dataDir(), installation.cacheDir()}) {
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString path = it.next();
      const QString name = it.fileName();
      const QString saved = name.left(name.size() - 7);
      if ((korvel::common::isSaveFileTemporaryOf(name, saved) &&
           QFileInfo::exists(it.fileInfo().dir().filePath(saved))) ||
          korvel::common::isTemporaryFileName(name.toStdString()) || korvel::common::isBackupWorkDirName(name) ||
          korvel::common::isSaveFileTemporaryOf(name, QStringLiteral("preferences.json")) ||
          name.startsWith(QLatin1String(korvel::xboard::kRecoveryPrefix))) {
        found << path;
      }
    }
  }
  return found;
}

}  // namespace vornix::testing
