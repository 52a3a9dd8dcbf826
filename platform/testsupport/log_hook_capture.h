#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/base/log.h"

namespace korvel::testing {

// Collects the lines of platform code (the log hook) while it lives, then puts the previous
// hook back. With SoftAsserts::logged, a failed soft assert only logs meanwhile, so that a
// test can check that a fault was reported instead of aborting on it.
class LogHookCapture {
 public:
  enum class SoftAsserts { fatal, logged };

  struct Line {
    LogSeverity severity;
    std::string text;
  };

  explicit LogHookCapture(SoftAsserts softAsserts = SoftAsserts::fatal) {
    if (softAsserts == SoftAsserts::logged && qEnvironmentVariableIsSet(kFatalVariable)) {
      _restoreFatal = true;
      qunsetenv(kFatalVariable);
    }
    _previous = setLogHook([this](LogSeverity severity, std::string_view line) {
      std::lock_guard lock(_mutex);
      _lines.push_back({severity, std::string(line)});
    });
  }
  ~LogHookCapture() {
    setLogHook(std::move(_previous));
    if (_restoreFatal) qputenv(kFatalVariable, "1");
  }
  LogHookCapture(const LogHookCapture&) = delete;
  LogHookCapture& operator=(const LogHookCapture&) = delete;

  std::vector<Line> lines() const {
    std::lock_guard lock(_mutex);
    return _lines;
  }
  // How many lines contain `text`.
  std::size_t count(std::string_view text) const {
    std::lock_guard lock(_mutex);
    std::size_t n = 0;
    for (const auto& line : _lines) n += line.text.find(text) != std::string::npos ? 1 : 0;
    return n;
  }

 private:
  static constexpr const char* kFatalVariable = "KORVEL_SOFT_ASSERT_FATAL";

  mutable std::mutex _mutex;
  std::vector<Line> _lines;
  LogHook _previous;
  bool _restoreFatal = false;
};

}  // namespace korvel::testing
