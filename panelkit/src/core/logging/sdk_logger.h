#pragma once

// The one log call of the panel library. Lines start with the bracketed component
// ("[TokenManager] ..."). They go to the hook when one is set, else, when logging is enabled,
// to the platform log; otherwise they are dropped. Lines never carry tokens, request bodies
// or Authorization headers: callers write URLs through redactedUrl.

#include <exception>
#include <functional>
#include <string>
#include <string_view>

namespace korvel::panelkit {

struct SdkBusinessRejection;

enum class LogLevel { debug, info, warning, error };

class SdkLogger {
 public:
  // Receives every entry while set; the error is null when the entry has none.
  using Hook = std::function<void(LogLevel level, const std::string& message, const std::exception_ptr& error)>;

  static void log(LogLevel level, std::string_view message, const std::exception_ptr& error = nullptr);

  // Whether entries without a hook reach the platform log (off until switched on).
  static void setEnabled(bool enabled);
  static bool enabled();
  // Gives back the hook it replaces; an empty hook removes it.
  static Hook setOnLog(Hook hook);

  // Receives each business rejection after the HTTP service logged it (crash reporting's context).
  using RejectionHook = std::function<void(const SdkBusinessRejection& rejection)>;
  static RejectionHook setOnBusinessRejection(RejectionHook hook);
  // Hands `rejection` to the hook when one is set; a failing hook never reaches the caller.
  static void reportBusinessRejection(const SdkBusinessRejection& rejection);
};

}  // namespace korvel::panelkit
