#include <dlfcn.h>

#include <gtest/gtest.h>

#include <QFile>
#include <QTimer>
#include <QFileInfo>
#include <QtGlobal>
#include <functional>
#include <ostream>
#include <memory>
#include <string>
#include <utility>

#include "platform/async/microtask.h"
#include "platform/securestore/file_secure_store.h"
#include "platform/securestore/keychain_secure_store.h"
#include "platform/securestore/memory_secure_store.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/log_hook_capture.h"
#include "platform/testsupport/temp_dir.h"

namespace korvel::securestore {
namespace {

// Each call runs to its end on the event loop.
Result<std::optional<std::string>> readNow(SecureStore& store, std::string key) {
  return testing::runUntilComplete(store.read(std::move(key)));
}
Result<void> writeNow(SecureStore& store, std::string key, std::string secret) {
  return testing::runUntilComplete(store.write(std::move(key), std::move(secret)));
}
Result<void> removeNow(SecureStore& store, std::string key) {
  return testing::runUntilComplete(store.remove(std::move(key)));
}

// ---- the contract every store keeps ----

struct StoreMaker {
  const char* name;
  std::function<std::unique_ptr<SecureStore>(const testing::TempDir&)> make;
  friend void PrintTo(const StoreMaker& maker, std::ostream* os) { *os << maker.name; }
};

class SecureStoreContract : public ::testing::TestWithParam<StoreMaker> {
 protected:
  std::unique_ptr<SecureStore> makeStore() { return GetParam().make(_dir); }
  testing::TempDir _dir;
};

TEST_P(SecureStoreContract, ReadsBackWhatWasWrittenUntilRemoved) {
  auto store = makeStore();
  auto missing = readNow(*store, "token");
  ASSERT_TRUE(missing.ok());
  EXPECT_FALSE(missing->has_value());

  ASSERT_TRUE(writeNow(*store, "token", "first").ok());
  ASSERT_TRUE(writeNow(*store, "webdav.password", std::string("p\0w:\xE2\x82\xAC", 7)).ok());
  ASSERT_TRUE(writeNow(*store, "token", "second").ok());
  EXPECT_EQ(readNow(*store, "token").value(), std::optional<std::string>("second"));
  EXPECT_EQ(readNow(*store, "webdav.password").value(), std::optional<std::string>(std::string("p\0w:\xE2\x82\xAC", 7)));

  ASSERT_TRUE(removeNow(*store, "token").ok());
  EXPECT_FALSE(readNow(*store, "token").value().has_value());
  EXPECT_TRUE(readNow(*store, "webdav.password").value().has_value());
  // Removing what is not there is not a failure.
  EXPECT_TRUE(removeNow(*store, "token").ok());
}

TEST_P(SecureStoreContract, AnEmptySecretIsStillASecret) {
  auto store = makeStore();
  ASSERT_TRUE(writeNow(*store, "k", "").ok());
  EXPECT_EQ(readNow(*store, "k").value(), std::optional<std::string>(""));
}

INSTANTIATE_TEST_SUITE_P(
    Stores, SecureStoreContract,
    ::testing::Values(StoreMaker{"File",
                                 [](const testing::TempDir& dir) -> std::unique_ptr<SecureStore> {
                                   return std::make_unique<FileSecureStore>(dir.filePath("keys/secrets.json"));
                                 }},
                      StoreMaker{"Memory",
                                 [](const testing::TempDir&) -> std::unique_ptr<SecureStore> {
                                   return std::make_unique<MemorySecureStore>();
                                 }}),
    [](const ::testing::TestParamInfo<StoreMaker>& info) { return std::string(info.param.name); });

// ---- the file store ----

// The owner, group and other bits; the "user" bits repeat the owner's for the file's owner.
constexpr QFileDevice::Permissions kOwnerGroupOther = QFileDevice::Permissions::fromInt(0x7077);

TEST(FileSecureStore, KeepsTheFileAndItsFolderToTheUser) {
  testing::TempDir dir;
  const QString path = dir.filePath("keys/secrets.json");
  FileSecureStore store(path);
  ASSERT_TRUE(writeNow(store, "k", "v").ok());
  EXPECT_EQ(QFileInfo(path).permissions() & kOwnerGroupOther, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  EXPECT_EQ(QFileInfo(dir.filePath("keys")).permissions() & kOwnerGroupOther,
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

  // A copy put back with wider rights is closed again when it is read.
  QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
  EXPECT_TRUE(readNow(store, "k").ok());
  EXPECT_EQ(QFileInfo(path).permissions() & kOwnerGroupOther, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

TEST(FileSecureStore, ADamagedFileIsReportedAndNeverOverwritten) {
  testing::TempDir dir;
  const QString path = dir.filePath("secrets.json");
  for (const QByteArray& damaged : {QByteArray("{not json"), QByteArray("[1]"), QByteArray(R"({"k": 5})")}) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(damaged);
    file.close();

    FileSecureStore store(path);
    EXPECT_EQ(readNow(store, "k").error().code, SecureStoreError::damaged) << damaged.toStdString();
    EXPECT_EQ(writeNow(store, "k", "v").error().code, SecureStoreError::damaged);
    EXPECT_EQ(removeNow(store, "k").error().code, SecureStoreError::damaged);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), damaged);
    file.close();
  }
}

TEST(FileSecureStore, SeesWhatAnotherInstanceWrote) {
  testing::TempDir dir;
  FileSecureStore a(dir.filePath("secrets.json"));
  FileSecureStore b(dir.filePath("secrets.json"));
  ASSERT_TRUE(writeNow(a, "k", "v").ok());
  EXPECT_EQ(readNow(b, "k").value(), std::optional<std::string>("v"));
}

// ---- the memory fake ----

TEST(MemorySecureStore, AnArmedFailureChangesNothing) {
  MemorySecureStore store;
  ASSERT_TRUE(writeNow(store, "k", "v").ok());
  store.failWith(Error{.code = SecureStoreError::unavailable, .message = "no keyring"});
  EXPECT_EQ(writeNow(store, "k", "w").error().code, SecureStoreError::unavailable);
  EXPECT_EQ(removeNow(store, "k").error().code, SecureStoreError::unavailable);
  store.failWith(std::nullopt);
  EXPECT_EQ(readNow(store, "k").value(), std::optional<std::string>("v"));
}

// ---- choosing the store ----

// Without a session bus there is no keyring service to reach.
class NoKeyringService : public ::testing::Test {
 protected:
  void SetUp() override {
    _saved = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    _had = qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS");
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/korvel-test-bus");
    detail::forgetFallbackNotice();
  }
  void TearDown() override {
    if (_had) qputenv("DBUS_SESSION_BUS_ADDRESS", _saved);
    else qunsetenv("DBUS_SESSION_BUS_ADDRESS");
  }

 private:
  QByteArray _saved;
  bool _had = false;
};

TEST_F(NoKeyringService, FallsBackToTheUserOnlyFileAndSaysSoOnce) {
  testing::TempDir dir;
  const QString path = dir.filePath("secrets.json");
  testing::LogHookCapture log;
  auto first = openSecureStore("korvel-test", path);
  auto second = openSecureStore("korvel-test", path);
  // Two calls while the first store still asks share its one question.
  testing::TaskProbe<Result<void>> writing(first->write("k", "v"));
  testing::TaskProbe<Result<std::optional<std::string>>> reading(first->read("other"));
  ASSERT_TRUE(testing::processEventsUntil([&] { return writing.done() && reading.done(); }, testing::kSafetyTimeout));
  ASSERT_TRUE(writing.get().ok());
  EXPECT_EQ(reading.get().value(), std::nullopt);
  EXPECT_EQ(readNow(*second, "k").value(), std::optional<std::string>("v"));

  EXPECT_EQ(log.count("No keyring service runs; secrets are kept in the user-only file"), 1u);
  EXPECT_EQ(log.lines().size(), 1u);
  FileSecureStore file(path);
  EXPECT_EQ(readNow(file, "k").value(), std::optional<std::string>("v"));
}

TEST_F(NoKeyringService, AKeyringCallWaitsWithoutRunningTheLoopAndReportsItsFailure) {
  KeychainSecureStore store("korvel-test");
  using Reading = testing::TaskProbe<Result<std::optional<std::string>>>;
  std::optional<Reading> reading;
  bool timerRan = false;
  std::optional<bool> readDoneWhenMicrotaskRan;
  QTimer::singleShot(0, [&] { timerRan = true; });
  async::scheduleMicrotask([&] { readDoneWhenMicrotaskRan = reading && reading->done(); });

  reading.emplace(store.read("k"));
  // The call came back at once: nothing queued before it ran inside it.
  EXPECT_FALSE(reading->done());
  EXPECT_FALSE(readDoneWhenMicrotaskRan.has_value());
  EXPECT_FALSE(timerRan);

  ASSERT_TRUE(testing::processEventsUntil([&] { return reading->done(); }, testing::kSafetyTimeout));
  EXPECT_EQ(readDoneWhenMicrotaskRan, std::optional<bool>(false));
  const auto result = reading->get();
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().context, "read k");
  // The keyring's own answer: the module beside the program was opened.
  EXPECT_EQ(result.error().message.find("could not be loaded"), std::string::npos) << result.error().message;
}

// ---- reaching the keyring module ----

// The session bus address for one test; the old one comes back after it.
class BusAddress {
 public:
  explicit BusAddress(const QByteArray& address)
      : _saved(qgetenv("DBUS_SESSION_BUS_ADDRESS")), _had(qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS")) {
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);
  }
  ~BusAddress() {
    if (_had) qputenv("DBUS_SESSION_BUS_ADDRESS", _saved);
    else qunsetenv("DBUS_SESSION_BUS_ADDRESS");
  }

