#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace korvel {

enum class LogSeverity { debug, info, warning, error };

// Where the log lines of platform code go. The application points it at its log sink when it
// starts; until then, and in tools without a sink, lines go to standard error. Any thread.
using LogHook = std::function<void(LogSeverity severity, std::string_view line)>;

// Gives back the hook it replaces; an empty hook restores standard error.
LogHook setLogHook(LogHook hook);

void platformLog(LogSeverity severity, std::string_view line);

}  // namespace korvel
