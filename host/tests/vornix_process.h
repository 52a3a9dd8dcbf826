#pragma once

// The real Vornix started over an installation (installation.h), with the state file it
// writes for tests read back.

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <chrono>
#include <csignal>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "host/tests/installation.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/temp_dir.h"

namespace vornix::testing {

// Waits for a process start, a connection or an exit: generous, never a measure.
inline constexpr std::chrono::seconds kPatience{60};

// Runs a test driver (a build of the program that drives itself) to its end, letting this
// loop serve it meanwhile (a loopback server, say); answers what it printed. One that does not
// end within `limit` (two minutes unless a long road asks for more) is killed and fails the test.
inline std::string runDriver(QProcess& driver, const QString& program, const QProcessEnvironment& env,
                             const QStringList& arguments = {},
                             std::chrono::milliseconds limit = std::chrono::minutes(2)) {
  driver.setProcessEnvironment(env);
  driver.setProcessChannelMode(QProcess::MergedChannels);
  driver.start(program, arguments);
  EXPECT_TRUE(driver.waitForStarted(30'000));
  const bool ended = korvel::testing::processEventsUntil([&] { return driver.state() == QProcess::NotRunning; }, limit);
  std::string output = driver.readAll().toStdString();
  if (!ended) {
    driver.kill();
    driver.waitForFinished();
    ADD_FAILURE() << "the driver did not end\n" << output;
  }
  return output;
}

class Vornix {
 public:
  // `executable`: another build of the program (one against the stand-in panel, say).
  explicit Vornix(const Installation& installation, const QString& coreModes = {},
                  const std::vector<std::pair<QString, QString>>& variables = {}, const QStringList& arguments = {},
                  const QString& executable = QStringLiteral(VORNIX_EXECUTABLE)) {
    QProcessEnvironment env = installation.environment(_stateFile);
    if (!coreModes.isEmpty()) env.insert(QStringLiteral("KORVEL_CORE_TEST_MODE"), coreModes);
    for (const auto& [name, value] : variables) env.insert(name, value);
    _process.setProcessEnvironment(env);
    _process.setProcessChannelMode(QProcess::MergedChannels);
    _process.start(executable, arguments);
    EXPECT_TRUE(_process.waitForStarted(30'000));
  }
  ~Vornix() {
    if (_process.state() != QProcess::NotRunning) {
      _process.kill();
      _process.waitForFinished(30'000);
    }
  }

  nlohmann::json state() const { return readJson(_stateFile); }
  // Waits until the written state satisfies `done`.
  bool waitFor(const std::function<bool(const nlohmann::json&)>& done) {
    return korvel::testing::processEventsUntil(
        [&] {
          const nlohmann::json current = state();
          return current.is_object() && done(current);
        },
        std::chrono::duration_cast<std::chrono::milliseconds>(kPatience));
  }
  bool waitForStarted() {
    return waitFor([](const nlohmann::json& s) { return s.value("init", false) && s.value("coreStatus", "") != "connecting"; });
  }
  std::optional<int> waitForExit() {
    if (!_process.waitForFinished(int(std::chrono::milliseconds(kPatience).count()))) return std::nullopt;
    return _process.exitStatus() == QProcess::NormalExit ? std::optional(_process.exitCode()) : std::nullopt;
  }
  // A process that has ended has the id 0, and kill(0) would signal this test's whole group.
  void terminate() {
    if (const qint64 id = _process.processId(); id > 0) ::kill(static_cast<pid_t>(id), SIGTERM);
  }
  qint64 pid() const { return _process.processId(); }
  // All it has written so far.
  std::string output() {
    _output += _process.readAll().toStdString();
    return _output;
  }
  bool isRunning() const { return _process.state() == QProcess::Running; }

 private:
  korvel::testing::TempDir _dir;
  QString _stateFile = _dir.filePath(QStringLiteral("state.json"));
  QProcess _process;
  std::string _output;
};

}  // namespace vornix::testing
