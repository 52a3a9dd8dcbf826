#include "host/launch_at_startup.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace vornix {

namespace {

QString entryPath() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         QStringLiteral("/autostart/Vornix.desktop");
}

// Quotes a path for the Exec key of a desktop entry.
QString quoted(QString path) {
  path.replace(QStringLiteral("\\"), QStringLiteral("\\\\")).replace(QStringLiteral("\""), QStringLiteral("\\\""));
  return QStringLiteral("\"") + path + QStringLiteral("\"");
}

}  // namespace

bool LaunchAtStartup::isEnabled() { return QFile::exists(entryPath()); }

bool LaunchAtStartup::setEnabled(bool enabled) {
  const QString path = entryPath();
  if (!enabled) return !QFile::exists(path) || QFile::remove(path);
  QDir().mkpath(QFileInfo(path).absolutePath());
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  file.write(QStringLiteral("[Desktop Entry]\nType=Application\nName=Vornix\nExec=%1\nX-GNOME-Autostart-enabled=true\n")
                 .arg(quoted(QCoreApplication::applicationFilePath()))
                 .toUtf8());
  return file.commit();
}

}  // namespace vornix
