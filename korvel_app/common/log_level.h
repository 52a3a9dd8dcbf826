#pragma once

#include "platform/records/enums.h"

namespace korvel::common {

// Levels of log lines, the application's own and the core's; the wire names are the same
// words. `silent` is what the core's log-level setting uses to turn its output off.
KORVEL_ENUM(LogLevel, debug, info, warning, error, silent)

}  // namespace korvel::common
