#include "korvel_app/common/app_data.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <map>
#include <stdexcept>
#include <vector>

#include "korvel_app/common/preferences.h"
#include "korvel_app/common/path.h"
#include "korvel_app/common/tests/log_capture.h"
#include "korvel_app/common/tests/unwritable_dir.h"
#include "korvel_app/models/dav_password.h"
#include "platform/securestore/secure_store.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/temp_dir.h"

namespace korvel::common {
namespace {

using korvel::testing::runUntilComplete;

void writeFile(const QString& path) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("x");
}

class AppDataTest : public ::testing::Test {
 protected:
  QString at(const QString& relative) const { return dir.filePath(relative); }
  korvel::testing::TempDir dir;
};

TEST_F(AppDataTest, SafeDeletePathRemovesFilesAndFoldersAndNeverFollowsLinks) {
  writeFile(at("tree/a/b/c.txt"));
  writeFile(at("single.txt"));
  writeFile(at("kept/precious.txt"));
  ASSERT_TRUE(QFile::link(at("kept"), at("link-to-folder")));
  ASSERT_TRUE(QFile::link(at("kept"), at("tree/inner-link")));

  for (const char* path : {"tree", "single.txt", "link-to-folder", "missing", "missing/deeper"}) {
    runUntilComplete(safeDeletePath(at(QString::fromLatin1(path))));
    EXPECT_FALSE(QFileInfo(at(QString::fromLatin1(path))).exists()) << path;
    EXPECT_FALSE(QFileInfo(at(QString::fromLatin1(path))).isSymLink()) << path;
  }
  EXPECT_TRUE(QFile::exists(at("kept/precious.txt")));
}

TEST_F(AppDataTest, SafeDeletePathPassesOnAFailure) {
  // A name longer than any file system allows cannot even be looked at.
  EXPECT_ANY_THROW(runUntilComplete(safeDeletePath(at(QString(300, QLatin1Char('n'))))));
}

TEST_F(AppDataTest, ClearAppDataEmptiesTheDataDirectoryAndCachesEvenWhenClosingFails) {
  Preferences prefs(Preferences::openerAt(at("prefs/preferences.json")));
  ASSERT_TRUE(prefs.setVersion(1).ok());
  const std::vector<const char*> gone{"data/database.sqlite", "data/database.sqlite-wal", "data/panel_index.db",
                                      "data/panel_index.db-journal", "data/profiles/1.yaml",
                                      "data/profiles/providers/1/a.yaml", "data/scripts/2.js",
                                      "data/providers/rules/5d41402a", "data/mitm/modules/3.txt", "data/GEOIP.dat",
                                      "data/icons/flags.zip", "cache/update/Vornix.dmg",
                                      "cache/libCachedImageData/1.png"};
  for (const char* name : gone) writeFile(at(QString::fromLatin1(name)));
  writeFile(at("data/Korvel.lock"));

  testing::LogCapture log;
  bool closed = false;
  AppDataReset reset{&prefs,
                     [&]() -> QCoro::Task<void> {
                       closed = true;
                       throw std::runtime_error("busy");
                       co_return;
                     },
                     at("data")};
  reset.cacheDir = at("cache");
  runUntilComplete(clearAppData(reset));

  EXPECT_TRUE(closed);
  EXPECT_EQ(*prefs.getVersion(), 0);
  for (const char* name : gone) EXPECT_FALSE(QFile::exists(at(QString::fromLatin1(name)))) << name;
  EXPECT_EQ(QDir(at("data")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            QStringList{QStringLiteral("Korvel.lock")})
      << "only the running process's lock stays";
  EXPECT_FALSE(QFileInfo::exists(at("cache"))) << "caches and update downloads go";
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.lines()[0].level, LogLevel::warning);
  EXPECT_NE(log.lines()[0].text.find("close database failed: "), std::string::npos);

  // Nothing left to delete is no failure.
  runUntilComplete(clearAppData(AppDataReset{&prefs, {}, at("data")}));
}

// A data folder that cannot be written: nothing could be deleted there, nor kept after a fresh
// start, so the reset fails with the folder named and leaves the preferences as they were.
TEST_F(AppDataTest, ClearAppDataFailsOnADataDirectoryThatCannotBeWritten) {
  Preferences prefs(Preferences::openerAt(at("prefs/preferences.json")));
  ASSERT_TRUE(prefs.setVersion(1).ok());
  writeFile(at("blocked"));
  ASSERT_TRUE(QDir().mkpath(at("data")));
  for (const QString& dataDir : {at("blocked"), at("data")}) {
    SCOPED_TRACE(dataDir.toStdString());
    testing::UnwritableDir unwritable(at("data"));
    if (dataDir == at("data") && !unwritable.ok()) GTEST_SKIP() << "no way to make a folder unwritable here";
    try {
      runUntilComplete(clearAppData(AppDataReset{&prefs, {}, dataDir}));
      ADD_FAILURE() << "the reset answered success";
    } catch (const DataDirectoryError& error) {
      EXPECT_EQ(error.directory(), dataDir);
      EXPECT_NE(std::string(error.what()).find(dataDir.toStdString()), std::string::npos) << error.what();
    }
    EXPECT_EQ(*prefs.getVersion(), 1);
  }
}

// Keeps secrets in memory; a removal can be made to fail.
class Secrets : public securestore::SecureStore {
 public:
  QCoro::Task<Result<std::optional<std::string>>> read(std::string key) override {
    auto it = values.find(key);
    co_return Result<std::optional<std::string>>(it == values.end() ? std::nullopt : std::optional<std::string>(it->second));
  }
  QCoro::Task<Result<void>> write(std::string key, std::string secret) override {
    values[key] = secret;
    co_return Result<void>();
  }
  QCoro::Task<Result<void>> remove(std::string key) override {
    if (failRemoval) {
      co_return Result<void>(Error{.code = securestore::SecureStoreError::writeFailed, .message = "locked"});
    }
    values.erase(key);
    co_return Result<void>();
  }
  std::map<std::string, std::string> values;
  bool failRemoval = false;
};

TEST_F(AppDataTest, ClearAppDataRemovesTheSecretsItOwns) {
  Preferences prefs(Preferences::openerAt(at("prefs/preferences.json")));
  Secrets secrets;
  secrets.values = {{std::string(models::kDavPasswordSecretKey), "canary-password"},
                    {"profile.7.age_secret_key", "AGE-SECRET-KEY-1"},
                    {"other", "kept"}};
  AppDataReset reset{&prefs, {}, at("data"), &secrets};
  reset.listSecrets = []() -> QCoro::Task<std::vector<std::string>> {
    co_return std::vector<std::string>{"profile.7.age_secret_key"};
  };
  runUntilComplete(clearAppData(reset));
  EXPECT_EQ(secrets.values, (std::map<std::string, std::string>{{"other", "kept"}}));

  // A lister that fails (a damaged database) still lets the fixed entries go.
  testing::LogCapture log;
  secrets.values = {{std::string(models::kDavPasswordSecretKey), "canary-password"}};
  reset.listSecrets = []() -> QCoro::Task<std::vector<std::string>> {
    throw std::runtime_error("file is not a database");
    co_return std::vector<std::string>{};
  };
  runUntilComplete(clearAppData(reset));
  EXPECT_TRUE(secrets.values.empty());
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_NE(log.lines()[0].text.find("list secrets failed: file is not a database"), std::string::npos);

  secrets.values[std::string(models::kDavPasswordSecretKey)] = "canary-password";
  secrets.failRemoval = true;
  EXPECT_THROW(runUntilComplete(clearAppData(AppDataReset{&prefs, {}, at("data"), &secrets})), std::runtime_error);
}

// An empty or relative data directory would name files of the working directory, and the root
// or the home directory everything in them: refused before anything, the preferences
// included, is touched.
TEST_F(AppDataTest, ClearAppDataRefusesADataDirectoryThatIsNotAnAbsoluteOneOfItsOwn) {
  Preferences prefs(Preferences::openerAt(at("prefs/preferences.json")));
  ASSERT_TRUE(prefs.setVersion(1).ok());
  const QString previous = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(dir.path()));
  writeFile(at("database.sqlite"));
  writeFile(at("profiles/1.yaml"));
  writeFile(at("data/database.sqlite"));
  for (const QString& dataDir :
       {QString(), QStringLiteral("data"), QStringLiteral("./data"), QStringLiteral("/"), QDir::homePath() + "/"}) {
    EXPECT_THROW(runUntilComplete(clearAppData(AppDataReset{&prefs, {}, dataDir})), std::invalid_argument)
        << dataDir.toStdString();
  }
  QDir::setCurrent(previous);
  EXPECT_EQ(*prefs.getVersion(), 1);
  EXPECT_TRUE(QFile::exists(at("database.sqlite")));
  EXPECT_TRUE(QFile::exists(at("profiles/1.yaml")));
  EXPECT_TRUE(QFile::exists(at("data/database.sqlite")));
}

TEST(BootGuard, AnswersTheNeutralDecisionForAnyProfile) {
  const BootDecision neutral;
  for (std::optional<std::int64_t> profile : {std::optional<std::int64_t>(), std::optional<std::int64_t>(42)})
    EXPECT_EQ(runUntilComplete(bootGuard().evaluate(profile)), neutral);
  EXPECT_EQ(neutral.toString(), "BootDecision(none, failures: 0, profile: null, confirmed: false, exit: -)");
  runUntilComplete(bootGuard().markExit());
}

}  // namespace
}  // namespace korvel::common
