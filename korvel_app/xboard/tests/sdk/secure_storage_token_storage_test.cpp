#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "korvel_app/common/preferences.h"
#include "korvel_app/xboard/sdk/secure_storage_token_storage.h"
#include "platform/async/completer.h"
#include "platform/prefs/prefs_store.h"
#include "platform/securestore/file_secure_store.h"
#include "platform/securestore/memory_secure_store.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/manual_clock.h"

namespace korvel::xboard {
namespace {

using namespace std::chrono_literals;
using korvel::testing::runUntilComplete;
using korvel::testing::TaskProbe;

constexpr const char* kFlavour = "brand_a";
const std::string kBase = "xb_access_token_v1_brand_a";
const std::string kRecordKey = "xb_access_token_v1_brand_a_record_v2";
const std::string kToken = "tok-3f9a-secret";

// A keyring that does what the test tells it: refuse writes, keep something else than was
// written, never answer, lose items.
class ScriptedSecureStore final : public securestore::SecureStore {
 public:
  bool refuseWrites = false;
  bool failReads = false;
  bool garbleWrites = false;
  bool hangWrites = false;
  std::map<std::string, std::string> items;
  int writes = 0;
  std::vector<std::string> removed;
  // The answers of the writes left hanging, kept here so that a test can give or drop them.
  std::vector<async::Completer<void>> hung;

  // The hanging writes go on as if the keyring had answered only now.
  void answerHungWrites() {
    for (async::Completer<void>& answer : std::exchange(hung, {})) answer.complete();
  }

  QCoro::Task<Result<std::optional<std::string>>> read(std::string key) override {
    if (failReads) co_return Result<std::optional<std::string>>(failure("read"));
    const auto found = items.find(key);
    co_return found == items.end() ? std::optional<std::string>() : std::optional<std::string>(found->second);
  }
  QCoro::Task<Result<void>> write(std::string key, std::string secret) override {
    ++writes;
    if (hangWrites) {
      QCoro::Task<void> answered = hung.emplace_back().future();
      co_await std::move(answered);
    }
    if (refuseWrites) co_return Result<void>(failure("write"));
    items[key] = garbleWrites ? secret + "?" : secret;
    co_return Result<void>();
  }
  QCoro::Task<Result<void>> remove(std::string key) override {
    removed.push_back(key);
    items.erase(key);
    co_return Result<void>();
  }

 private:
  static Error failure(std::string_view what) {
    return Error{.code = securestore::SecureStoreError::accessDenied, .message = std::string(what) + " refused"};
  }
};

struct TokenStorageFixture : ::testing::Test {
  QTemporaryDir dir;
  QString prefsPath = dir.filePath("preferences.json");
  common::Preferences preferences{common::Preferences::openerAt(prefsPath)};
  std::shared_ptr<ScriptedSecureStore> keyring = std::make_shared<ScriptedSecureStore>();
  std::shared_ptr<securestore::FileSecureStore> file =
      std::make_shared<securestore::FileSecureStore>(dir.filePath("secrets/token_store.json"));
  korvel::testing::ManualClock clock;
  int degraded = 0;

