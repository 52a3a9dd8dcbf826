// The token storage over the desktop's real keyring: a D-Bus session and a keyring daemon of
// the test's own, so that nothing of the user's keyring is touched. The storage runs in a child
// run of this program, since the keyring library's bus connection ends its process when the bus
// goes. Skipped, saying why, where either program is missing.

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include <gtest/gtest.h>

#include "korvel_app/common/preferences.h"
#include "korvel_app/xboard/sdk/secure_storage_token_storage.h"
#include "platform/prefs/prefs_store.h"
#include "platform/securestore/file_secure_store.h"
#include "platform/securestore/keychain_secure_store.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::xboard {
namespace {

using namespace std::chrono_literals;
using korvel::testing::runUntilComplete;

const QString kService = QStringLiteral("korvel-token-storage-test");
// Set for the child run: the private session's folder.
constexpr const char* kSessionFolderVariable = "KORVEL_PRIVATE_KEYRING_DIR";

QByteArray busConfig(const QString& folder) {
  return "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
         " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
         "<busconfig><type>session</type><listen>unix:dir=" +
         folder.toUtf8() +
         "</listen><auth>EXTERNAL</auth>"
         "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
         "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";
}

class PrivateKeyring {
 public:
  // False when it could not be made; `why` then says so.
  bool start(std::string& why) {
    const QString busDaemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    const QString keyringDaemon = QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon"));
    if (busDaemon.isEmpty() || keyringDaemon.isEmpty()) {
      why = "dbus-daemon or gnome-keyring-daemon is not installed";
      return false;
    }
    if (!_dir.isValid()) {
      why = "no temporary folder";
      return false;
    }
    QFile::setPermissions(_dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // A bus that activates no services: the system's session configuration would start a keyring
    // daemon of its own, over the user's real keyrings, as soon as anything asks for one.
    QFile config(_dir.filePath("bus.conf"));
    if (!config.open(QIODevice::WriteOnly) || config.write(busConfig(_dir.path())) < 0) {
      why = "the bus configuration could not be written";
      return false;
    }
    config.close();
    _bus.start(busDaemon, {"--config-file=" + config.fileName(), "--nofork", "--print-address"});
    if (!_bus.waitForStarted(10000)) {
      why = "dbus-daemon did not start";
      return false;
    }
    while (!_bus.canReadLine() && _bus.waitForReadyRead(10000)) {}
    const QString address = QString::fromUtf8(_bus.readLine()).trimmed();
    if (address.isEmpty()) {
      why = "dbus-daemon printed no address";
      return false;
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DBUS_SESSION_BUS_ADDRESS", address);
    environment.insert("XDG_RUNTIME_DIR", _dir.path());
    environment.insert("XDG_DATA_HOME", _dir.filePath("data"));
    environment.insert("HOME", _dir.path());
    _keyring.setProcessEnvironment(environment);
    _keyring.start(keyringDaemon, {"--foreground", "--components=secrets", "--unlock"});
    if (!_keyring.waitForStarted(10000)) {
      why = "gnome-keyring-daemon did not start";
      return false;
    }
    // The login keyring's password, on standard input.
    _keyring.write("korvel-test-password");
    _keyring.waitForBytesWritten(10000);
    _keyring.closeWriteChannel();
    _environment = environment;
    return true;
  }

  ~PrivateKeyring() {
    for (QProcess* process : {&_keyring, &_bus}) {
      if (process->state() == QProcess::NotRunning) continue;
      process->terminate();
      if (!process->waitForFinished(5000)) {
        process->kill();
        process->waitForFinished(5000);
      }
    }
  }

  // What a program started on the private session is given.
  const QProcessEnvironment& environment() const { return _environment; }
  QString folder() const { return _dir.path(); }

 private:
  QTemporaryDir _dir;
  QProcess _bus;
  QProcess _keyring;
  QProcessEnvironment _environment;
};

TEST(RealKeyring, HoldsTheTokenWhileTheFileAndThePreferencesHoldNone) {
  PrivateKeyring keyring;
  std::string why;
  if (!keyring.start(why)) GTEST_SKIP() << why;
  QProcessEnvironment environment = keyring.environment();
  environment.insert(kSessionFolderVariable, keyring.folder());
  QProcess child;
  child.setProcessEnvironment(environment);
  child.setProcessChannelMode(QProcess::MergedChannels);
  child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=RealKeyringSession.*"});
  ASSERT_TRUE(child.waitForFinished(120000));
  const QString output = QString::fromUtf8(child.readAll());
  EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
  EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
  EXPECT_TRUE(output.contains("[  PASSED  ] 1 test.")) << output.toStdString();
  EXPECT_FALSE(output.contains("SKIPPED")) << output.toStdString();
}

// The child run's part, on the private session.
TEST(RealKeyringSession, WritesReadsAndDeletesInTheKeyring) {
  const QString folder = qEnvironmentVariable(kSessionFolderVariable);
  if (folder.isEmpty()) GTEST_SKIP() << "runs only inside the private keyring session of RealKeyring";
  auto secure = std::make_shared<securestore::KeychainSecureStore>(kService, kTokenStoreCallLimit);
  // The daemon takes a moment to own its name on the bus.
  bool answers = false;
  for (int attempt = 0; attempt < 40 && !answers; ++attempt) {
    answers = runUntilComplete(secure->write("korvel.probe", "x")).ok();
    if (!answers) korvel::testing::processEventsUntil([] { return false; }, 250ms);
  }
  ASSERT_TRUE(answers) << "the keyring daemon does not answer on the private session";
  ASSERT_TRUE(runUntilComplete(secure->remove("korvel.probe")).ok());

  common::Preferences preferences{common::Preferences::openerAt(folder + "/preferences.json")};
  auto file = std::make_shared<securestore::FileSecureStore>(folder + "/secrets/token_store.json");
  int degraded = 0;
  auto storage = std::make_unique<RecoveringTokenStorage>(TokenStorageSettings{
      .flavourId = "brand_a", .preferences = &preferences, .secure = secure, .fallback = file,
      .onDegraded = [&] { ++degraded; }});
  const std::string token = "real-keyring-token-51c2";
  runUntilComplete(storage->writeToken(token));
  preferences.reload();
  const nlohmann::json record = nlohmann::json::parse(*preferences.store()->getString(xbTokenRecordKey("brand_a")));
  EXPECT_EQ(record["backend"], "secure");
  const std::string item = record["key"];
  EXPECT_EQ(runUntilComplete(secure->read(item)).value(), token);
  EXPECT_EQ(runUntilComplete(file->read(item)).value(), std::nullopt);
  EXPECT_EQ(runUntilComplete(storage->readToken()), token);
  EXPECT_EQ(degraded, 0);

  runUntilComplete(storage->deleteToken());
  EXPECT_EQ(runUntilComplete(secure->read(item)).value(), std::nullopt);
  EXPECT_EQ(runUntilComplete(storage->readToken()), std::nullopt);
}

}  // namespace
}  // namespace korvel::xboard
