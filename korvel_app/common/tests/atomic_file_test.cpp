#include "korvel_app/common/atomic_file.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "korvel_app/common/subscription.h"
#include "korvel_app/models/profile.h"
#include "platform/testsupport/creation_mask.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/manual_clock.h"
#include "platform/testsupport/temp_dir.h"

namespace korvel::common {
namespace {

using namespace std::chrono_literals;
using korvel::testing::CreationMask;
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

// The modes of what a writer leaves, as `ls -l` would show them.
std::filesystem::perms modeOf(const QString& path) {
  return std::filesystem::status(path.toStdString()).permissions() & std::filesystem::perms::mask;
}

constexpr auto kUserOnlyFileMode = std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;
constexpr auto kUserOnlyDirMode = std::filesystem::perms::owner_all;

// Profile documents and the configuration hold server passwords: whatever writes them, and
// whatever mode an older file had, they end up user-only in user-only folders, under the
// usual creation mask that would make them readable by everyone.
TEST(UserOnlyFiles, EveryWriterLeavesUserOnlyFilesInUserOnlyFolders) {
  const CreationMask mask(022);
  korvel::testing::TempDir dir;
  const QString dataDir = dir.filePath(QStringLiteral("data"));
  models::Profile profile = models::Profile::create();
  const QString profileFile = QString::fromStdString(models::profileFilePath(dataDir.toStdString(), profile.id));
  const auto accept = [](std::string, std::string) -> QCoro::Task<std::optional<std::string>> { co_return std::nullopt; };
  struct Case {
    const char* name;
    QString file;
    QString createdFolder;
    std::function<QCoro::Task<>()> write;
  };
  const std::vector<Case> cases = {
      {"configuration", dataDir + "/config.yaml", dataDir,
       [&] { return writeFileAtomically((dataDir + "/config.yaml").toStdString(), "secret: x\n"); }},
      {"profile document", profileFile, dataDir + "/profiles",
       [&]() -> QCoro::Task<> {
         auto saving = saveFile(profile, "proxies: []\n", accept, {.dataDir = dataDir.toStdString()});
         co_await std::move(saving);
       }},
      {"checked file", dataDir + "/checks/new.yaml", dataDir + "/checks",
       [&] { return safeWriteFile((dataDir + "/checks/new.yaml").toStdString(), std::string("x")); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Twice: the second write meets the file as an older version left it.
    korvel::testing::runUntilComplete(c.write());
    EXPECT_EQ(modeOf(c.file), kUserOnlyFileMode);
    EXPECT_EQ(modeOf(c.createdFolder), kUserOnlyDirMode);
    QFile::setPermissions(c.file, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                      QFileDevice::ReadOther);
    korvel::testing::runUntilComplete(c.write());
    EXPECT_EQ(modeOf(c.file), kUserOnlyFileMode);
  }
}

}  // namespace
}  // namespace korvel::common
