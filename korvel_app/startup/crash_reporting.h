#pragma once

// The start-up's seam to crash reporting. The panel services install the reporting client;
// until then a report is only logged.

#include <exception>
#include <functional>
#include <memory>
#include <string>

#include <qcoro/qcorotask.h>

namespace korvel::startup {

struct XboardConfig;

class CrashReporter {
 public:
  virtual ~CrashReporter() = default;
  // Starts reporting with the configuration (an empty DSN means no service) when
  // `readEnabled` says so; its own failures are reported, never passed on.
  virtual QCoro::Task<void> startEarly(const XboardConfig& config, std::function<bool()> readEnabled) = 0;
  // Sends a failure under a `where` label when reporting is on. Never fails.
  virtual void reportError(std::exception_ptr error, const std::string& stackTrace, const std::string& where) = 0;
};

// The installed reporter; a logging one until another is installed.
CrashReporter& crashReporter();
void setCrashReporter(std::shared_ptr<CrashReporter> reporter);

// The release name a report carries: "<flavour>@0.0.1+57".
std::string crashReleaseName(const std::string& flavorId);

}  // namespace korvel::startup
