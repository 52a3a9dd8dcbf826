#include "platform/base/user_only_dir.h"

#include <QDir>
#include <QFileInfo>

namespace korvel {

bool ensureUserOnlyDirectory(const QString& dir) {
  const QFileInfo info(dir);
  if (info.isDir()) return true;
  if (info.exists() || info.isSymLink()) return false;
  const QString absolute = info.absoluteFilePath();
  const QString parent = QFileInfo(absolute).absolutePath();
  if (parent == absolute || !ensureUserOnlyDirectory(parent)) return false;
  // Someone else may have created it meanwhile.
  return QDir().mkdir(absolute, kUserOnlyDir) || QFileInfo(absolute).isDir();
}

}  // namespace korvel
