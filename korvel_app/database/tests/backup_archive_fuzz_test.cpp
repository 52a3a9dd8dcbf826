// Mutated backup archives through the restore's read as the restore runs it: unpacked with the
// archive's checks, the old layout converted, the copy read. Each ends in the backup's data or
// in BackupException, never in another exception, a crash or a hang.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <string>
#include <vector>

#include "korvel_app/common/old_config.h"
#include "korvel_app/database/backup.h"
#include "korvel_app/database/backup_archive.h"
#include "korvel_app/database/tests/db_fixture.h"
#include "korvel_app/models/state.h"
#include "platform/testsupport/fuzz.h"

namespace korvel::database::backup_archive_fuzz {
namespace {

using korvel::testing::FuzzInput;
using korvel::testing::FuzzKind;
using korvel::testing::FuzzMutator;

constexpr std::uint32_t kSeed = 119;
constexpr std::size_t kMutations = 200;

std::string bytesOf(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}

class BackupArchiveFuzzTest : public testing::DbTest {
 protected:
  // An archive of each layout: the current one with a database copy and a profile file, and
  // the old one with its configuration alone.
  void SetUp() override {
    await(insertProfile(1));
    await(insertRule(20, 1));
    const QDir source(_source.path());
    await(snapshotDatabase(db(), source.filePath("database.sqlite")));
    QDir().mkpath(source.filePath("profiles"));
    QFile profile(source.filePath("profiles/1.yaml"));
    ASSERT_TRUE(profile.open(QIODevice::WriteOnly));
    profile.write("proxies: []\nrules: [MATCH,DIRECT]\n");
    profile.close();
    const std::pair<const char*, const char*> layouts[] = {
        {"current.zip", R"({"version":1,"settings":{"theme":"dark","port":7890}})"},
        {"old.zip", R"({"version":0,"clash":{"mixed-port":7890},"theme":"old"})"},
    };
    for (const auto& [name, config] : layouts) {
      const QString archive = source.filePath(name);
      backupTask({.archivePath = archive,
                  .configText = config,
                  .databaseSnapshotPath = source.filePath("database.sqlite"),
                  .entries = {"profiles/1.yaml"},
                  .homeDirPath = source.path()});
      _archives.push_back(bytesOf(archive));
      ASSERT_FALSE(_archives.back().empty());
    }
  }

  // Empty when the archive restores or is refused as a backup.
  std::string restore(const std::string& archive) {
    korvel::testing::TempDir work;
    const QDir dir(work.path());
    const QString path = dir.filePath("download.zip");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(archive.data(), static_cast<qint64>(archive.size())) < 0)
      return "cannot write the archive";
    file.close();
    UnpackBackup unpack = [](const QString& from, const QString& to) {
      // Small limits keep every input's unpacking small.
      extractBackupArchive(from, to, ExtractLimits{.maxEntryBytes = 4 << 20, .maxTotalBytes = 8 << 20, .maxEntries = 64});
    };
    MigrateOldConfig migrate = [](const Json& config, const QString& stagingDir) {
      Json old = config;
      return common::migrateOldConfig(old, stagingDir, stagingDir);
    };
    return korvel::testing::untypedFailureOf<BackupException>([&] {
      await(restoreTask({.archivePath = path, .stagingDirPath = dir.filePath("staging")}, std::move(unpack),
                                  std::move(migrate)));
    });
  }

  korvel::testing::TempDir _source;
  std::vector<std::string> _archives;
};

TEST_F(BackupArchiveFuzzTest, MutatedArchivesRestoreOrAreRefusedAsBackups) {
  for (const std::string& archive : _archives) ASSERT_EQ(restore(archive), "") << "an unchanged archive";
  const FuzzMutator mutator(_archives, kSeed, 1 << 20,
                            {FuzzKind::bitFlips, FuzzKind::insertBytes, FuzzKind::deleteBytes,
                             FuzzKind::duplicateChunk, FuzzKind::splice, FuzzKind::truncate});
  korvel::testing::forEachFuzzInput(mutator, kMutations, "backup archives",
                                    [&](const FuzzInput& input) { return restore(input.bytes); });
}

}  // namespace
}  // namespace korvel::database::backup_archive_fuzz
