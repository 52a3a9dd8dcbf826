#include "korvel_app/startup/legacy_preferences.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <nlohmann/json.hpp>

#include "platform/securestore/memory_secure_store.h"
#include "platform/process/command_runner.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/temp_dir.h"

namespace korvel::startup {
namespace {

using korvel::testing::runUntilComplete;

const std::string kKey = "xb_access_token_v1_brand_a_record_v2";
const std::string kPrefixed = std::string(kLegacyKeyPrefix) + kKey;

std::string record(Json changes = Json::object()) {
  Json value = {{"version", 2}, {"backend", "fallback"}, {"value", "c2VhbGVk"}};
  value.update(changes);
  for (auto it = changes.begin(); it != changes.end(); ++it)
    if (it->is_null()) value.erase(it.key());
  return value.dump();
}

TEST(LegacyPreferences, TheTokenRecordKeyCarriesTheEncodedFlavour) {
  EXPECT_EQ(xbTokenRecordKey("brand_a"), kKey);
  EXPECT_EQ(xbTokenRecordKey("a b"), "xb_access_token_v1_a%20b_record_v2");
}

TEST(LegacyPreferences, OnlyOneDistinctAcceptableRecordIsTaken) {
  struct Case {
    const char* name;
    Json map;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"plain key", {{kKey, record()}}, record()},
      {"prefixed key only", {{kPrefixed, record()}}, record()},
      {"same text under both", {{kKey, record()}, {kPrefixed, record()}}, record()},
      {"two different texts", {{kKey, record()}, {kPrefixed, record({{"value", "b3RoZXI="}})}}, std::nullopt},
      {"without a value", {{kKey, record({{"value", nullptr}})}}, record({{"value", nullptr}})},
      {"version 1", {{kKey, record({{"version", 1}})}}, std::nullopt},
      {"with a key entry", {{kKey, record({{"key", "k"}})}}, std::nullopt},
      {"another backend", {{kKey, record({{"backend", "keychain"}})}}, std::nullopt},
      {"a value that is no text", {{kKey, record({{"value", 5}})}}, std::nullopt},
      {"malformed JSON", {{kKey, "{not json"}}, std::nullopt},
      {"not a text", {{kKey, 42}}, std::nullopt},
      {"nothing", Json::object(), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(legacyTokenRecord(c.map, "brand_a"), c.expected) << c.name;
  EXPECT_EQ(legacyTokenRecord({{xbTokenRecordKey("brand_c"), record()}}, "brand_c"), std::nullopt)
      << "an unknown flavour";
}

class LegacyImportTest : public ::testing::Test {
 protected:
  LegacyImportTest() {
    runner.respond = [this](const process::FakeCommandRunner::Call&) { return plutilAnswer; };
  }

  QString plistPath() const { return dir.filePath("home/Library/Preferences/org.korvel.plist"); }
  void writePlist(qint64 size = 64) {
    QDir().mkpath(QFileInfo(plistPath()).path());
    QFile file(plistPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(size, 'p'));
  }
  void import() {
    runUntilComplete(importLegacyPreferences(
        LegacyImport{&secrets, &runner, dir.filePath("home"), "brand_a"}));
  }
  std::optional<std::string> stored() { return *runUntilComplete(secrets.read(kKey)); }

  korvel::testing::TempDir dir;
  securestore::MemorySecureStore secrets;
  process::FakeCommandRunner runner;
  process::CommandResult plutilAnswer{0, Json{{kPrefixed, record()}}.dump(), ""};
};

TEST_F(LegacyImportTest, TheRecordIsCopiedOnceThroughPlutilIntoSecureStorage) {
  writePlist();
  import();
  EXPECT_EQ(stored(), record());
  ASSERT_EQ(runner.calls.size(), 1u);
  EXPECT_EQ(runner.calls[0].executable, "/usr/bin/plutil");
  EXPECT_EQ(runner.calls[0].arguments,
            (std::vector<std::string>{"-convert", "json", "-o", "-", plistPath().toStdString()}));

  import();
  EXPECT_EQ(runner.calls.size(), 1u) << "a stored entry is not looked for again";
}

TEST_F(LegacyImportTest, AStoredOrUnreadableEntryIsNeverOverwrittenAndAFailedWriteStopsTheStart) {
  ASSERT_TRUE(runUntilComplete(secrets.write(kKey, "mine")));
  writePlist();
  import();
  EXPECT_EQ(stored(), "mine");
  EXPECT_TRUE(runner.calls.empty());

  ASSERT_TRUE(runUntilComplete(secrets.remove(kKey)));
  secrets.failWith(Error{.code = securestore::SecureStoreError::unavailable, .message = "locked"});
  import();
  EXPECT_TRUE(runner.calls.empty()) << "an entry that cannot be read is not replaced";

  // Readable but not writable: the import fails with its own text.
  class ReadOnly : public securestore::SecureStore {
   public:
    QCoro::Task<Result<std::optional<std::string>>> read(std::string) override {
      co_return Result<std::optional<std::string>>(std::nullopt);
    }
    QCoro::Task<Result<void>> write(std::string, std::string) override {
      co_return Result<void>(Error{.code = securestore::SecureStoreError::writeFailed, .message = "denied"});
    }
    QCoro::Task<Result<void>> remove(std::string) override { co_return Result<void>(); }
  } readOnly;
  try {
    runUntilComplete(importLegacyPreferences(LegacyImport{&readOnly, &runner, dir.filePath("home"), "brand_a"}));
    ADD_FAILURE() << "no failure";
  } catch (const std::exception& error) {
    EXPECT_STREQ(error.what(), "Brand preference migration could not be saved");
  }
}

TEST_F(LegacyImportTest, WithoutAnOlderFileTheSecureStoreIsNotAsked) {
  // A keyring round trip on every start would hold back the first frame.
  class Counting : public securestore::SecureStore {
   public:
    QCoro::Task<Result<std::optional<std::string>>> read(std::string) override {
      ++reads;
      co_return Result<std::optional<std::string>>(std::nullopt);
    }
    QCoro::Task<Result<void>> write(std::string, std::string) override { co_return Result<void>(); }
    QCoro::Task<Result<void>> remove(std::string) override { co_return Result<void>(); }
    int reads = 0;
  } counting;
  runUntilComplete(importLegacyPreferences(LegacyImport{&counting, &runner, dir.filePath("home"), "brand_a"}));
  EXPECT_EQ(counting.reads, 0);
  writePlist();
  plutilAnswer = {1, "", "bad plist"};
  runUntilComplete(importLegacyPreferences(LegacyImport{&counting, &runner, dir.filePath("home"), "brand_a"}));
  EXPECT_GT(counting.reads, 0);
}

TEST_F(LegacyImportTest, UnreadableSourcesImportNothingSilently) {
  import();  // no file
  writePlist(3 * 1024 * 1024);
  import();  // too large to read
  EXPECT_TRUE(runner.calls.empty());

  writePlist();
  plutilAnswer = {1, "", "bad plist"};
  import();
  plutilAnswer = {0, "[1, 2]", ""};
  import();
  plutilAnswer = {0, Json{{kKey, record()}, {kPrefixed, record({{"value", "b3RoZXI="}})}}.dump(), ""};
  import();
  runner.respond = {};  // plutil cannot be started
  import();
  EXPECT_EQ(stored(), std::nullopt);

  runUntilComplete(importLegacyPreferences(LegacyImport{&secrets, &runner, std::nullopt, "brand_a"}));
  EXPECT_EQ(stored(), std::nullopt) << "without HOME";
}

}  // namespace
}  // namespace korvel::startup
