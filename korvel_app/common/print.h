#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "korvel_app/common/log_level.h"
#include "platform/base/describe_error.h"

class QDateTime;

namespace korvel::common {

// The one logging sink of the application. Every line is "[APP] " + the text as redactedText
// shows it (no token, password or secret of a URL or a key); it is written to
// the console at once and, while a history consumer is set, handed to it as well (the
// application state sets one when its start-up bootstrap has completed, so lines logged
// during start-up reach the console only). No level filter here: views filter. Never fails
// its caller. Callable from any thread; the history consumer is called on the thread of the
// application object (the event loop), or directly when there is none.
class CommonPrint {
 public:
  using ConsoleWriter = std::function<void(LogLevel level, std::string_view line)>;
  using HistoryConsumer =
      std::function<void(LogLevel level, const std::string& line, const std::string& dateTime)>;

  // Writes to standard error, one line each: the level, then the "[APP] " line.
  CommonPrint();
  explicit CommonPrint(ConsoleWriter console);
  ~CommonPrint();
  CommonPrint(const CommonPrint&) = delete;
  CommonPrint& operator=(const CommonPrint&) = delete;

  void log(std::string_view text, LogLevel level = LogLevel::info);

  // Both return the one they replace. An empty consumer sends lines to the console only. The
  // console writer runs under the sink's lock and must not log.
  ConsoleWriter setConsoleWriter(ConsoleWriter console);
  HistoryConsumer setHistoryConsumer(HistoryConsumer consumer);

  static ConsoleWriter standardErrorWriter();

 private:
  struct State;
  static void _deliverToHistory(const std::shared_ptr<State>& state, LogLevel level, const std::string& line,
                                const std::string& dateTime);

  std::shared_ptr<State> _state;
};

// The process-wide sink, created on first use and kept for the life of the process. The
// damage warnings of lenient decoding (models::warnDamaged) come here at level warning.
CommonPrint& commonPrint();

// The date-time text of log entries: local time "yyyy-MM-dd HH:mm:ss" (19 characters).
std::string logDateTimeText(const QDateTime& time);

}  // namespace korvel::common
