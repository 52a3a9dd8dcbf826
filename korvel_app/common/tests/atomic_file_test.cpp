#include "korvel_app/common/atomic_file.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/manual_clock.h"
#include "platform/testsupport/temp_dir.h"

namespace korvel::common {
namespace {

using namespace std::chrono_literals;
using korvel::testing::processEventsUntil;
using korvel::testing::TaskProbe;

std::string readAll(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return "<missing>";
  return file.readAll().toStdString();
}

// The target and what is left beside it.
class AtomicFileTest : public ::testing::Test {
 protected:
  // Fails `failures` times with a file-system error, then renames for real.
  AtomicWriteOptions failingRenames(int failures) {
    return {.rename =
                [this, failures](const std::string& from, const std::string& to) {
                  if (++renames <= failures) return std::make_error_code(std::errc::device_or_resource_busy);
                  std::error_code error;
                  std::filesystem::rename(from, to, error);
                  return error;
                },
            .clock = &clock};
  }

  // Runs the write, moving the clock by one retry delay whenever it waits.
  TaskProbe<void> write(AtomicWriteOptions options) {
    TaskProbe<void> probe(writeFileAtomically(target.toStdString(), "mode: rule\n", std::move(options)));
    while (!probe.done()) {
      EXPECT_TRUE(processEventsUntil([&] { return probe.done() || clock.pendingTimerCount() > 0; }, 5s));
      clock.advance(kRenameRetryDelay);
    }
    return probe;
  }

  korvel::testing::TempDir dir;
  QString target = dir.filePath(QStringLiteral("nested/config.yaml"));
  korvel::testing::ManualClock clock;
  int renames = 0;
};

TEST_F(AtomicFileTest, ARenameThatFailsNineTimesStillWritesTheFile) {
  QDir().mkpath(dir.filePath(QStringLiteral("nested")));
  QFile old(target);
  ASSERT_TRUE(old.open(QIODevice::WriteOnly));
  old.write("old\n");
  old.close();

  write(failingRenames(9)).get();
  EXPECT_EQ(renames, 10);
  EXPECT_EQ(readAll(target), "mode: rule\n");
  EXPECT_EQ(QDir(dir.filePath(QStringLiteral("nested"))).entryList(QDir::Files), QStringList{"config.yaml"});
}

TEST_F(AtomicFileTest, TheTenthFailureIsRaisedAndLeavesNoTemporaryFile) {
  auto probe = write(failingRenames(10));
  EXPECT_THROW(probe.get(), std::filesystem::filesystem_error);
  EXPECT_EQ(renames, 10);
  EXPECT_EQ(readAll(target), "<missing>");
  EXPECT_TRUE(QDir(dir.filePath(QStringLiteral("nested"))).entryList(QDir::Files).isEmpty());
}

TEST_F(AtomicFileTest, AFailureOtherThanTheFileSystemIsNotRetried) {
  AtomicWriteOptions options{.rename = [this](const std::string&, const std::string&) -> std::error_code {
                               ++renames;
                               throw std::runtime_error("rename refused");
                             },
                             .clock = &clock};
  auto probe = write(std::move(options));
  EXPECT_THROW(probe.get(), std::runtime_error);
  EXPECT_EQ(renames, 1);
  EXPECT_TRUE(QDir(dir.filePath(QStringLiteral("nested"))).entryList(QDir::Files).isEmpty());
}

}  // namespace
}  // namespace korvel::common
