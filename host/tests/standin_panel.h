#pragma once

// The stand-in panel program (outside/panel) started beside a test, as its README starts it, with
// what it has written so far and its request lines, and the build-wide test helpers around it.

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include "host/tests/vornix_process.h"
#include "platform/testsupport/event_loop.h"

namespace vornix::testing {

class StandInPanel {
 public:
  // `logFile`, when given, takes everything it writes (its request lines and the e-mail codes it
  // logs instead of mailing them), so that another process can read it too.
  explicit StandInPanel(int port, const QStringList& options = {}, const QString& logFile = {}) : _logFile(logFile) {
    _process.setProcessChannelMode(QProcess::MergedChannels);
    if (!_logFile.isEmpty()) _process.setStandardOutputFile(_logFile);
    _process.start(QStringLiteral(KORVEL_PANEL_EXECUTABLE),
                   QStringList{QStringLiteral("--port"), QString::number(port)} + options);
  }
  ~StandInPanel() {
    _process.terminate();
    if (!_process.waitForFinished(30'000)) _process.kill();
  }
  // True once it listens; false when it ended first (its port taken, say).
  bool listening() {
    korvel::testing::processEventsUntil(
        [&] { return output().find("KorvelPanel: listening on") != std::string::npos || !running(); },
        std::chrono::duration_cast<std::chrono::milliseconds>(kPatience));
    return output().find("KorvelPanel: listening on") != std::string::npos;
  }
  bool running() const { return _process.state() != QProcess::NotRunning; }
  std::string output() {
    if (!_logFile.isEmpty()) {
      QFile file(_logFile);
      return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
    }
    _output += _process.readAll().toStdString();
    return _output;
  }
  // The requests it logged, one line each.
  std::vector<std::string> requestLines() {
    std::istringstream lines(output());
    std::vector<std::string> requests;
    for (std::string line; std::getline(lines, line);)
      if (const auto at = line.find("[panel] "); at != std::string::npos && line.find(" -> ") != std::string::npos)
        requests.push_back(line.substr(at));
    return requests;
  }

 private:
  QString _logFile;
  QProcess _process;
  std::string _output;
};

// Where the test runs: the X server it was given, else offscreen.
inline QString platform() {
  const QString given = QProcessEnvironment::systemEnvironment().value(QStringLiteral("QT_QPA_PLATFORM"));
  return given == QLatin1String("xcb") ? given : QStringLiteral("offscreen");
}

}  // namespace vornix::testing
