#pragma once

// A program measured at rest from outside, in a child process on a fresh home: the processor
// time it has taken so far, read from /proc, and the core it started.

#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>
#include <optional>

namespace korvel::bench {

inline constexpr const char* kCoreName = "KorvelCore";

// A whole file of /proc (it has no size, so it is read to its end).
inline QByteArray procFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

// The processor time of a process so far, its threads gone or alive, in seconds: utime and
// stime of /proc/<pid>/stat. None once it is gone.
inline std::optional<double> processCpuSeconds(qint64 pid) {
  const QByteArray stat = procFile(QStringLiteral("/proc/%1/stat").arg(pid));
  // The name in parentheses may hold spaces: the fields are counted from after it.
  const qsizetype close = stat.lastIndexOf(')');
  if (close < 0) return std::nullopt;
  const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
  // After the name: state is field 3, utime field 14 and stime field 15.
  if (fields.size() < 13) return std::nullopt;
  const double ticks = fields[11].toDouble() + fields[12].toDouble();
  return ticks / double(::sysconf(_SC_CLK_TCK));
}

// The core the program started: its child process of that name.
inline std::optional<qint64> coreOf(qint64 pid) {
  const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
  for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    const QList<QByteArray> children = procFile(tasks.filePath(task + QStringLiteral("/children"))).split(' ');
    for (const QByteArray& child : children) {
      if (child.trimmed().isEmpty()) continue;
      if (procFile(QStringLiteral("/proc/%1/comm").arg(QString::fromLatin1(child))).trimmed() == kCoreName)
        return child.toLongLong();
    }
  }
  return std::nullopt;
}

// The environment of a start on the fresh home `home`, on the platform of this run (offscreen
// unless QT_QPA_PLATFORM says otherwise).
inline QProcessEnvironment freshHome(const QTemporaryDir& home) {
  QDir().mkpath(home.filePath(QStringLiteral("run")));
  QFile::setPermissions(home.filePath(QStringLiteral("run")),
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("HOME"), home.path());
  env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
  env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
  env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("run")));
  if (!env.contains(QStringLiteral("QT_QPA_PLATFORM"))) env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  env.insert(QStringLiteral("KORVEL_ACCEPT_DISCLAIMER"), QStringLiteral("1"));
  env.insert(QStringLiteral("KORVEL_REPORT_FIRST_FRAME"), QStringLiteral("1"));
  env.remove(QStringLiteral("KORVEL_CORE_TEST_MODE"));
  // Whatever it sets stays in this home: GNOME's settings in a key file, no session bus.
  env.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("keyfile"));
  env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
  return env;
}

}  // namespace korvel::bench
