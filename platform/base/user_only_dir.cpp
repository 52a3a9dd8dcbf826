#include "platform/base/user_only_dir.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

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

bool writeUserOnlyFile(const QString& path, const QByteArray& bytes, QString* error) {
  const auto fail = [error](QString why) {
    if (error) *error = std::move(why);
    return false;
  };
  if (!ensureUserOnlyDirectory(QFileInfo(path).absolutePath())) {
    return fail(QStringLiteral("could not create the folder of ") + path);
  }
  QSaveFile file(path);
  // Unbuffered, so that a short write shows here rather than inside commit().
  if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return fail(file.errorString());
  // Set before the first byte: the temporary file becomes the target and keeps its mode.
  if (!file.setPermissions(kUserOnlyFile) || file.write(bytes) != bytes.size() || !file.commit()) {
    return fail(file.errorString());
  }
  return true;
}

}  // namespace korvel
