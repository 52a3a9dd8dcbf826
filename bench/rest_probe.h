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

#include "bench/start_probe.h"

namespace korvel::bench {

inline constexpr const char* kCoreName = "KorvelCore";

// A whole file of /proc (it has no size, so it is read to its end).
inline QByteArray procFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

// The processor time of a process so far, its threads gone or alive, in seconds. None once it
// is gone.
inline std::optional<double> processCpuSeconds(qint64 pid) {
  const std::optional<qint64> ticks = processorTicks(pid);
  if (!ticks) return std::nullopt;
  return double(*ticks) / double(::sysconf(_SC_CLK_TCK));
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
  placeInHome(env, home);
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
