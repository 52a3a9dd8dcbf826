#include "platform/async/timeout.h"

#include <chrono>
#include <string>

namespace korvel::async {

TimeoutError::TimeoutError(Clock::Duration limit)
    : std::runtime_error("timed out after " +
                         std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(limit).count()) +
                         " ms"),
      _limit(limit) {}

}  // namespace korvel::async
