// The panel build's first start under the offscreen platform: the welcome dialog shows and a
// click on "同意并开始" lets the start go on and stores the acceptance; the next start on the
// same installation shows no dialog.

#include <gtest/gtest.h>

#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>

#include <chrono>

#include <nlohmann/json.hpp>

#include "host/tests/installation.h"
#include "host/tests/vornix_process.h"
#include "platform/testsupport/event_loop.h"

namespace vornix {
namespace {

using Json = nlohmann::json;
using namespace std::chrono_literals;

// A loopback port that was free a moment ago and is closed now: what the start asks there is
// refused at once.
QString closedBase() {
  QTcpServer probe;
  if (!probe.listen(QHostAddress::LocalHost, 0)) return QStringLiteral("http://127.0.0.1:1");
  const quint16 port = probe.serverPort();
  probe.close();
  return QStringLiteral("http://127.0.0.1:%1").arg(port);
}

struct WelcomeStarts {
  Json run(const char* phase) {
    QProcess driver;
    QProcessEnvironment env = installation.environment(files.filePath(QStringLiteral("state.json")));
    // The gate is asked, not passed by the unattended switch.
    env.insert(QStringLiteral("KORVEL_ACCEPT_DISCLAIMER"), QStringLiteral("0"));
    env.insert(QStringLiteral("KORVEL_WELCOME_PHASE"), QString::fromLatin1(phase));
    env.insert(QStringLiteral("KORVEL_WELCOME_PANEL"), panel);
    env.insert(QStringLiteral("KORVEL_WELCOME_RESULT"), files.filePath(QStringLiteral("result.json")));
    QFile::remove(files.filePath(QStringLiteral("result.json")));
    output = testing::runDriver(driver, QStringLiteral(WELCOME_DRIVER), env);
    return testing::readJson(files.filePath(QStringLiteral("result.json")));
  }
  testing::Installation installation;
  QTemporaryDir files;
  const QString panel = closedBase();
  std::string output;
};

TEST(VornixWelcome, AFirstStartAsksOnceAndALaterStartDoesNot) {
  WelcomeStarts starts;
  const Json first = starts.run("first");
  ASSERT_EQ(first.value("ok", false), true) << first.dump() << "\n" << starts.output;
  EXPECT_EQ(first.value("accepted", 0), 1);
  const Json again = starts.run("again");
  ASSERT_EQ(again.value("ok", false), true) << again.dump() << "\n" << starts.output;
  EXPECT_EQ(again.value("welcomed", true), false);
}

}  // namespace
}  // namespace vornix
