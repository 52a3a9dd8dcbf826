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

}  // namespace

QString LaunchAtStartup::execArgument(const QString& path) {
  QString quoted;
  for (const QChar c : path) {
    if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') quoted += u'\\';
    quoted += c;
  }
  // The value is a string of the file too: its backslashes are escaped once more, and a
  // percent sign would start a field code.
  quoted.replace(QStringLiteral("\\"), QStringLiteral("\\\\")).replace(u'%', QStringLiteral("%%"));
  return u'"' + quoted + u'"';
}

bool LaunchAtStartup::isEnabled() { return QFile::exists(entryPath()); }

bool LaunchAtStartup::setEnabled(bool enabled) {
  const QString path = entryPath();
  if (!enabled) return !QFile::exists(path) || QFile::remove(path);
  QDir().mkpath(QFileInfo(path).absolutePath());
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  file.write(QStringLiteral("[Desktop Entry]\nType=Application\nName=Vornix\nExec=%1\nX-GNOME-Autostart-enabled=true\n")
                 .arg(execArgument(QCoreApplication::applicationFilePath()))
                 .toUtf8());
  return file.commit();
}

}  // namespace vornix
