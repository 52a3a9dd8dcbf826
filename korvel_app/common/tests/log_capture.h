#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "korvel_app/common/print.h"

namespace korvel::common::testing {

// Collects what the process-wide sink writes to the console while it lives, instead of
// printing it; restores the previous writer afterwards.
class LogCapture {
 public:
  struct Line {
    LogLevel level;
    std::string text;
    bool operator==(const Line&) const = default;
  };

  LogCapture() {
    _previous = commonPrint().setConsoleWriter([this](LogLevel level, std::string_view line) {
      std::lock_guard lock(_mutex);
      _lines.push_back({level, std::string(line)});
    });
  }
  ~LogCapture() { commonPrint().setConsoleWriter(std::move(_previous)); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<Line> lines() const {
    std::lock_guard lock(_mutex);
    return _lines;
  }

 private:
  mutable std::mutex _mutex;
  std::vector<Line> _lines;
  CommonPrint::ConsoleWriter _previous;
};

}  // namespace korvel::common::testing
