// The real program on a real X server (run under xvfb-run) where no D-Bus session bus runs:
// it starts none (libdbus would launch one through dbus-launch, which outlives the program),
// and it says once that desktop settings are not followed.

#include <algorithm>
#include <gtest/gtest.h>
#include <signal.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <vector>

#include "host/tests/installation.h"

namespace vornix {
namespace {

// The processes of a D-Bus bus (the daemon, or the launcher that starts it) started from a
// program run in `home`.
std::vector<qint64> busProcessesOf(const QString& home) { return testing::processesStartedIn(home, "dbus-"); }

TEST(VornixSessionBusOnX11, WithoutABusNoneIsStartedAndThatIsSaidOnce) {
  if (QGuiApplication::platformName() != QLatin1String("xcb"))
    GTEST_SKIP() << "needs an X server (run under xvfb-run with QT_QPA_PLATFORM=xcb)";
  testing::Installation installation;
  korvel::testing::TempDir files;
  QProcessEnvironment env = installation.environment(files.filePath(QStringLiteral("state.json")));
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  // Past the start: the window shown (the accessibility bridge), the tray refreshed and the
  // first run done, each of which asks for the session bus.
  env.insert(QStringLiteral("KORVEL_STARTUP_TRACE"), QStringLiteral("1"));
  const QString home = env.value(QStringLiteral("HOME"));
  QProcess vornix;
  vornix.setProcessEnvironment(env);
  vornix.setStandardOutputFile(QProcess::nullDevice());
  vornix.setReadChannel(QProcess::StandardError);
  vornix.start(QStringLiteral(VORNIX_EXECUTABLE), {});
  ASSERT_TRUE(vornix.waitForStarted(30'000));
  QByteArray log;
  QElapsedTimer waited;
  waited.start();
  while (!log.contains("bootstrap: auto run") && vornix.state() == QProcess::Running && waited.elapsed() < 60'000) {
    vornix.waitForReadyRead(100);
    log += vornix.readAllStandardError();
  }
  const bool started = log.contains("bootstrap: auto run");
  const std::vector<qint64> buses = busProcessesOf(home);
  vornix.terminate();
  if (!vornix.waitForFinished(30'000)) vornix.kill();
  vornix.waitForFinished();
  log += vornix.readAllStandardError();
  // Those a failing run leaves behind are ended: nothing else ends them. Only a pid that still
  // names a bus of this run's home is signalled, never one passed on to another process.
  for (const qint64 pid : busProcessesOf(home))
    if (std::find(buses.begin(), buses.end(), pid) != buses.end()) ::kill(pid_t(pid), SIGTERM);

  ASSERT_TRUE(started) << "the start did not finish:\n" << log.toStdString();
  EXPECT_TRUE(buses.empty()) << "a session bus was started";
  EXPECT_EQ(log.count("desktop settings are not followed"), 1) << log.toStdString();
}

}  // namespace
}  // namespace vornix
