#include "panelkit/src/core/logging/sdk_logger.h"

#include <utility>

#include "platform/base/describe_error.h"
#include "platform/base/log.h"

namespace korvel::panelkit {

namespace {

struct LoggerState {
  bool enabled = false;
  SdkLogger::Hook onLog;
  SdkLogger::RejectionHook onBusinessRejection;
};

LoggerState& state() {
  static LoggerState instance;
  return instance;
}

LogSeverity severityOf(LogLevel level) {
  switch (level) {
    case LogLevel::debug: return LogSeverity::debug;
    case LogLevel::info: return LogSeverity::info;
    case LogLevel::warning: return LogSeverity::warning;
    case LogLevel::error: return LogSeverity::error;
  }
  return LogSeverity::error;
}

std::string withError(std::string_view message, const std::exception_ptr& error) {
  std::string line(message);
  if (error) line += ": " + describeError(error);
  return line;
}

}  // namespace

void SdkLogger::log(LogLevel level, std::string_view message, const std::exception_ptr& error) {
  LoggerState& logger = state();
  if (logger.onLog) {
    // A failing hook must not turn a log line into a failure of the operation that wrote it.
    try {
      logger.onLog(level, std::string(message), error);
    } catch (...) {
      if (logger.enabled) {
        platformLog(LogSeverity::error, withError("SdkLogger.onLog hook raised", std::current_exception()));
      }
    }
    return;
  }
  if (logger.enabled) platformLog(severityOf(level), withError(message, error));
}

void SdkLogger::setEnabled(bool enabled) { state().enabled = enabled; }

bool SdkLogger::enabled() { return state().enabled; }

SdkLogger::Hook SdkLogger::setOnLog(Hook hook) { return std::exchange(state().onLog, std::move(hook)); }

SdkLogger::RejectionHook SdkLogger::setOnBusinessRejection(RejectionHook hook) {
  return std::exchange(state().onBusinessRejection, std::move(hook));
}

void SdkLogger::reportBusinessRejection(const SdkBusinessRejection& rejection) {
  LoggerState& logger = state();
  if (!logger.onBusinessRejection) return;
  try {
    logger.onBusinessRejection(rejection);
  } catch (...) {
    if (logger.enabled) {
      platformLog(LogSeverity::error, withError("SdkLogger business context hook failed", std::current_exception()));
    }
  }
}

}  // namespace korvel::panelkit
