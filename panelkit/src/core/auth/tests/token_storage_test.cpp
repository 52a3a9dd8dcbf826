#include "panelkit/src/core/auth/shared_preferences_token_storage.h"
#include "panelkit/src/core/auth/token_storage.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QtGlobal>
#include <functional>
#include <memory>
#include <ostream>
#include <stdexcept>

#include "panelkit/src/core/logging/tests/sdk_log_capture.h"
#include "platform/async/completer.h"
#include "platform/securestore/file_secure_store.h"
#include "platform/securestore/memory_secure_store.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/temp_dir.h"

namespace korvel::panelkit {
namespace {

using korvel::testing::runUntilComplete;
using korvel::testing::TaskProbe;

std::optional<std::string> readNow(TokenStorage& storage) { return runUntilComplete(storage.readToken()); }

// The text of the failure a task ends with; empty when it succeeds.
template <typename T>
std::string failureOf(QCoro::Task<T> task) {
  try {
    runUntilComplete(std::move(task));
  } catch (const std::exception& e) {
    return e.what();
  }
  return {};
}

SharedPreferencesTokenStorage::Opener opening(std::shared_ptr<securestore::SecureStore> store) {
  return [store]() -> QCoro::Task<std::shared_ptr<securestore::SecureStore>> {
    co_return std::shared_ptr<securestore::SecureStore>(store);
  };
}

// ---- what every storage does ----

struct StorageMaker {
  const char* name;
  std::function<std::unique_ptr<TokenStorage>(const korvel::testing::TempDir&)> make;
  friend void PrintTo(const StorageMaker& maker, std::ostream* os) { *os << maker.name; }
};

class TokenStorageContract : public ::testing::TestWithParam<StorageMaker> {
 protected:
  std::unique_ptr<TokenStorage> makeStorage() { return GetParam().make(_dir); }
  korvel::testing::TempDir _dir;
};

TEST_P(TokenStorageContract, ReadsBackWhatWasWrittenUntilDeleted) {
  auto storage = makeStorage();
  runUntilComplete(storage->ready());
  EXPECT_EQ(readNow(*storage), std::nullopt);
  // Deleting what is not there is no failure.
  runUntilComplete(storage->deleteToken());

  runUntilComplete(storage->writeToken("first"));
  runUntilComplete(storage->writeToken("second"));
  // Reading leaves the token where it is.
  EXPECT_EQ(readNow(*storage), std::optional<std::string>("second"));
  EXPECT_EQ(readNow(*storage), std::optional<std::string>("second"));
  runUntilComplete(storage->writeToken(""));
  EXPECT_EQ(readNow(*storage), std::optional<std::string>(""));
  runUntilComplete(storage->deleteToken());
  EXPECT_EQ(readNow(*storage), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(
    Storages, TokenStorageContract,
    ::testing::Values(
        StorageMaker{"Memory",
                     [](const korvel::testing::TempDir&) -> std::unique_ptr<TokenStorage> {
                       return std::make_unique<MemoryTokenStorage>();
                     }},
        StorageMaker{"SecureStoreInMemory",
                     [](const korvel::testing::TempDir&) -> std::unique_ptr<TokenStorage> {
                       return std::make_unique<SharedPreferencesTokenStorage>(
                           opening(std::make_shared<securestore::MemorySecureStore>()));
                     }},
        StorageMaker{"SecureStoreInAFile",
                     [](const korvel::testing::TempDir& dir) -> std::unique_ptr<TokenStorage> {
                       return std::make_unique<SharedPreferencesTokenStorage>(
                           opening(std::make_shared<securestore::FileSecureStore>(dir.filePath("secrets.json"))));
                     }}),
    [](const ::testing::TestParamInfo<StorageMaker>& info) { return std::string(info.param.name); });

// ---- the memory storage ----

TEST(MemoryTokenStorage, IsReadyAtOnceAndKeepsNothingAcrossInstances) {
  MemoryTokenStorage first;
  MemoryTokenStorage second;
  // Both readiness tasks end without the event loop turning: the shared future is complete.
  TaskProbe<void> firstReady(first.ready());
  TaskProbe<void> secondReady(second.ready());
  EXPECT_TRUE(firstReady.done());
  EXPECT_TRUE(secondReady.done());

  runUntilComplete(first.writeToken("abc"));
  EXPECT_EQ(readNow(second), std::nullopt);
  MemoryTokenStorage third;
  EXPECT_EQ(readNow(third), std::nullopt);
}

// ---- the secure store storage ----

TEST(SharedPreferencesTokenStorage, KeepsTheTokenUnderItsKeyAcrossInstances) {
  korvel::testing::TempDir dir;
  const QString path = dir.filePath("secrets.json");
  {
    SharedPreferencesTokenStorage storage(opening(std::make_shared<securestore::FileSecureStore>(path)));
    runUntilComplete(storage.writeToken("tok-1"));
  }
  // As after a new start of the process.
  SharedPreferencesTokenStorage again(opening(std::make_shared<securestore::FileSecureStore>(path)));
  EXPECT_EQ(readNow(again), std::optional<std::string>("tok-1"));

  securestore::FileSecureStore file(path);
  EXPECT_EQ(runUntilComplete(file.read("xboard_token")).value(), std::optional<std::string>("tok-1"));
}

TEST(SharedPreferencesTokenStorage, CallsMadeBeforeTheStoreIsOpenWaitForIt) {
  auto store = std::make_shared<securestore::MemorySecureStore>();
  async::Completer<void> opened;
  SharedPreferencesTokenStorage storage([store, opened]() -> QCoro::Task<std::shared_ptr<securestore::SecureStore>> {
    co_await opened;
    co_return std::shared_ptr<securestore::SecureStore>(store);
  });
  TaskProbe<void> writing(storage.writeToken("early"));
  TaskProbe<void> ready(storage.ready());
  QCoreApplication::processEvents();
  EXPECT_FALSE(writing.done());
  EXPECT_FALSE(ready.done());

  opened.complete();
  ASSERT_TRUE(korvel::testing::processEventsUntil([&] { return writing.done() && ready.done(); },
                                                  korvel::testing::kSafetyTimeout));
  writing.get();
  EXPECT_EQ(store->contents().at("xboard_token"), "early");
}

// The default home: the platform's secure store, here the user-only file where no keyring
// runs, in Qt's test folders.
class DefaultSecureStore : public ::testing::Test {
 protected:
  void SetUp() override {
    _savedBus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    _hadBus = qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS");
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/korvel-test-bus");
    QStandardPaths::setTestModeEnabled(true);
    _path = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/secure_store.json");
    QFile::remove(_path);
  }
  void TearDown() override {
    QFile::remove(_path);
    QStandardPaths::setTestModeEnabled(false);
    if (_hadBus) qputenv("DBUS_SESSION_BUS_ADDRESS", _savedBus);
    else qunsetenv("DBUS_SESSION_BUS_ADDRESS");
  }

  QString _path;

 private:
  QByteArray _savedBus;
  bool _hadBus = false;
};

TEST_F(DefaultSecureStore, KeepsTheTokenInThePlatformSecureStore) {
  {
    SharedPreferencesTokenStorage storage;
    runUntilComplete(storage.writeToken("tok-default"));
  }
  SharedPreferencesTokenStorage again;
  EXPECT_EQ(readNow(again), std::optional<std::string>("tok-default"));
  securestore::FileSecureStore file(_path);
  EXPECT_EQ(runUntilComplete(file.read("xboard_token")).value(), std::optional<std::string>("tok-default"));
}

// A store that cannot be opened: the readiness fails once, and every call fails with its error.
TEST(SharedPreferencesTokenStorage, AStoreThatCannotBeOpenedFailsEveryCallAlike) {
  SdkLogCapture log;
  async::Completer<void> opened;
  SharedPreferencesTokenStorage storage([opened]() -> QCoro::Task<std::shared_ptr<securestore::SecureStore>> {
    co_await opened;
    throw std::runtime_error("keyring locked");
  });
  // Waiting before and after the failure sees the same error.
  TaskProbe<std::optional<std::string>> earlyRead(storage.readToken());
  opened.complete();
  ASSERT_TRUE(korvel::testing::processEventsUntil([&] { return earlyRead.done(); }, korvel::testing::kSafetyTimeout));
  EXPECT_THROW(earlyRead.get(), std::runtime_error);

  EXPECT_EQ(failureOf(storage.ready()), "keyring locked");
  EXPECT_EQ(failureOf(storage.readToken()), "keyring locked");
  EXPECT_EQ(failureOf(storage.writeToken("t")), "keyring locked");
  EXPECT_EQ(failureOf(storage.deleteToken()), "keyring locked");

  ASSERT_EQ(log.entries().size(), 1u);
  EXPECT_EQ(log.entries()[0].message, "[SharedPreferencesTokenStorage] init failed");
  EXPECT_EQ(log.entries()[0].level, LogLevel::error);
  EXPECT_EQ(log.entries()[0].error, "keyring locked");
}

// An open store whose calls fail: a read gives no token, a write or delete fails the caller.
TEST(SharedPreferencesTokenStorage, FailuresOfTheStoreAreLoggedAndOnlyReadsSwallowThem) {
  SdkLogCapture log;
  auto store = std::make_shared<securestore::MemorySecureStore>();
  ASSERT_TRUE(runUntilComplete(store->write("xboard_token", "kept")).ok());
  store->failWith(Error{.code = securestore::SecureStoreError::accessDenied, .message = "denied"});
  SharedPreferencesTokenStorage storage(opening(store));
  runUntilComplete(storage.ready());

  EXPECT_EQ(readNow(storage), std::nullopt);
  EXPECT_NE(failureOf(storage.writeToken("new")).find("denied"), std::string::npos);
  EXPECT_NE(failureOf(storage.deleteToken()).find("denied"), std::string::npos);

  EXPECT_EQ(log.count("[SharedPreferencesTokenStorage] readToken failed"), 1u);
  EXPECT_EQ(log.count("[SharedPreferencesTokenStorage] writeToken failed"), 1u);
  EXPECT_EQ(log.count("[SharedPreferencesTokenStorage] deleteToken failed"), 1u);
  for (const auto& entry : log.entries()) EXPECT_EQ(entry.error.find("new"), std::string::npos) << entry.error;
  store->failWith(std::nullopt);
  EXPECT_EQ(store->contents().at("xboard_token"), "kept");
}

// A damaged file behind the store is never overwritten by a login.
TEST(SharedPreferencesTokenStorage, ADamagedStoreFileLosesNothing) {
  SdkLogCapture log;
  korvel::testing::TempDir dir;
  const QString path = dir.filePath("secrets.json");
  {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{not json");
  }
  SharedPreferencesTokenStorage storage(opening(std::make_shared<securestore::FileSecureStore>(path)));
  EXPECT_EQ(readNow(storage), std::nullopt);
  EXPECT_FALSE(failureOf(storage.writeToken("t")).empty());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), QByteArray("{not json"));
}

}  // namespace
}  // namespace korvel::panelkit
