#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "panelkit/src/core/logging/sdk_logger.h"
#include "platform/base/describe_error.h"

namespace korvel::panelkit {

// Collects the library's log entries while it lives, then puts the previous hook back.
class SdkLogCapture {
 public:
  struct Entry {
    LogLevel level;
    std::string message;
    std::string error;  // the error's short text; empty without one
  };

  SdkLogCapture() {
    _previous = SdkLogger::setOnLog(
        [this](LogLevel level, const std::string& message, const std::exception_ptr& error) {
          _entries.push_back({level, message, error ? describeError(error) : std::string()});
        });
  }
  ~SdkLogCapture() { SdkLogger::setOnLog(std::move(_previous)); }
  SdkLogCapture(const SdkLogCapture&) = delete;
  SdkLogCapture& operator=(const SdkLogCapture&) = delete;

  const std::vector<Entry>& entries() const { return _entries; }
  std::size_t count(std::string_view message) const {
    std::size_t n = 0;
    for (const Entry& entry : _entries) n += entry.message == message ? 1 : 0;
    return n;
  }

 private:
  std::vector<Entry> _entries;
  SdkLogger::Hook _previous;
};

}  // namespace korvel::panelkit