  std::unique_ptr<RecoveringTokenStorage> make() {
    return std::make_unique<RecoveringTokenStorage>(TokenStorageSettings{.flavourId = kFlavour,
                                                                         .preferences = &preferences,
                                                                         .secure = keyring,
                                                                         .fallback = file,
                                                                         .onDegraded = [this] { ++degraded; },
                                                                         .clock = &clock});
  }
  nlohmann::json record() {
    preferences.reload();
    const auto text = preferences.store()->getString(kRecordKey);
    return text ? nlohmann::json::parse(*text) : nlohmann::json();
  }
  void storeRecord(const std::string& text) { ASSERT_TRUE(preferences.store()->setString(kRecordKey, text).ok()); }
  std::string fileItem(const std::string& name) {
    return runUntilComplete(file->read(name)).value().value_or("<none>");
  }
  // Runs a task that waits on the manual clock, moving it a second at a time.
  template <class T>
  auto runOnClock(QCoro::Task<T> task) {
    TaskProbe<T> probe(std::move(task));
    for (int second = 0; second < 60 && !probe.done(); ++second) {
      korvel::testing::processEventsUntil([&] { return probe.done(); }, 20ms);
      if (!probe.done()) clock.advance(1s);
    }
    EXPECT_TRUE(probe.done());
    return probe.get();
  }
};

TEST_F(TokenStorageFixture, NamesComeFromTheFlavour) {
  EXPECT_EQ(tokenBaseName("brand_a"), kBase);
  EXPECT_EQ(xbTokenRecordKey("brand_a"), kRecordKey);
  EXPECT_EQ(tokenBaseName("a b/c"), "xb_access_token_v1_a%20b%2Fc");
}

TEST_F(TokenStorageFixture, AWorkingKeyringHoldsTheTokenInOneNewItemPerWrite) {
  auto storage = make();
  runUntilComplete(storage->ready());
  // The probe left nothing behind and the record names no item yet.
  EXPECT_TRUE(keyring->items.empty());
  EXPECT_EQ(record(), nlohmann::json({{"version", 4}, {"backend", "secure"}}));

  runUntilComplete(storage->writeToken("first"));
  const std::string firstItem = record()["key"];
  runUntilComplete(storage->writeToken(kToken));
  const std::string secondItem = record()["key"];
  EXPECT_NE(firstItem, secondItem);
  ASSERT_EQ(keyring->items.size(), 1u);
  EXPECT_EQ(keyring->items.begin()->first, secondItem);
  EXPECT_TRUE(secondItem.starts_with(kBase + "_"));
  EXPECT_EQ(secondItem.size(), kBase.size() + 1 + 24);
  EXPECT_EQ(runUntilComplete(storage->readToken()), kToken);

  // Another run reads the same token from the record.
  EXPECT_EQ(runUntilComplete(make()->readToken()), kToken);
  EXPECT_EQ(degraded, 0);

  runUntilComplete(storage->deleteToken());
  EXPECT_TRUE(keyring->items.empty());
  EXPECT_EQ(record(), nlohmann::json({{"version", 4}, {"backend", "secure"}}));
  EXPECT_EQ(runUntilComplete(storage->readToken()), std::nullopt);
}

TEST_F(TokenStorageFixture, RefusedKeyringWritesGoToTheFileAndStayThere) {
  struct Case {
    const char* name;
    void (*arm)(ScriptedSecureStore&);
  };
  const Case cases[] = {
      {"refused", [](ScriptedSecureStore& k) { k.refuseWrites = true; }},
      {"reads back differently", [](ScriptedSecureStore& k) { k.garbleWrites = true; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(preferences.store()->clear().ok());
    keyring = std::make_shared<ScriptedSecureStore>();
    degraded = 0;
    auto storage = make();
    runUntilComplete(storage->writeToken("before"));
    c.arm(*keyring);
    runUntilComplete(storage->writeToken(kToken));

    EXPECT_EQ(record()["backend"], "fallback");
    EXPECT_EQ(fileItem(record()["key"]), kToken);
    // Neither the refused new item nor the earlier one stays in the keyring.
    EXPECT_TRUE(keyring->items.empty());
    EXPECT_EQ(degraded, 1);

    // The storage stays on the file, also once the keyring works again.
    *keyring = ScriptedSecureStore();
    runUntilComplete(storage->writeToken("after"));
    EXPECT_EQ(record()["backend"], "fallback");
    EXPECT_EQ(runUntilComplete(storage->readToken()), "after");
    EXPECT_TRUE(keyring->items.empty());
    EXPECT_EQ(degraded, 1);
    // A new storage over the file record reports its degradation once too.
    auto later = make();
    EXPECT_EQ(runUntilComplete(later->readToken()), "after");
    EXPECT_EQ(degraded, 2);
  }
}

TEST_F(TokenStorageFixture, TheFirstUseOfABrokenKeyringStartsOnTheFile) {
  keyring->refuseWrites = true;
  auto storage = make();
  runUntilComplete(storage->ready());
  EXPECT_EQ(record(), nlohmann::json({{"version", 4}, {"backend", "fallback"}}));
  EXPECT_EQ(degraded, 1);
  runUntilComplete(storage->writeToken(kToken));
  EXPECT_EQ(fileItem(record()["key"]), kToken);
  EXPECT_EQ(degraded, 1);

  // A delete keeps the backend and removes the file's item.
  const std::string item = record()["key"];
  runUntilComplete(storage->deleteToken());
  EXPECT_EQ(record(), nlohmann::json({{"version", 4}, {"backend", "fallback"}}));
  EXPECT_EQ(fileItem(item), "<none>");
}

TEST_F(TokenStorageFixture, AVanishedItemKeepsTheTokenThisStorageSaw) {
  auto storage = make();
  runUntilComplete(storage->writeToken(kToken));
  keyring->items.clear();
  EXPECT_EQ(runUntilComplete(storage->readToken()), kToken);
  EXPECT_EQ(record()["backend"], "fallback");
  EXPECT_EQ(fileItem(record()["key"]), kToken);
  EXPECT_EQ(degraded, 1);

  // A storage that never saw the token has none to keep.
  ASSERT_TRUE(preferences.store()->clear().ok());
  keyring = std::make_shared<ScriptedSecureStore>();
  runUntilComplete(make()->writeToken(kToken));
  keyring->failReads = true;
  degraded = 0;
  EXPECT_EQ(runUntilComplete(make()->readToken()), std::nullopt);
  EXPECT_EQ(record(), nlohmann::json({{"version", 4}, {"backend", "fallback"}}));
  EXPECT_EQ(degraded, 1);
}

TEST_F(TokenStorageFixture, DamagedRecordsAreReplacedByAnEmptyFileRecord) {
  const std::string good = kBase + "_AAAAAAAAAAAAAAAAAAAAAAAA";
  const std::string damaged[] = {
      R"({"version":3,"backend":"secure","key":")" + good + R"("})",
      R"({"version":4,"backend":"secure","key":"other_flavour_AAAAAAAAAAAAAAAAAAAAAAAA"})",
      R"({"version":4,"backend":"secure","key":")" + kBase + R"(AAAA"})",
      R"({"version":4,"backend":"cloud"})",
      R"({"version":"4","backend":"secure"})",
      R"({"version":4,"backend":"fallback","value":"c2VjcmV0"})",
      R"({"version":4,"backend":"secure","key":7})",
      R"(["version",4])",
      "not json",
  };
  for (const std::string& text : damaged) {
    SCOPED_TRACE(text);
    storeRecord(text);
    degraded = 0;
    keyring->items[good] = kToken;
    auto storage = make();
    EXPECT_EQ(runUntilComplete(storage->readToken()), std::nullopt);
    EXPECT_EQ(record(), nlohmann::json({{"version", 4}, {"backend", "fallback"}}));
    EXPECT_EQ(degraded, 1);
    // The token is lost, the storage is not: the next sign-in is kept.
    runUntilComplete(storage->writeToken("next"));
    EXPECT_EQ(runUntilComplete(storage->readToken()), "next");
    EXPECT_EQ(runUntilComplete(make()->readToken()), "next");
    runUntilComplete(storage->deleteToken());
    EXPECT_EQ(record()["backend"], "fallback") << "a delete keeps the backend";
  }
  // The same record with version 4 and the right prefix is read.
  storeRecord(R"({"version":4,"backend":"secure","key":")" + good + R"("})");
  degraded = 0;
  EXPECT_EQ(runUntilComplete(make()->readToken()), kToken);
  EXPECT_EQ(degraded, 0);
}

TEST_F(TokenStorageFixture, AKeyringThatNeverAnswersCostsFiveSecondsAndTheTokenGoesToTheFile) {
  auto storage = make();
  runUntilComplete(storage->ready());
  keyring->hangWrites = true;
  const auto start = clock.now();
  runOnClock(storage->writeToken(kToken));
  EXPECT_GE(clock.now() - start, 5s);
  EXPECT_LT(clock.now() - start, 7s);
  EXPECT_EQ(record()["backend"], "fallback");
  EXPECT_EQ(fileItem(record()["key"]), kToken);

  // The keyring's late answer leaves no item behind.
  ASSERT_EQ(keyring->hung.size(), 1u);
  const std::size_t removedBefore = keyring->removed.size();
  keyring->answerHungWrites();
  korvel::testing::processEventsUntil([&] { return keyring->removed.size() > removedBefore; },
                                      korvel::testing::kSafetyTimeout);
  ASSERT_EQ(keyring->removed.size(), removedBefore + 1);
  EXPECT_TRUE(keyring->removed.back().starts_with(kBase + "_")) << keyring->removed.back();
  EXPECT_TRUE(keyring->items.empty());
}

TEST_F(TokenStorageFixture, OperationsRunOneAtATimeAndAFailureStopsOnlyItsOwn) {
  auto storage = make();
  runUntilComplete(storage->ready());
  keyring->hangWrites = true;
  TaskProbe<void> slow(storage->writeToken("slow"));
  TaskProbe<std::optional<std::string>> read(storage->readToken());
  korvel::testing::processEventsUntil([] { return false; }, 20ms);
  EXPECT_FALSE(read.done());
  clock.advance(6s);
  korvel::testing::processEventsUntil([&] { return read.done(); }, korvel::testing::kSafetyTimeout);
  EXPECT_EQ(read.get(), "slow");
  // A hung keyring call that goes away without an answer still has its item deleted.
  ASSERT_EQ(keyring->hung.size(), 1u);
  const std::size_t removedBefore = keyring->removed.size();
  keyring->hung.clear();
  korvel::testing::processEventsUntil([&] { return keyring->removed.size() > removedBefore; },
                                      korvel::testing::kSafetyTimeout);
  EXPECT_EQ(keyring->removed.size(), removedBefore + 1);

  // A record that cannot be committed fails the write; the next operation runs.
  common::Preferences noStore{[] { return std::unique_ptr<prefs::PrefsStore>(); }};
  auto broken = std::make_unique<RecoveringTokenStorage>(
      TokenStorageSettings{.flavourId = kFlavour, .preferences = &noStore, .secure = keyring, .fallback = file});
  keyring->hangWrites = false;
  try {
    runUntilComplete(broken->writeToken(kToken));
    ADD_FAILURE() << "the write did not fail";
  } catch (const TokenStorageError& error) {
    EXPECT_STREQ(error.what(), kTokenCommitRejected);
  }
  EXPECT_THROW(runUntilComplete(broken->readToken()), TokenStorageError);
}

TEST_F(TokenStorageFixture, ThePreferencesFileNeverHoldsTheToken) {
  auto storage = make();
  runUntilComplete(storage->writeToken(kToken));
  keyring->refuseWrites = true;
  runUntilComplete(storage->writeToken(kToken + "-2"));
  keyring->items.clear();
  EXPECT_EQ(runUntilComplete(storage->readToken()), kToken + "-2");
  QFile stored(prefsPath);
  ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
  const QByteArray bytes = stored.readAll();
  EXPECT_TRUE(bytes.contains(QByteArray::fromStdString(kRecordKey)));
  EXPECT_FALSE(bytes.contains("tok-3f9a")) << bytes.toStdString();
  EXPECT_FALSE(bytes.contains(QByteArray::fromStdString(kToken).toBase64())) << bytes.toStdString();
}

TEST(UnavailableTokenStorage, IsReadyAndRefusesEverythingElse) {
  UnavailableTokenStorage storage;
  runUntilComplete(storage.ready());
  for (int call = 0; call < 3; ++call) {
    SCOPED_TRACE(call);
    try {
      if (call == 0) runUntilComplete(storage.readToken());
      if (call == 1) runUntilComplete(storage.writeToken(kToken));
      if (call == 2) runUntilComplete(storage.deleteToken());
      ADD_FAILURE() << "did not fail";
    } catch (const TokenStorageError& error) {
      EXPECT_STREQ(error.what(), kTokenConfigurationUnavailable);
    }
  }
}

}  // namespace
}  // namespace korvel::xboard
