#include "korvel_app/common/print.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QMetaObject>
#include <QThread>
#include <cstdio>
#include <mutex>
#include <utility>

#include "korvel_app/models/common.h"
#include "korvel_app/models/lenient.h"
#include "platform/base/log.h"
#include "platform/base/redact.h"

namespace korvel::common {

struct CommonPrint::State {
  std::mutex mutex;
  ConsoleWriter console;
  HistoryConsumer history;
};

namespace {

constexpr std::string_view kLinePrefix = "[APP] ";

void logDamageWarning(std::string_view text) { commonPrint().log(text, LogLevel::warning); }

void logPlatformLine(LogSeverity severity, std::string_view line) {
  LogLevel level = LogLevel::info;
  switch (severity) {
    case LogSeverity::debug: level = LogLevel::debug; break;
    case LogSeverity::info: level = LogLevel::info; break;
    case LogSeverity::warning: level = LogLevel::warning; break;
    case LogSeverity::error: level = LogLevel::error; break;
  }
  commonPrint().log(line, level);
}

// Installed while the program loads rather than on the first log line, so that a stored
// document read before anything was logged still warns through this sink, and so that no
// line of the platform layers bypasses it.
[[maybe_unused]] const models::DamageWarningSink replacedDamageSink = models::setDamageWarningSink(&logDamageWarning);
[[maybe_unused]] const LogHook replacedPlatformHook = setLogHook(&logPlatformLine);

}  // namespace

void CommonPrint::_deliverToHistory(const std::shared_ptr<State>& state, LogLevel level, const std::string& line,
                                    const std::string& dateTime) {
  HistoryConsumer consumer;
  {
    std::lock_guard lock(state->mutex);
    consumer = state->history;
  }
  if (!consumer) return;
  try {
    consumer(level, line, dateTime);
  } catch (...) {
    // The sink never fails its caller; a history that cannot take the line just misses it.
  }
}

CommonPrint::CommonPrint() : CommonPrint(standardErrorWriter()) {}

CommonPrint::CommonPrint(ConsoleWriter console) : _state(std::make_shared<State>()) {
  _state->console = std::move(console);
}

CommonPrint::~CommonPrint() = default;

CommonPrint::ConsoleWriter CommonPrint::standardErrorWriter() {
  return [](LogLevel level, std::string_view line) {
    const std::string_view name = records::enumName(level);
    std::fprintf(stderr, "%-7.*s %.*s\n", int(name.size()), name.data(), int(line.size()), line.data());
    std::fflush(stderr);
  };
}

void CommonPrint::log(std::string_view text, LogLevel level) {
  // Every line passes the redaction here, whoever wrote it: a failure's text or a URL may
  // carry a subscription token or a password, and neither may reach the console, the
  // breadcrumbs or the logs view.
  std::string line(kLinePrefix);
  line += redactedText(text);

  bool wantsHistory = false;
  {
    // Held while writing, so that lines from several threads never interleave.
    std::lock_guard lock(_state->mutex);
    if (_state->console) {
      try {
        _state->console(level, line);
      } catch (...) {
      }
    }
    wantsHistory = static_cast<bool>(_state->history);
  }
  if (!wantsHistory) return;

  std::string dateTime = models::logTimeStamp();
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || QThread::currentThread() == app->thread()) {
    _deliverToHistory(_state, level, line, dateTime);
    return;
  }
  // The history belongs to the event loop; lines from workers are queued there and dropped
  // if the sink is gone by then.
  std::weak_ptr<State> weak = _state;
  QMetaObject::invokeMethod(
      app,
      [weak, level, line = std::move(line), dateTime = std::move(dateTime)] {
        if (auto state = weak.lock()) _deliverToHistory(state, level, line, dateTime);
      },
      Qt::QueuedConnection);
}

CommonPrint::ConsoleWriter CommonPrint::setConsoleWriter(ConsoleWriter console) {
  std::lock_guard lock(_state->mutex);
  return std::exchange(_state->console, std::move(console));
}

CommonPrint::HistoryConsumer CommonPrint::setHistoryConsumer(HistoryConsumer consumer) {
  std::lock_guard lock(_state->mutex);
  return std::exchange(_state->history, std::move(consumer));
}

CommonPrint& commonPrint() {
  // Never destroyed: lines may still be logged while other objects are torn down at exit.
  static auto* instance = new CommonPrint();
  return *instance;
}

std::string logDateTimeText(const QDateTime& time) {
  return time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString();
}

}  // namespace korvel::common
