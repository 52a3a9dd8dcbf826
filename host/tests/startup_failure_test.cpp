// A start that failed before the root view, as the host presents it: the start-up error
// screen fills the main window, which takes the failure window's size.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTest>

#include "brisel_ui/testing/screenshot.h"
#include "host/main_window.h"
#include "host/runner.h"
#include "korvel_app/startup/startup.h"
#include "platform/testsupport/temp_dir.h"

namespace vornix {
namespace {

const QString kReference = QStringLiteral(HOST_FIXTURES "/startup_failure.png");

TEST(StartupFailure, FillsTheMainWindowWithTheErrorScreen) {
  korvel::testing::TempDir dir;
  const QString stateFile = dir.filePath(QStringLiteral("state.json"));
  qputenv("KORVEL_STATE_FILE", stateFile.toUtf8());
  MainWindow window;
  presentStartupFailure({nullptr, "MigrationError: Local data version 2 is newer than 1.",
                         "at start-up step: application state"},
                        &window);
  qunsetenv("KORVEL_STATE_FILE");
  QTest::qWait(1);
  EXPECT_TRUE(window.isVisible());
  EXPECT_EQ(window.size(), QSize(680, 580));
  ASSERT_NE(window.centralWidget(), nullptr);

  QFile state(stateFile);
  ASSERT_TRUE(state.open(QIODevice::ReadOnly));
  EXPECT_EQ(state.readAll(), R"({"failure":"MigrationError: Local data version 2 is newer than 1."})");

  const QImage shot = brisel::screenshot::renderWidget(window, window.size());
  if (qEnvironmentVariableIsSet("KORVEL_WRITE_REFERENCES")) {
    ASSERT_TRUE(brisel::screenshot::writePng(shot, kReference)) << kReference.toStdString();
    return;
  }
  const auto verdict = brisel::screenshot::checkAgainstReference(shot, kReference);
  EXPECT_TRUE(verdict.matches) << verdict.message.toStdString() << "\nregenerate with KORVEL_WRITE_REFERENCES=1";
}

}  // namespace
}  // namespace vornix
