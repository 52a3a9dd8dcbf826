// The real program's window, in the shipped build and the one without the panel, closed the
// way a window manager closes it (WM_DELETE_WINDOW) on a real X server (run under xvfb-run):
// without a tray host a close ends the process, also right after the window first shows; with a
// tray host (trayer) every close of many in a row hides the window, and a later start brings it
// back.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QThread>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/tests/installation.h"
#include "host/tests/x_server.h"

namespace vornix {
namespace {

using namespace std::chrono_literals;
using testing::XServer;

// Until `done` or `limit`, while the processes run on.
template <class F>
bool waitFor(F done, std::chrono::milliseconds limit = 20s) {
  QElapsedTimer waited;
  waited.start();
  while (!done()) {
    if (waited.elapsed() > limit.count()) return false;
    QThread::msleep(20);
  }
  return true;
}

// Both builds: the shipped one and the one without the panel.
class VornixCloseOnX11 : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    if (QGuiApplication::platformName() != QLatin1String("xcb") || !x.connected())
      GTEST_SKIP() << "needs an X server (run under xvfb-run with QT_QPA_PLATFORM=xcb)";
  }
  void TearDown() override {
    for (QProcess* process : {&vornix, &tray}) {
      if (process->state() == QProcess::NotRunning) continue;
      process->kill();
      process->waitForFinished();
    }
  }

  QProcessEnvironment environment() const {
    QProcessEnvironment env = installation.environment(files.filePath(QStringLiteral("state.json")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    return env;
  }
  void start(QProcess& process) {
    process.setProcessEnvironment(environment());
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(QString::fromUtf8(GetParam()), {});
    ASSERT_TRUE(process.waitForStarted(30'000));
  }
  bool ended(std::chrono::milliseconds limit = 10s) { return vornix.waitForFinished(int(limit.count())); }

  XServer x;
  testing::Installation installation;
  korvel::testing::TempDir files;
  QProcess vornix;
  QProcess tray;
};

// However soon after the window shows, a close without a tray ends the program: the window
// could not be brought back once hidden.
TEST_P(VornixCloseOnX11, WithoutATrayACloseRightAfterTheStartEndsTheProgram) {
  for (const auto delay : {0ms, 500ms, 2000ms}) {
    SCOPED_TRACE(delay.count());
    start(vornix);
    std::optional<xcb_window_t> window;
    ASSERT_TRUE(waitFor([&] { return (window = x.shown("Vornix")).has_value(); })) << "the window never showed";
    QThread::msleep(unsigned(delay.count()));
    x.close(*window);
    EXPECT_TRUE(ended()) << "the close was ignored";
    EXPECT_EQ(vornix.exitStatus(), QProcess::NormalExit);
    if (vornix.state() != QProcess::NotRunning) {
      vornix.kill();
      vornix.waitForFinished();
    }
  }
}

// With a tray host each close hides the window and the program runs on; a second start brings
// the window back, and the next close hides it again, every time.
TEST_P(VornixCloseOnX11, WithATrayEveryCloseOfManyInARowHidesTheWindow) {
  const QString trayer = qEnvironmentVariable("KORVEL_TRAYER");
  if (trayer.isEmpty() || !QFile::exists(trayer)) GTEST_SKIP() << "needs trayer (scripts/setup installs it)";
  tray.start(trayer, {QStringLiteral("--edge"), QStringLiteral("bottom"), QStringLiteral("--align"), QStringLiteral("right")});
  ASSERT_TRUE(tray.waitForStarted(10'000));
  std::optional<xcb_window_t> panel;
  ASSERT_TRUE(waitFor([&] { return (panel = x.shown("panel")).has_value(); })) << "trayer shows no panel";
  const int empty = x.descendants(*panel);
  start(vornix);
  // Only a tray icon that is shown lets a close hide the window.
  ASSERT_TRUE(waitFor([&] { return x.descendants(*panel) > empty; })) << "the tray host never took the icon";
  for (int round = 1; round <= 12; ++round) {
    SCOPED_TRACE(round);
    std::optional<xcb_window_t> window;
    ASSERT_TRUE(waitFor([&] { return (window = x.shown("Vornix")).has_value(); })) << "the window is not shown";
    x.close(*window);
    EXPECT_TRUE(waitFor([&] { return !x.shown("Vornix"); }, 5s)) << "the close was ignored";
    ASSERT_EQ(vornix.state(), QProcess::Running) << "a close with a tray hides, it does not end the program";
    QProcess again;
    start(again);
    EXPECT_TRUE(again.waitForFinished(30'000)) << "a second start hands over and ends";
  }
}

INSTANTIATE_TEST_SUITE_P(Builds, VornixCloseOnX11, ::testing::Values(VORNIX_EXECUTABLE, VORNIX_WITHOUT_PANEL),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return std::string(info.index == 0 ? "Shipped" : "WithoutPanel");
                         });

}  // namespace
}  // namespace vornix
