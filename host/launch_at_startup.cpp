#include "host/launch_at_startup.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include "platform/channels/method_channel.h"

namespace vornix {

namespace {

QString entryPath() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         QStringLiteral("/autostart/Vornix.desktop");
}

}  // namespace

QString LaunchAtStartup::execValue(const QString& executable) {
  // A line break in the path would end the key early: the file's escape keeps it in.
  QString argument = execArgument(executable);
  return argument.replace(u'\n', QStringLiteral("\\n")).replace(u'\r', QStringLiteral("\\r"));
}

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

QByteArray LaunchAtStartup::entry(const QString& executable) {
  return QStringLiteral("[Desktop Entry]\nType=Application\nName=Vornix\nExec=%1\nTerminal=false\n"
                        "X-GNOME-Autostart-enabled=true\n")
      .arg(execValue(executable))
      .toUtf8();
}

bool LaunchAtStartup::isEnabled() {
  QFile file(entryPath());
  if (!file.open(QIODevice::ReadOnly)) return false;
  // An entry the desktop's own settings switched off (Hidden, or GNOME's enabled key) starts
  // nothing, though it is there; one left by a copy of the program elsewhere starts that copy.
  bool inEntry = false;
  bool startsThis = false;
  for (const QByteArray& raw : file.readAll().split('\n')) {
    const QByteArray line = raw.trimmed();
    if (line.startsWith('[')) {
      inEntry = line == "[Desktop Entry]";
      continue;
    }
    if (!inEntry) continue;
    const qsizetype equals = line.indexOf('=');
    if (equals < 0) continue;
    const QByteArray key = line.left(equals).trimmed();
    const QByteArray value = line.mid(equals + 1).trimmed();
    if ((key == "Hidden" && value == "true") || (key == "X-GNOME-Autostart-enabled" && value == "false")) return false;
    if (key == "Exec") startsThis = value == execValue(QCoreApplication::applicationFilePath()).toUtf8();
  }
  return startsThis;
}

bool LaunchAtStartup::setEnabled(bool enabled) {
  const QString path = entryPath();
  if (!enabled) return !QFile::exists(path) || QFile::remove(path);
  QDir().mkpath(QFileInfo(path).absolutePath());
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  file.write(entry(QCoreApplication::applicationFilePath()));
  return file.commit();
}

void LaunchAtStartup::registerWith(korvel::channels::Messenger& messenger) {
  using korvel::channels::MethodCall;
  using korvel::channels::MethodResult;
  // The messenger keeps the handler.
  korvel::channels::MethodChannel(messenger, "launch_at_startup", korvel::channels::Side::host)
      .setMethodCallHandler([](const MethodCall& call, MethodResult result) {
    if (call.method == "launchAtStartupIsEnabled") return result.success(isEnabled());
    if (call.method != "launchAtStartupSetEnabled") return result.notImplemented();
    // Anything but a map changes nothing.
    if (!call.arguments.is_object()) return result.success();
    const auto value = call.arguments.find("setEnabledValue");
    if (value == call.arguments.end() || !value->is_boolean()) {
      return result.error("bad_args", "launchAtStartupSetEnabled: setEnabledValue");
    }
    if (!setEnabled(value->get<bool>())) {
      return result.error("set_failed", "the autostart entry could not be written or removed");
    }
    result.success();
  });
}

}  // namespace vornix
