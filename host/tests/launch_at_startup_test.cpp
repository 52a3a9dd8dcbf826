// Launch at login over the `launch_at_startup` channel: the application's end against the
// host's, and the autostart entry as the desktop's own validator reads it.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include "host/launch_at_startup.h"
#include "korvel_app/common/auto_launch.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/temp_dir.h"

namespace vornix {
namespace {

using korvel::channels::MethodChannel;
using korvel::channels::Side;
using korvel::testing::runUntilComplete;

// The output of desktop-file-validate for `entry`, empty when it passes with nothing to say;
// none when the validator is not installed.
std::optional<QString> validatorComplaints(const QByteArray& entry) {
  const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
  if (validator.isEmpty()) return std::nullopt;
  korvel::testing::TempDir dir;
  QFile file(dir.filePath(QStringLiteral("Vornix.desktop")));
  if (!file.open(QIODevice::WriteOnly) || file.write(entry) != entry.size()) return QStringLiteral("cannot write");
  file.close();
  QProcess run;
  run.setProcessChannelMode(QProcess::MergedChannels);
  run.start(validator, {file.fileName()});
  if (!run.waitForFinished(30'000)) return QStringLiteral("validator hung");
  const QString said = QString::fromUtf8(run.readAll()).trimmed();
  if (run.exitCode() != 0 && said.isEmpty()) return QStringLiteral("failed without a word");
  return said;
}

// A fresh configuration home, the host's end on a messenger of its own, and the
// application's end on the same.
struct LaunchAtStartupTest : ::testing::Test {
  korvel::testing::TempDir config;
  korvel::channels::Messenger messenger;
  korvel::common::AutoLaunch autoLaunch{MethodChannel(messenger, "launch_at_startup", Side::application)};

  LaunchAtStartupTest() {
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    LaunchAtStartup::registerWith(messenger);
  }
  ~LaunchAtStartupTest() override { qunsetenv("XDG_CONFIG_HOME"); }
  QString entryPath() const { return config.filePath(QStringLiteral("autostart/Vornix.desktop")); }
};

TEST_F(LaunchAtStartupTest, EnablingWritesAValidEntryForThisExecutableAndDisablingRemovesIt) {
  EXPECT_FALSE(runUntilComplete(autoLaunch.isEnable()));
  ASSERT_TRUE(runUntilComplete(autoLaunch.enable()));
  EXPECT_TRUE(runUntilComplete(autoLaunch.isEnable()));
  QFile file(entryPath());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray entry = file.readAll();
  EXPECT_TRUE(entry.contains(LaunchAtStartup::execArgument(QCoreApplication::applicationFilePath()).toUtf8()));
  if (const std::optional<QString> complaints = validatorComplaints(entry)) {
    EXPECT_EQ(complaints->toStdString(), "");
  } else {
    ADD_FAILURE() << "desktop-file-validate is not installed (scripts/setup installs desktop-file-utils)";
  }
  ASSERT_TRUE(runUntilComplete(autoLaunch.disable()));
  EXPECT_FALSE(QFile::exists(entryPath()));
  EXPECT_TRUE(runUntilComplete(autoLaunch.disable())) << "removing a missing entry is no failure";
}

// The entry holds any path the executable may have, and stays valid.
TEST_F(LaunchAtStartupTest, TheExecArgumentIsQuotedThenEscapedAndEveryEntryValidates) {
  const struct {
    const char* path;
    const char* written;
  } cases[] = {
      {"/opt/Vornix/bin/Vornix", R"("/opt/Vornix/bin/Vornix")"},
      {"/home/a b/My Apps/Vornix", R"("/home/a b/My Apps/Vornix")"},
      {R"(/tmp/q"uote)", R"("/tmp/q\\"uote")"},
      {R"(/tmp/back\slash)", R"("/tmp/back\\\\slash")"},
      {"/tmp/$HOME`x`/100%", R"("/tmp/\\$HOME\\`x\\`/100%%")"},
      {"/tmp/Grüße/Vornix", "\"/tmp/Grüße/Vornix\""},
  };
  for (const auto& c : cases) {
    const QString path = QString::fromUtf8(c.path);
    EXPECT_EQ(LaunchAtStartup::execArgument(path).toStdString(), c.written) << c.path;
    const std::optional<QString> complaints = validatorComplaints(LaunchAtStartup::entry(path));
    if (!complaints) GTEST_SKIP() << "desktop-file-validate is not installed";
    EXPECT_EQ(complaints->toStdString(), "") << c.path;
  }
  const QByteArray broken = LaunchAtStartup::entry(QStringLiteral("/tmp/line\nName=Other"));
  EXPECT_FALSE(broken.contains("\nName=Other")) << "a line break in the path starts no key of its own";
}

// The desktop's autostart settings switch an entry off by a key in it, and a copy of the
// program elsewhere leaves an entry that starts that copy: neither is this program's
// registration, and enabling writes one that starts it.
TEST_F(LaunchAtStartupTest, AnEntrySwitchedOffOrForAnotherCopyCountsAsDisabled) {
  const QString self = QCoreApplication::applicationFilePath();
  const struct {
    QString executable;
    const char* extra;
    bool enabled;
  } cases[] = {
      {self, "Hidden=true\n", false},
      {self, "X-GNOME-Autostart-enabled=false\n", false},
      {self, "Hidden=false\n", true},
      {self, "[Desktop Action other]\nHidden=true\n", true},
      {QStringLiteral("/opt/Old Vornix/bin/Vornix"), "", false},
  };
  for (const auto& c : cases) {
    QDir().mkpath(QFileInfo(entryPath()).absolutePath());
    QFile file(entryPath());
    QByteArray entry = LaunchAtStartup::entry(c.executable);
    entry.replace("X-GNOME-Autostart-enabled=true\n", "");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(entry + c.extra);
    file.close();
    EXPECT_EQ(runUntilComplete(autoLaunch.isEnable()), c.enabled) << c.extra << c.executable.toStdString();
    runUntilComplete(autoLaunch.updateStatus(true));
    EXPECT_TRUE(runUntilComplete(autoLaunch.isEnable())) << c.extra << c.executable.toStdString();
  }
}

TEST_F(LaunchAtStartupTest, AnEntryThatCannotBeWrittenIsAFailureNotASuccess) {
  // A file where the autostart folder goes: no entry can be written, whoever runs the test.
  QFile blocker(config.filePath(QStringLiteral("autostart")));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  EXPECT_FALSE(runUntilComplete(autoLaunch.enable()));
  EXPECT_FALSE(runUntilComplete(autoLaunch.isEnable()));
  try {
    const MethodChannel app(messenger, "launch_at_startup", Side::application);
    runUntilComplete(app.invokeMethod("launchAtStartupSetEnabled", {{"setEnabledValue", true}}));
    ADD_FAILURE() << "a failed write answered success";
  } catch (const korvel::channels::PlatformError& error) {
    EXPECT_EQ(error.code(), "set_failed");
  }
}

TEST_F(LaunchAtStartupTest, ArgumentsThatAreNoMapChangeNothingAndUnknownMethodsAreNotImplemented) {
  const MethodChannel app(messenger, "launch_at_startup", Side::application);
  for (const korvel::channels::Value& arguments :
       {korvel::channels::Value(), korvel::channels::Value::array({true}), korvel::channels::Value(true)}) {
    EXPECT_TRUE(runUntilComplete(app.invokeMethod("launchAtStartupSetEnabled", arguments)).is_null());
  }
  EXPECT_FALSE(QFile::exists(entryPath()));
  EXPECT_THROW(runUntilComplete(app.invokeMethod("launchAtStartupSetEnabled", {{"setEnabledValue", "yes"}})),
               korvel::channels::PlatformError);
  EXPECT_THROW(runUntilComplete(app.invokeMethod("launchAtLogin")), korvel::channels::MissingPluginError);
}

}  // namespace
}  // namespace vornix