 private:
  QByteArray _saved;
  bool _had;
};

constexpr char kUnreachableBus[] = "unix:path=/nonexistent/korvel-test-bus";

struct UnreachableKeyring {
  const char* name;
  const char* busAddress;
  // The module in the test's folder: nothing there, a text file (".txt"), or a link to a
  // shared object without the entry point ("qt-core.so").
  const char* module;
  // What the calls' failures say, and whether the log tells that the keyring cannot be reached.
  const char* failure;
  bool logged;
  friend void PrintTo(const UnreachableKeyring& c, std::ostream* os) { *os << c.name; }
};

class KeyringOutOfReach : public ::testing::TestWithParam<UnreachableKeyring> {
 protected:
  // A path of its own in each run, since a module is opened once per path and process.
  QString modulePath() {
    const QString module = QString::fromUtf8(GetParam().module);
    const QString path = _dir.filePath(module);
    if (module.endsWith(QLatin1String(".txt"))) {
      QFile file(path);
      EXPECT_TRUE(file.open(QIODevice::WriteOnly));
      file.write("not a shared object");
    } else if (module == QLatin1String("qt-core.so")) {
      Dl_info core{};
      EXPECT_NE(::dladdr(reinterpret_cast<void*>(&qVersion), &core), 0);
      EXPECT_TRUE(QFile::link(QString::fromLocal8Bit(core.dli_fname), path));
    }
    return path;
  }
  testing::TempDir _dir;
};

// Every call fails as a keyring without a backend, so that the chosen store goes to the file.
TEST_P(KeyringOutOfReach, EveryCallFailsAsUnavailable) {
  const BusAddress bus(GetParam().busAddress);
  testing::LogHookCapture log;
  KeychainSecureStore store("korvel-test", std::chrono::seconds(5), modulePath());
  const Result<std::optional<std::string>> read = readNow(store, "k");
  const Result<void> written = writeNow(store, "k", "v");
  const Result<void> removed = removeNow(store, "k");
  const std::pair<const Error*, const char*> failures[] = {
      {read ? nullptr : &read.error(), "read k"},
      {written ? nullptr : &written.error(), "write k"},
      {removed ? nullptr : &removed.error(), "remove k"}};
  for (const auto& [error, context] : failures) {
    ASSERT_NE(error, nullptr) << context;
    EXPECT_EQ(error->code, SecureStoreError::unavailable) << context;
    EXPECT_EQ(error->context, context);
    EXPECT_NE(error->message.find(GetParam().failure), std::string::npos) << error->message;
  }
  // Said once for the module, however many calls fail on it.
  EXPECT_EQ(log.count("The keyring cannot be reached: "), GetParam().logged ? 1u : 0u);
}

TEST_P(KeyringOutOfReach, TheChosenStoreKeepsSecretsInTheUserOnlyFile) {
  const BusAddress bus(GetParam().busAddress);
  testing::LogHookCapture log;
  const QString path = _dir.filePath("secrets.json");
  auto store = openSecureStore("korvel-test", path, modulePath());
  ASSERT_TRUE(writeNow(*store, "k", "v").ok());
  EXPECT_EQ(readNow(*store, "k").value(), std::optional<std::string>("v"));
  FileSecureStore file(path);
  EXPECT_EQ(readNow(file, "k").value(), std::optional<std::string>("v"));
}

INSTANTIATE_TEST_SUITE_P(
    Modules, KeyringOutOfReach,
    ::testing::Values(
        UnreachableKeyring{"Missing", kUnreachableBus, "missing/libkorvel_keyring.so", "could not be loaded", true},
        UnreachableKeyring{"NotASharedObject", kUnreachableBus, "module.txt", "could not be loaded", true},
        UnreachableKeyring{"WithoutTheEntryPoint", kUnreachableBus, "qt-core.so", "has no korvel_keyring_start_v1", true},
        // Not even looked for: the store answers at once, and the module stays unloaded.
        UnreachableKeyring{"NoSessionBus", "disabled:", "none.so", "no session bus runs", false}),
    [](const ::testing::TestParamInfo<UnreachableKeyring>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korvel::securestore
