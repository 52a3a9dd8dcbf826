#include "korvel_app/startup/crash_reporting.h"

#include <mutex>
#include <utility>

#include "korvel_app/common/print.h"
#include "korvel_app/startup/xboard_config.h"
#include "platform/base/describe_error.h"

namespace korvel::startup {

namespace {

// Without a reporting client a report is a warning in the log.
class LoggingReporter final : public CrashReporter {
 public:
  QCoro::Task<void> startEarly(const XboardConfig& config, std::function<bool()> readEnabled) override {
    (void)config;
    (void)readEnabled;
    co_return;
  }
  void reportError(std::exception_ptr error, const std::string& stackTrace, const std::string& where) override {
    std::string text = where + ": " + describeError(error);
    if (!stackTrace.empty()) text += "\n" + stackTrace;
    common::commonPrint().log(text, common::LogLevel::warning);
  }
};

std::shared_ptr<CrashReporter>& installed() {
  static std::shared_ptr<CrashReporter> reporter = std::make_shared<LoggingReporter>();
  return reporter;
}

}  // namespace

CrashReporter& crashReporter() { return *installed(); }

void setCrashReporter(std::shared_ptr<CrashReporter> reporter) {
  installed() = reporter ? std::move(reporter) : std::make_shared<LoggingReporter>();
}

std::string crashReleaseName(const std::string& flavorId) { return flavorId + "@0.0.1+57"; }

}  // namespace korvel::startup
