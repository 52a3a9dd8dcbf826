#pragma once

// The application's one gateway to crash reporting. Every part reports through these static
// operations and never talks to the client. They are safe at any time: before the start they
// only keep tags or do nothing, and no failure of the client reaches a caller. Start, stop and
// opt-out steps run one after another on one queue. Use it from the event loop.

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include <qcoro/qcorotask.h>

#include "korvel_app/core/desktop/startup_diagnostic.h"
#include "korvel_app/startup/crash_reporting.h"
#include "korvel_app/startup/xboard_config.h"
#include "korvel_app/xboard/services/core_startup_report.h"
#include "korvel_app/xboard/services/crash_report_client.h"
#include "panelkit/src/core/http/business_rejection.h"

namespace korvel::xboard {

// The change is stored, but the running client did not follow it: it takes effect after the
// application restarts.
class SentryRestartRequiredException : public std::runtime_error {
 public:
  SentryRestartRequiredException() : std::runtime_error("Restart the application to apply crash reporting changes.") {}
};

inline constexpr std::string_view kRecoveredRetryLine = "[HttpService] API recovered: retry succeeded";

class SentryBootstrap {
 public:
  using PreferenceReader = std::function<QCoro::Task<bool>()>;
  using TransportFactory = std::function<std::unique_ptr<CrashTransport>(const CrashClientOptions& options)>;

  SentryBootstrap() = delete;

  // Makes `config` current, tags the flavour and the stage, reads the preference and queues
  // the start unless the user opted out (anything but true counts as opted out). Runs once per
  // process: a later call gets the first call's task. Never fails; a failure is logged.
  // `sharePreferenceWithSettings` keeps the read for takeStartupPreferenceRead.
  static QCoro::Task<void> startEarly(startup::XboardConfig config, PreferenceReader reader,
                                      bool sharePreferenceWithSettings = false);

  // Kept always, also before the start, and set on the running client's scope.
  static void setTag(const std::string& key, const std::string& value);
  static void tagBootstrapContext(const std::optional<std::string>& stage,
                                  const std::optional<std::string>& envelopeSource,
                                  const std::optional<std::string>& decryptionFailure);
  // Sends `error` at error level while reporting is live; `where` names the step that
  // swallowed it.
  static void captureError(const std::exception_ptr& error, const std::string& stackTrace = {},
                           const std::optional<std::string>& where = std::nullopt);
  // The sink for panel log lines: "fatal", "error" and "warning" are sent (with the error
  // when there is one), the recovered-retry line becomes a breadcrumb, the rest is dropped.
  static void forwardLog(std::string_view levelName, const std::string& message,
                         const std::exception_ptr& error = nullptr, const std::string& stackTrace = {});
  // One breadcrumb with the refusal's reason, method, path, status and message; the answer
  // body is never sent.
  static void recordBusinessRejection(const panelkit::SdkBusinessRejection& rejection);
  // Puts the reporting wrapper in front of the process's uncaught-error hook: an error reaches
  // the client, then the hook that was there.
  static void chainUiErrorHook();
  // {"xb.platform": os, "xb.arch": arch} of the running platform.
  static std::map<std::string, std::string> platformTags();

  // True: stops reporting at once. A changed choice is stored, stops the client and fails
  // with SentryRestartRequiredException (it applies at the next launch); an unchanged one
  // applies the current choice again.
  static QCoro::Task<void> setUserOptOut(bool optOut);
  // The preference read made by the early start, once; nothing when there is none. A failed
  // read is thrown again.
  static std::optional<bool> takeStartupPreferenceRead();

  static bool enabled();
  static bool restartRequired();

  // Runs `step`, swallowing whatever it throws.
  static void runGuarded(const std::function<void()>& step);
  // Runs `step` after every earlier step has ended; the task ends with the step's outcome.
  static QCoro::Task<void> enqueue(std::function<QCoro::Task<void>()> step);

  // The start-up's reporter over these operations.
  static std::shared_ptr<startup::CrashReporter> crashReporter();

  // Test seams: the transport, the platform, the core start-up budget, and a fresh state
  // (which stops a running client and restores the hooks it took).
  static void setTransportFactory(TransportFactory factory);
  static void setPlatformTagsForTesting(std::optional<std::map<std::string, std::string>> tags);
  static void setCoreStartupBudgetForTesting(std::unique_ptr<CoreStartupReportBudget> budget);
  static void resetForTesting();

 private:
  friend struct CoreStartupRecorder;
  static void _recordDesktopCoreStartup(const core::CoreStartupDiagnostic& diagnostic, int generation);
};

}  // namespace korvel::xboard
