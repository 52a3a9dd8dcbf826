#pragma once

// The stand-in core started for a test: the native library's socket server, the request
// client with its events, the typed operations over it, and a home directory.

#include <gtest/gtest.h>

#include <QByteArrayView>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <chrono>
#include <csignal>
#include <map>
#include <memory>
#include <string>

#include "korvel_app/core/desktop/rpc_client.h"
#include "korvel_app/core/event.h"
#include "korvel_app/core/interface.h"
#include "korvel_app/models/core.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/temp_dir.h"
#include "tarn_api/tests/tarn_test_support.h"

namespace korvel::core::testing {

// The handler over one request client, as the core service will be.
class ClientHandler : public CoreHandlerInterface {
 public:
  explicit ClientHandler(CoreRpcClient& client) : _client(client) {}
  QCoro::Task<CoreResult> invoke(CoreMethod method, AnyValue arguments, std::optional<Duration> timeout) override {
    return _client.invoke(method, std::move(arguments), timeout);
  }

 private:
  CoreRpcClient& _client;
};

// The stand-in core process, the native library's socket server it connects to, the request
// client with its events and the typed operations over it, and the core's home directory.
// Not a test by itself, so that tests with fixtures of their own can hold one.
class StandInCore {
 public:
  // Opens the socket server; the native library is loaded once per process.
  void open() {
    tarn::testing::initTarnLib();
    korvel::testing::runUntilComplete(binding.listen());
  }
  // Closes the client, ends the process and closes the server.
  void close() {
    if (_paused) resume();
    korvel::testing::runUntilComplete(client.close());
    if (process.state() != QProcess::NotRunning) {
      process.kill();
      process.waitForFinished(10'000);
    }
    korvel::testing::runUntilComplete(binding.close());
  }

  // Starts the core with the given test modes (and more environment) and waits for its
  // connection.
  void start(const QString& modes = {}, bool waitForConnection = true,
             const std::map<QString, QString>& environment = {}) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KORVEL_CORE_TEST_MODE"), modes);
    // Real configurations name providers on the internet: tests fetch from loopback only.
    env.insert(QStringLiteral("KORVEL_CORE_FETCH_HOSTS"), QStringLiteral("127.0.0.1,localhost"));
    for (const auto& [name, value] : environment) env.insert(name, value);
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QStringLiteral(KORVEL_CORE_EXECUTABLE), {socketPath});
    // The guards are the suite's own: a loaded machine may take seconds to start a process.
    ASSERT_TRUE(process.waitForStarted(int(korvel::testing::kSafetyTimeout.count())));
    binding.expectPeer(static_cast<std::uint32_t>(process.processId()));
    if (waitForConnection)
      korvel::testing::runUntilComplete(binding.waitForConnection(korvel::testing::kSafetyTimeout),
                                        2 * korvel::testing::kSafetyTimeout);
  }

  // Holds the core's process still, and lets it go on: while it is held, nothing comes after
  // what it has sent, so that a test can see a stream's end.
  void pause() {
    ASSERT_EQ(::kill(static_cast<pid_t>(process.processId()), SIGSTOP), 0);
    _paused = true;
  }
  void resume() {
    ASSERT_EQ(::kill(static_cast<pid_t>(process.processId()), SIGCONT), 0);
    _paused = false;
  }

  void init() {
    korvel::testing::runUntilComplete(
        handler.init(models::InitParams{.homeDir = home.path().toStdString(), .version = 12}));
  }

  // Writes `bytes` to `name` in the home directory, making its folders; the file's path.
  std::string writeFile(const QString& name, QByteArrayView bytes) {
    const QString path = home.filePath(name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    EXPECT_EQ(file.write(bytes.data(), bytes.size()), bytes.size()) << path.toStdString();
    return path.toStdString();
  }

  korvel::testing::TempDir home;
  const QString socketPath = home.filePath(QStringLiteral("core.sock"));
  DesktopCoreTransportBinding binding{std::make_shared<IpcCoreTransport>(socketPath.toStdString())};
  CoreEventManager events;
  CoreRpcClient client{binding, CoreRpcClient::Options{
                                    .events = &events,
                                    .spillDirectory = [this] { return std::optional(home.filePath("responses")); }}};
  ClientHandler handler{client};
  QProcess process;

 private:
  bool _paused = false;
};

class StandInCoreFixture : public ::testing::Test, public StandInCore {
 protected:
  // `listener` (which may not be constructed yet) hears the core's events during the test.
  explicit StandInCoreFixture(CoreEventListener* listener = nullptr) : _listener(listener) {}

  void SetUp() override {
    open();
    if (_listener) events.addListener(_listener);
  }
  void TearDown() override {
    if (_listener) events.removeListener(_listener);
    close();
  }

 private:
  CoreEventListener* _listener;
};

}  // namespace korvel::core::testing
