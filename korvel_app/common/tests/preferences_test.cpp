#include "korvel_app/common/preferences.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <csignal>
#include <functional>

#include "korvel_app/common/tests/log_capture.h"
#include "platform/prefs/prefs_store.h"
#include "platform/records/json.h"
#include "platform/testsupport/file_size_limit.h"
#include "platform/testsupport/nesting.h"
#include "platform/testsupport/temp_dir.h"

namespace korvel::common {
namespace {

using korvel::testing::FileSizeLimit;
using testing::LogCapture;

QByteArray readFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class PreferencesTest : public ::testing::Test {
 protected:
  QString path() const { return dir.filePath(QStringLiteral("prefs/preferences.json")); }
  Preferences::Opener countingOpener(Preferences::Opener inner) {
    return [this, inner = std::move(inner)] {
      ++opened;
      return inner();
    };
  }

  korvel::testing::TempDir dir;
  int opened = 0;
};

const Json kDocument = Json::parse(R"({"themeProps": {"primaryColor": 4278221567},
  "davProps": {"uri": "https://dav.example", "user": "me", "password": "secret"}, "appSettings": {"locale": null}})");

TEST_F(PreferencesTest, ConfigDocumentRoundTripsAsCompactTextInAUserOnlyFile) {
  Preferences preferences(Preferences::openerAt(path()));
  EXPECT_EQ(preferences.getConfigMap(), std::nullopt);

  const auto saved = preferences.saveConfig(kDocument);
  ASSERT_TRUE(saved.ok()) << saved.error().toString();
  EXPECT_TRUE(*saved);
  // Key order is part of the document.
  EXPECT_EQ(preferences.getConfigMap()->dump(), kDocument.dump());
  EXPECT_EQ(preferences.store()->getString(kConfigKey), kDocument.dump());

  struct stat info {};
  ASSERT_EQ(::stat(QFile::encodeName(path()).constData(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  Preferences reopened(Preferences::openerAt(path()));
  EXPECT_EQ(reopened.getConfigMap()->dump(), kDocument.dump());
}

TEST_F(PreferencesTest, VersionsReadZeroWhenAbsentAndFailOnOtherTypes) {
  struct Case {
    const char* key;
    std::function<Result<std::int64_t>(Preferences&)> get;
    std::function<Result<void>(Preferences&, std::int64_t)> set;
  };
  const Case cases[] = {
      {"version", &Preferences::getVersion, &Preferences::setVersion},
      {"upgradeVersion", &Preferences::getUpgradeVersion, &Preferences::setUpgradeVersion},
  };
  for (const auto& [key, get, set] : cases) {
    SCOPED_TRACE(key);
    Preferences preferences(Preferences::openerAt(path()));
    EXPECT_EQ(get(preferences).valueOr(-1), 0);
    ASSERT_TRUE(set(preferences, 4).ok());
    Preferences reopened(Preferences::openerAt(path()));
    EXPECT_EQ(get(reopened).valueOr(-1), 4);

    ASSERT_TRUE(preferences.store()->setString(key, "4").ok());
    const auto wrong = get(preferences);
    ASSERT_FALSE(wrong.ok());
    EXPECT_EQ(wrong.error().code, prefs::PrefsError::invalidValue);
    EXPECT_EQ(wrong.error().message, "type 'String' is not a subtype of type 'int'");
  }
}

TEST_F(PreferencesTest, UnreadableDocumentsAreLoggedAndReadAsNothing) {
  struct Case {
    const char* name;
    std::function<void(prefs::PrefsStore&, std::string_view)> store;
    std::string failure;  // empty: only the prefix is checked
  };
  const Case cases[] = {
      {"list text", [](auto& s, auto key) { ASSERT_TRUE(s.setString(key, "[1, 2]").ok()); },
       "type 'List' is not a subtype of type 'Map'"},
      {"not json", [](auto& s, auto key) { ASSERT_TRUE(s.setString(key, "{\"a\": ").ok()); }, ""},
      {"not text", [](auto& s, auto key) { ASSERT_TRUE(s.setInt(key, 5).ok()); },
       "type 'int' is not a subtype of type 'String'"},
      // The first list too many opens at byte 518.
      {"nested one level too deep",
       [](auto& s, auto key) { ASSERT_TRUE(s.setString(key, korvel::testing::mapOfNestedLists("a", 512)).ok()); },
       "[json.exception.parse_error.101] parse error at byte 518: nested deeper than 512 levels"},
      {"nested far too deep",
       [](auto& s, auto key) { ASSERT_TRUE(s.setString(key, korvel::testing::mapOfNestedLists("a", 100'000)).ok()); },
       "[json.exception.parse_error.101] parse error at byte 518: nested deeper than 512 levels"},
  };
  const std::pair<std::string_view, std::function<std::optional<Json>(Preferences&)>> readers[] = {
      {kConfigKey, &Preferences::getConfigMap},
      {kClashConfigKey, &Preferences::getClashConfigMap},
  };
  for (const auto& [key, read] : readers) {
    for (const auto& [name, store, failure] : cases) {
      SCOPED_TRACE(std::string(key) + ": " + name);
      Preferences preferences(Preferences::openerAt(path()));
      store(*preferences.store(), key);
      LogCapture log;
      EXPECT_EQ(read(preferences), std::nullopt);

      const auto lines = log.lines();
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_EQ(lines[0].level, LogLevel::warning);
      const std::string prefix =
          "[APP] " + std::string(key == kConfigKey ? "getConfigMap" : "getClashConfigMap") + " error ";
      EXPECT_EQ(lines[0].text.substr(0, prefix.size()), prefix);
      if (!failure.empty()) {
        EXPECT_EQ(lines[0].text, prefix + failure);
      }
      EXPECT_GT(lines[0].text.size(), prefix.size());
    }
  }
}

TEST_F(PreferencesTest, DocumentNestedToTheLimitReads) {
  const std::string text = korvel::testing::mapOfNestedLists("a", records::kMaxNestingDepth - 1);
  Preferences preferences(Preferences::openerAt(path()));
  ASSERT_TRUE(preferences.store()->setString(kConfigKey, text).ok());
  EXPECT_EQ(preferences.getConfigMap(), Json::parse(text));
}

TEST_F(PreferencesTest, FailedSaveKeepsThePreviousDocument) {
  Preferences preferences(Preferences::openerAt(path()));
  ASSERT_TRUE(preferences.saveConfig(kDocument).ok());
  const QByteArray before = readFile(path());

  Json bigger = kDocument;
  bigger["profiles"] = std::string(64 * 1024, 'x');
  {
    FileSizeLimit limit(before.size() + 64);
    if (!limit.active()) GTEST_SKIP() << "cannot limit the file size here";
    const auto saved = preferences.saveConfig(bigger);
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.error().code, prefs::PrefsError::writeFailed);
  }
  EXPECT_EQ(readFile(path()), before);
  EXPECT_EQ(preferences.getConfigMap()->dump(), kDocument.dump());
  EXPECT_EQ(Preferences(Preferences::openerAt(path())).getConfigMap()->dump(), kDocument.dump());
}

TEST_F(PreferencesTest, FailedClearOfTheOldPatchIsLoggedNotPassedOn) {
  Preferences preferences(Preferences::openerAt(path()));
  ASSERT_TRUE(preferences.store()->setString(kClashConfigKey, R"({"mixed-port": 7890})").ok());
  // The file turning into a folder fails every save, for root as well.
  ASSERT_TRUE(QFile::remove(path()));
  ASSERT_TRUE(QDir().mkdir(path()));

  LogCapture log;
  preferences.clearClashConfig();
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.lines()[0].level, LogLevel::warning);
  EXPECT_EQ(log.lines()[0].text.rfind("[APP] clearClashConfig error prefs.write_failed: ", 0), 0u) << log.lines()[0].text;
  EXPECT_EQ(preferences.getClashConfigMap()->dump(), R"({"mixed-port":7890})");

  ASSERT_TRUE(QDir(path()).removeRecursively());
  preferences.clearClashConfig();
  EXPECT_EQ(preferences.getClashConfigMap(), std::nullopt);
  EXPECT_EQ(log.lines().size(), 1u);
}

TEST_F(PreferencesTest, StoreOpensOnceAndAnUnavailableOneReadsEmptyWithoutWarnings) {
  QFile blocker(dir.filePath(QStringLiteral("file")));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  const std::pair<const char*, Preferences::Opener> unavailable[] = {
      {"no store", [] { return std::unique_ptr<prefs::PrefsStore>(); }},
      {"throws", []() -> std::unique_ptr<prefs::PrefsStore> { throw std::runtime_error("no platform"); }},
      {"folder is a file", Preferences::openerAt(dir.filePath(QStringLiteral("file/preferences.json")))},
  };
  for (const auto& [name, opener] : unavailable) {
    SCOPED_TRACE(name);
    opened = 0;
    LogCapture log;
    Preferences preferences(countingOpener(opener));
    for (int round = 0; round < 2; ++round) {
      EXPECT_FALSE(preferences.isAvailable());
      EXPECT_EQ(preferences.getVersion().valueOr(-1), 0);
      EXPECT_EQ(preferences.getUpgradeVersion().valueOr(-1), 0);
      EXPECT_EQ(preferences.getConfigMap(), std::nullopt);
      EXPECT_EQ(preferences.getAppliedConfigMd5(), std::nullopt);
      const auto saved = preferences.saveConfig(kDocument);
      ASSERT_TRUE(saved.ok());
      EXPECT_FALSE(*saved);
      EXPECT_TRUE(preferences.setVersion(1).ok());
      EXPECT_TRUE(preferences.clearPreferences().ok());
      preferences.clearClashConfig();
    }
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(log.lines().empty());
  }

  opened = 0;
  Preferences available(countingOpener(Preferences::openerAt(path())));
  EXPECT_TRUE(available.isAvailable());
  ASSERT_TRUE(available.setVersion(1).ok());
  EXPECT_EQ(available.getVersion().valueOr(-1), 1);
  EXPECT_EQ(opened, 1);
}

TEST_F(PreferencesTest, DamagedFileIsReportedOnceAndStartsEmpty) {
  ASSERT_TRUE(QDir().mkpath(QFileInfo(path()).absolutePath()));
  QFile file(path());
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("{\"config\": ");
  file.close();

  LogCapture log;
  Preferences preferences(Preferences::openerAt(path()));
  EXPECT_TRUE(preferences.isAvailable());
  EXPECT_EQ(preferences.getConfigMap(), std::nullopt);
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.lines()[0].level, LogLevel::warning);
  EXPECT_EQ(log.lines()[0].text.rfind("[APP] Preferences were damaged: ", 0), 0u);
}

// Where the damaged file went stays known after the store is read again, and the current
// profile is read from the copy only when its number is whole.
TEST_F(PreferencesTest, TheDamagedCopyAndTheProfileItStillNames) {
  ASSERT_TRUE(QDir().mkpath(QFileInfo(path()).absolutePath()));
  QFile file(path());
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(R"({"config":"{\"currentProfileId\":1234,\"hotKeyActions\":[{\"act)");
  file.close();
  LogCapture log;
  Preferences preferences(Preferences::openerAt(path()));
  ASSERT_TRUE(preferences.saveConfig(kDocument).ok());
  preferences.reload();
  EXPECT_EQ(preferences.damagedCopy(), path() + QStringLiteral(".damaged"));
  EXPECT_EQ(preferences.damagedCopyProfileId(), 1234);
  EXPECT_EQ(Preferences(Preferences::openerAt(path())).damagedCopy(), std::nullopt);

  struct Case {
    const char* bytes;
    std::optional<std::int64_t> id;
  };
  for (const Case& c : {Case{R"({"config":"{\"currentProfileId\":7}"})", 7},
                        Case{R"({"currentProfileId": -3, "x)", -3},
                        Case{R"({"config":"{\"currentProfileId\":123)", std::nullopt},
                        Case{R"({"config":"{\"currentProfileId\":null,)", std::nullopt},
                        Case{R"({"config":"{\"hotKeyActions\":[)", std::nullopt}}) {
    EXPECT_EQ(currentProfileIdIn(QByteArray(c.bytes)), c.id) << c.bytes;
  }
}

TEST_F(PreferencesTest, MarkersAndOtherKeysLiveInTheSameStore) {
  Preferences preferences(Preferences::openerAt(path()));
  EXPECT_EQ(initialTlsPendingKey("stable"), "xb_initial_tls_pending_v1_stable");
  ASSERT_TRUE(preferences.store()->setBool(initialTlsPendingKey("stable"), true).ok());
  ASSERT_TRUE(preferences.store()->setString(kAppliedConfigMd5Key, "0123abcd").ok());
  EXPECT_EQ(preferences.getAppliedConfigMd5(), "0123abcd");

  ASSERT_TRUE(preferences.clearPreferences().ok());
  EXPECT_TRUE(preferences.store()->keys().empty());
  EXPECT_EQ(Preferences(Preferences::openerAt(path())).getAppliedConfigMd5(), std::nullopt);
}

}  // namespace
}  // namespace korvel::common
