#include "platform/base/log.h"

#include "platform/base/redact.h"

#include <cstdio>
#include <mutex>
#include <string>
#include <utility>

namespace korvel {
namespace {

struct HookSlot {
  std::mutex mutex;
  LogHook hook;
};

// Reached from static initialisers of other files, so built on first use.
HookSlot& slot() {
  static auto* instance = new HookSlot;  // lines may still come while the process tears down
  return *instance;
}

std::string_view severityName(LogSeverity severity) {
  switch (severity) {
    case LogSeverity::debug: return "debug";
    case LogSeverity::info: return "info";
    case LogSeverity::warning: return "warning";
    case LogSeverity::error: return "error";
  }
  return "info";
}

}  // namespace

LogHook setLogHook(LogHook hook) {
  std::lock_guard lock(slot().mutex);
  return std::exchange(slot().hook, std::move(hook));
}

void platformLog(LogSeverity severity, std::string_view line) {
  LogHook hook;
  {
    std::lock_guard lock(slot().mutex);
    hook = slot().hook;
  }
  // Called outside the lock, so that a hook may log again or replace itself.
  if (hook) {
    try {
      hook(severity, line);
      return;
    } catch (...) {
      // A failing sink must not fail its caller: the line goes to standard error instead.
    }
  }
  // The sink redacts what it is handed; standard error gets the same redaction here.
  const std::string shown = redactedText(line);
  const std::string_view name = severityName(severity);
  std::fprintf(stderr, "%-7.*s %.*s\n", int(name.size()), name.data(), int(shown.size()), shown.data());
  std::fflush(stderr);
}

}  // namespace korvel
