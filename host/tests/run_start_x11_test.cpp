// Each build of the program started as `scripts/run` starts it, for a new user on a real X
// server (run under xvfb-run): the shipped build, the build against the stand-in panel with
// the stand-in panel listening beside it, and the build without the panel. Each shows its
// window and draws its first frame, ends with status 0 on SIGTERM and leaves nothing running.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QProcess>
#include <QStringList>
#include <chrono>
#include <csignal>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "host/tests/installation.h"
#include "host/tests/standin_panel.h"
#include "host/tests/x_server.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/temp_dir.h"

namespace vornix {
namespace {

using namespace std::chrono_literals;
using testing::XServer;

struct Build {
  const char* name;
  const char* program;
  bool standInPanel;  // scripts/run --panel starts the stand-in panel first
};
void PrintTo(const Build& build, std::ostream* out) { *out << build.name; }

class RunCommandOnX11 : public ::testing::TestWithParam<Build> {
 protected:
  void SetUp() override {
    if (QGuiApplication::platformName() != QLatin1String("xcb") || !x.connected())
      GTEST_SKIP() << "needs an X server (run under xvfb-run with QT_QPA_PLATFORM=xcb)";
  }
  XServer x;
};

TEST_P(RunCommandOnX11, StartsToItsFirstFrameAndEndsCleanlyOnSigterm) {
  const Build& build = GetParam();
  std::optional<testing::StandInPanel> panel;
  if (build.standInPanel) {
    panel.emplace(VORNIX_STANDIN_PANEL_PORT, QStringList{QStringLiteral("--email-verify")});
    ASSERT_TRUE(panel->listening()) << panel->output();
  }
  testing::Installation installation;
  korvel::testing::TempDir files;
  QProcessEnvironment env = installation.environment(files.filePath(QStringLiteral("state.json")));
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  env.insert(QStringLiteral("KORVEL_STARTUP_TRACE"), QStringLiteral("1"));
  // A new user's first start: the disclaimer or the terms are shown, not accepted beforehand.
  env.remove(QStringLiteral("KORVEL_ACCEPT_DISCLAIMER"));
  QProcess program;
  program.setProcessEnvironment(env);
  program.setProcessChannelMode(QProcess::MergedChannels);
  program.start(QString::fromUtf8(build.program), {});
  ASSERT_TRUE(program.waitForStarted(30'000));
  std::string output;
  const auto shown = korvel::testing::processEventsUntil(
      [&] {
        output += program.readAll().toStdString();
        return program.state() != QProcess::Running ||
               (output.find(" first frame\n") != std::string::npos && x.shownBy(program.processId()));
      },
      60s);
  ASSERT_TRUE(shown && program.state() == QProcess::Running) << "no window and first frame:\n" << output;

  const QString home = installation.homeDir();
  ::kill(pid_t(program.processId()), SIGTERM);
  const bool ended = program.waitForFinished(30'000);
  output += program.readAll().toStdString();
  if (!ended) {
    program.kill();
    program.waitForFinished();
  }
  ASSERT_TRUE(ended) << "SIGTERM did not end it:\n" << output;
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << output;
  EXPECT_EQ(program.exitCode(), 0) << output;
  const bool alone = korvel::testing::processEventsUntil([&] { return testing::processesStartedIn(home).empty(); }, 10s);
  const std::vector<qint64> left = testing::processesStartedIn(home);
  for (const qint64 pid : left) ::kill(pid_t(pid), SIGKILL);
  EXPECT_TRUE(alone) << left.size() << " of its processes are left running";
}

INSTANTIATE_TEST_SUITE_P(Builds, RunCommandOnX11,
                         ::testing::Values(Build{"Shipped", VORNIX_EXECUTABLE, false},
                                           Build{"AgainstTheStandInPanel", VORNIX_STANDIN_PANEL, true},
                                           Build{"WithoutThePanel", VORNIX_WITHOUT_PANEL, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vornix
