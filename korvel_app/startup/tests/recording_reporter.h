#pragma once

#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "korvel_app/startup/crash_reporting.h"
#include "korvel_app/startup/xboard_config.h"
#include "platform/base/describe_error.h"

namespace korvel::startup::testing {

// Records what the start-up hands to crash reporting.
class RecordingReporter : public CrashReporter {
 public:
  struct Report {
    std::string error;
    std::string stackTrace;
    std::string where;
  };

  QCoro::Task<void> startEarly(const XboardConfig& config, std::function<bool()> readEnabled) override {
    started = config;
    enabled = readEnabled();
    co_return;
  }
  void reportError(std::exception_ptr error, const std::string& stackTrace, const std::string& where) override {
    reports.push_back({describeError(error), stackTrace, where});
  }

  std::optional<XboardConfig> started;
  bool enabled = false;
  std::vector<Report> reports;
};

}  // namespace korvel::startup::testing
