#pragma once

// Reports of failed core starts: at most one per failure reason and three reasons per rolling
// day, counted across launches in the preferences store.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include <qcoro/qcorotask.h>

#include "korvel_app/core/desktop/startup_diagnostic.h"
#include "korvel_app/xboard/services/crash_report_client.h"
#include "platform/async/serial_queue.h"

namespace korvel::xboard {

inline constexpr const char* kCoreStartBudgetKey = "xb_sentry_core_start_budget_v1";

class CoreStartupReportBudget {
 public:
  // The stored text, or nothing.
  using Read = std::function<QCoro::Task<std::optional<std::string>>()>;
  // True when the store confirms the write.
  using Write = std::function<QCoro::Task<bool>(std::string text)>;
  // Milliseconds since the epoch.
  using Clock = std::function<std::int64_t()>;

  static constexpr std::int64_t kWindowMs = 86'400'000;
  static constexpr std::size_t kMaxReasons = 3;
  static constexpr std::size_t kMaxTextLength = 512;

  CoreStartupReportBudget(Read read, Write write, Clock clock);

  // True: a report for `reason` may go now, and its entry is spent. Calls run one at a time.
  QCoro::Task<bool> tryConsume(std::string reason);

  // The stored map, or nothing when `text` is not one: longer than 512 characters, not a JSON
  // object, more than three entries, or a value that is not an integer.
  static std::optional<std::map<std::string, std::int64_t>> parse(const std::string& text);

 private:
  QCoro::Task<bool> _consume(std::string reason);

  Read _read;
  Write _write;
  Clock _clock;
  async::SerialQueue _tail;
  std::optional<std::map<std::string, std::int64_t>> _cache;
};

// The report of one failed start; `baseTags` are the platform tags.
CrashEvent coreStartupFailureEvent(const core::CoreStartupDiagnostic& diagnostic,
                                   const std::map<std::string, std::string>& baseTags);

}  // namespace korvel::xboard
