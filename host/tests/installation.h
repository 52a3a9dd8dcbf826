#pragma once

// An installation of Vornix for the host's end-to-end tests: a home of its own with data,
// configuration, cache and runtime folders, and the environment a start in it runs with.

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <nlohmann/json.hpp>
#include <vector>

#include "korvel_app/startup/tests/preferences_fixture.h"
#include "platform/testsupport/temp_dir.h"

namespace vornix::testing {

inline nlohmann::json readJson(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return nullptr;
  return nlohmann::json::parse(file.readAll().toStdString(), nullptr, false);
}

// The processes whose environment holds HOME=`home` (those started from a program run there,
// whoever their parent is now) and whose command name starts with `command`.
inline std::vector<qint64> processesStartedIn(const QString& home, const QByteArray& command = {}) {
  std::vector<qint64> found;
  const QByteArray marker = "HOME=" + QFile::encodeName(home);
  for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    bool number = false;
    const qint64 pid = entry.toLongLong(&number);
    if (!number) continue;
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    // Read whole: a file of /proc has no size.
    if (!comm.open(QIODevice::ReadOnly) || !comm.readAll().startsWith(command)) continue;
    QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
    if (!environ.open(QIODevice::ReadOnly)) continue;
    if (environ.readAll().split('\0').contains(marker)) found.push_back(pid);
  }
  return found;
}

// One installation: a home with its own data, configuration, cache and runtime folders.
class Installation {
 public:
  Installation() { QDir().mkpath(runtimeDir()); QFile::setPermissions(runtimeDir(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner); }

  // The home all the other folders are in.
  QString homeDir() const { return _home.path(); }
  QString dataDir() const { return _home.filePath(QStringLiteral("data/Vornix")); }
  QString cacheDir() const { return _home.filePath(QStringLiteral("cache")); }
  QString runtimeDir() const { return _home.filePath(QStringLiteral("run")); }
  QString preferencesPath() const { return QDir(dataDir()).filePath(QStringLiteral("preferences.json")); }

  // Stored preferences in the form of the start-up's fixtures.
  void install(const QString& fixture) {
    korvel::startup::testing::installPreferencesFixture(readJson(fixture), dataDir(), preferencesPath());
  }

  QProcessEnvironment environment(const QString& stateFile) const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), _home.path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), _home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), _home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), _home.filePath(QStringLiteral("cache")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("KORVEL_ACCEPT_DISCLAIMER"), QStringLiteral("1"));
    env.insert(QStringLiteral("KORVEL_STATE_FILE"), stateFile);
    env.remove(QStringLiteral("KORVEL_CORE_TEST_MODE"));
    // The system proxy it sets stays in this installation: GNOME's settings in a key file
    // under XDG_CONFIG_HOME, and no session bus of the machine's.
    env.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("keyfile"));
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    // Neither desktop: both GNOME's and KDE's settings are set.
    env.remove(QStringLiteral("XDG_CURRENT_DESKTOP"));
    return env;
  }

 private:
  korvel::testing::TempDir _home;
};

}  // namespace vornix::testing
