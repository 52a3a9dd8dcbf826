// The host's answers to quit and reopen requests, and launch at login.

#include <gtest/gtest.h>

#include <QFile>
#include <QStandardPaths>
#include <csignal>

#include "host/app_delegate.h"
#include "host/launch_at_startup.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/temp_dir.h"

namespace vornix {
namespace {

using namespace std::chrono_literals;

TEST(AppDelegate, CancelsEveryQuitAndForwardsItOnce) {
  AppDelegate delegate;
  EXPECT_FALSE(delegate.applicationShouldTerminate()) << "cancelled even without the application";
  EXPECT_FALSE(delegate.applicationShouldHandleReopen());
  int terminate = 0, activate = 0;
  delegate.setShouldTerminateHandler([&] { ++terminate; });
  delegate.setActivateHandler([&] { ++activate; });
  EXPECT_FALSE(delegate.applicationShouldTerminate());
  EXPECT_EQ(terminate, 1);
  EXPECT_FALSE(delegate.applicationShouldHandleReopen());
  EXPECT_EQ(activate, 1);
  EXPECT_FALSE(AppDelegate::applicationShouldTerminateAfterLastWindowClosed());
}

TEST(AppDelegate, ATerminationSignalBecomesAQuitRequest) {
  AppDelegate delegate;
  int terminate = 0;
  delegate.setShouldTerminateHandler([&] { ++terminate; });
  delegate.watchTerminationSignals();
  ::raise(SIGTERM);
  EXPECT_TRUE(korvel::testing::processEventsUntil([&] { return terminate == 1; }, 5s));
}

TEST(LaunchAtStartup, WritesAndRemovesTheAutostartEntry) {
  korvel::testing::TempDir config;
  qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
  const QString entry = config.filePath(QStringLiteral("autostart/Vornix.desktop"));
  EXPECT_FALSE(LaunchAtStartup::isEnabled());
  ASSERT_TRUE(LaunchAtStartup::setEnabled(true));
  EXPECT_TRUE(LaunchAtStartup::isEnabled());
  QFile file(entry);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_TRUE(file.readAll().contains("Exec=\""));
  ASSERT_TRUE(LaunchAtStartup::setEnabled(false));
  EXPECT_FALSE(LaunchAtStartup::isEnabled());
  EXPECT_TRUE(LaunchAtStartup::setEnabled(false)) << "removing a missing entry is no failure";
  qunsetenv("XDG_CONFIG_HOME");
}

// As the entry holds it: quoted for the Exec key, then escaped as a string of the file.
TEST(LaunchAtStartup, TheExecArgumentIsQuotedThenEscapedForTheFile) {
  const struct {
    const char* path;
    const char* written;
  } cases[] = {
      {"/opt/Vornix/bin/Vornix", R"("/opt/Vornix/bin/Vornix")"},
      {"/home/a b/My Apps/Vornix", R"("/home/a b/My Apps/Vornix")"},
      {R"(/tmp/q"uote)", R"("/tmp/q\\"uote")"},
      {R"(/tmp/back\slash)", R"("/tmp/back\\\\slash")"},
      {"/tmp/$HOME`x`/100%", R"("/tmp/\\$HOME\\`x\\`/100%%")"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(LaunchAtStartup::execArgument(QString::fromUtf8(c.path)).toStdString(), c.written) << c.path;
}

}  // namespace
}  // namespace vornix
