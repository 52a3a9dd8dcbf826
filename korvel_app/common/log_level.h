#pragma once

#include "korvel_app/models/enums.h"

namespace korvel::common {

// Levels of log lines, the application's own and the core's: the one type of the models.
using LogLevel = models::LogLevel;

}  // namespace korvel::common
