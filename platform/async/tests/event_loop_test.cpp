#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMetaObject>
#include <QObject>
#include <chrono>
#include <stdexcept>

#include "platform/async/completer.h"
#include "platform/async/microtask.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/temp_dir.h"

namespace {

using korvel::async::Completer;
using korvel::async::drainMicrotasks;
using korvel::testing::processEventsUntil;
using korvel::testing::runUntilComplete;
using korvel::testing::TempDir;
using namespace std::chrono_literals;

TEST(EventLoop, ProcessEventsUntilSeesPostedWorkAndGivesUpAtTheTimeout) {
  QObject context;
  bool reached = false;
  QMetaObject::invokeMethod(&context, [&] { reached = true; }, Qt::QueuedConnection);
  EXPECT_TRUE(processEventsUntil([&] { return reached; }, 5s));

  EXPECT_FALSE(processEventsUntil([] { return false; }, 20ms));
}

TEST(EventLoop, HungTaskFailsTheTestInsteadOfHanging) {
  Completer<int> never;
  EXPECT_NONFATAL_FAILURE(EXPECT_THROW(runUntilComplete(never.future(), 20ms), std::runtime_error),
                          "safety time-out");
  never.complete(0);  // let the abandoned wait end
  drainMicrotasks();
}

TEST(TempDir, GivesAFreshDirectoryRemovedAfterwards) {
  QString path;
  {
    TempDir dir;
    path = dir.path();
    QFile file(dir.filePath("note.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    EXPECT_TRUE(file.fileName().startsWith(path + "/"));
  }
  EXPECT_FALSE(QDir(path).exists());
}

}  // namespace
