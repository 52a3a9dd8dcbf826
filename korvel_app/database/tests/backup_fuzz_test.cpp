// Mutated unpacked backups through the restore's read: a mutated "config.json" or a mutated
// database copy ends in the backup's rows or in BackupException, never in another exception,
// a crash or a hang.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <string>
#include <vector>

#include "korvel_app/database/backup.h"
#include "korvel_app/database/tests/db_fixture.h"
#include "korvel_app/models/state.h"
#include "platform/testsupport/fuzz.h"

namespace korvel::database::backup_fuzz {
namespace {

using korvel::testing::forEachFuzzInput;
using korvel::testing::FuzzInput;
using korvel::testing::FuzzKind;
using korvel::testing::FuzzMutator;

constexpr std::uint32_t kSeed = 119;
constexpr std::size_t kMutations = 200;

void writeFile(const QString& path, const std::string& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  ASSERT_EQ(file.write(bytes.data(), static_cast<qint64>(bytes.size())), static_cast<qint64>(bytes.size()));
}

// Configurations as exports write them, and one of the old layout.
const std::vector<std::string>& configFixtures() {
  static const std::vector<std::string> fixtures = {
      R"({"version":1,"settings":{"theme":"dark","port":7890,"ratio":0.5,"list":[1,"a",null,true]}})",
      R"({"version":1,"profiles":[{"id":1,"label":"a","url":"https://example.com/s?token=x"}],"keys":{"a":{"b":[]}}})",
      R"({"version":0,"clash":{"mixed-port":7890},"rules":["DOMAIN,a.com,DIRECT"]})",
  };
  return fixtures;
}

class BackupFuzzTest : public testing::DbTest {
 protected:
  void SetUp() override {
    await(insertProfile(1));
    await(insertRule(20, 1));
    await(snapshotDatabase(db(), QDir(_source.path()).filePath("database.sqlite")));
    QFile copy(QDir(_source.path()).filePath("database.sqlite"));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    _database = copy.readAll().toStdString();
  }

  // Reads a staging folder of `config` and, when given, `database`; empty when it ends well.
  std::string readStaged(const std::string& config, const std::string* database) {
    korvel::testing::TempDir staging;
    writeFile(QDir(staging.path()).filePath("config.json"), config);
    if (database) writeFile(QDir(staging.path()).filePath("database.sqlite"), *database);
    return korvel::testing::untypedFailureOf<BackupException>([&] {
      await(readBackup(staging.path(), [](const Json&, const QString&) { return models::MigrationData{}; }));
    });
  }

  void fuzzConfigurations(const FuzzMutator& mutator, std::size_t mutations) {
    forEachFuzzInput(mutator, mutations, "backup configuration",
                     [&](const FuzzInput& input) { return readStaged(input.bytes, nullptr); });
  }

  korvel::testing::TempDir _source;
  std::string _database;
};

TEST_F(BackupFuzzTest, MutatedConfigurationsReadOrFailAsInvalidBackups) {
  const FuzzMutator mutator(configFixtures(), kSeed, 64 * 1024);
  fuzzConfigurations(mutator, kMutations);
}

// Numbers past a double ("1e400") in the configuration.
TEST_F(BackupFuzzTest, ConfigurationsWithHugeNumbersReadOrFailAsInvalidBackups) {
  const FuzzMutator mutator(configFixtures(), kSeed, 64 * 1024, {FuzzKind::hugeNumbers});
  fuzzConfigurations(mutator, kMutations / 4);
}

TEST_F(BackupFuzzTest, MutatedDatabaseCopiesReadOrFailAsInvalidBackups) {
  // Byte-level changes only: the copy is no text.
  const FuzzMutator mutator({_database}, kSeed, _database.size() * 2,
                            {FuzzKind::bitFlips, FuzzKind::insertBytes, FuzzKind::deleteBytes,
                             FuzzKind::duplicateChunk, FuzzKind::truncate});
  forEachFuzzInput(mutator, kMutations, "backup database copy",
                   [&](const FuzzInput& input) { return readStaged(configFixtures()[0], &input.bytes); });
}

}  // namespace
}  // namespace korvel::database::backup_fuzz
