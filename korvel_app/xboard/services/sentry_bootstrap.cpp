#include "korvel_app/xboard/services/sentry_bootstrap.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QMetaObject>
#include <QThread>
#include <QString>
#include <QSysInfo>
#include <algorithm>
#include <utility>
#include <vector>

#include "korvel_app/common/preferences.h"
#include "korvel_app/common/print.h"
#include "korvel_app/startup/startup_trace.h"
#include "korvel_app/xboard/services/crash_scrub.h"
#include "korvel_app/xboard/services/crash_transport.h"
#include "platform/async/completer.h"
#include "platform/async/detach.h"
#include "platform/base/describe_error.h"
#include "platform/base/redact.h"
#include "platform/base/soft_assert.h"
#include "platform/prefs/prefs_store.h"
#include "platform/records/enums.h"

namespace korvel::xboard {

namespace {

using startup::XboardConfig;

struct SentryConfiguration {
  std::string dsn;
  std::string release;
  std::string environment;
  bool debug = false;
  double tracesSampleRate = 0.0;
};

struct StartupPreferenceRead {
  std::optional<bool> value;
  std::exception_ptr error;
};

// The wrapper placed in front of the process's error hook; its generation tells it apart
// from an earlier one.
struct ReportingErrorHook {
  int generation = 0;
  UncaughtErrorHook previous;
  void operator()(const std::exception_ptr& error) const {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread()) {
      SentryBootstrap::captureError(error);
    } else {
      // The gateway lives on the event loop; an error of another thread is reported there.
      QMetaObject::invokeMethod(app, [error] { SentryBootstrap::captureError(error); }, Qt::QueuedConnection);
    }
    if (previous) previous(error);
  }
};

struct State {
  std::map<std::string, std::string> tags;
  std::unique_ptr<async::SerialQueue> pending = std::make_unique<async::SerialQueue>();
  std::unique_ptr<CoreStartupReportBudget> budget;
  bool enabled = false;
  bool sdkStarted = false;
  bool restartRequired = false;
  bool userOptedOut = false;
  // Compared by identity: a report checks that the configuration it began with still holds.
  std::shared_ptr<const SentryConfiguration> configuration;
  std::optional<async::Completer<void>> startup;
  std::optional<StartupPreferenceRead> startupRead;
  bool errorHookInstalled = false;
  int errorHookGeneration = 0;
  UncaughtErrorHook previousErrorHook;
  int recorderGeneration = 0;
  std::optional<std::map<std::string, std::string>> platformOverride;
  SentryBootstrap::TransportFactory transportFactory;
  std::unique_ptr<CrashReportClient> client;
};

std::unique_ptr<State>& stateSlot() {
  static std::unique_ptr<State> slot = std::make_unique<State>();
  return slot;
}
State& state() { return *stateSlot(); }

void logLine(const std::string& text) { common::commonPrint().log("[XboardModule] " + text, common::LogLevel::warning); }

// The level a forwarded line is sent at; nothing for "info", "debug" and the rest.
std::optional<CrashLevel> reportLevel(std::string_view levelName) {
  if (levelName == "fatal") return CrashLevel::fatal;
  if (levelName == "error") return CrashLevel::error;
  if (levelName == "warning") return CrashLevel::warning;
  return std::nullopt;
}

std::string trimmed(const std::string& text) { return QString::fromStdString(text).trimmed().toStdString(); }

// ---- the client wrapper ----

std::unique_ptr<CrashTransport> defaultTransport(const CrashClientOptions& options) {
  std::optional<CrashDsn> dsn = parseCrashDsn(options.dsn);
  if (!dsn) throw std::logic_error("Sentry initialization did not complete: the DSN is not an https collector address.");
  return makeHttpCrashTransport(std::move(*dsn));
}

void runtimeInit(const SentryConfiguration& configuration) {
  State& s = state();
  CrashClientOptions options;
  options.dsn = configuration.dsn;
  options.release = configuration.release;
  options.environment = configuration.environment;
  options.tracesSampleRate = configuration.tracesSampleRate;
  std::unique_ptr<CrashTransport> transport =
      s.transportFactory ? s.transportFactory(options) : defaultTransport(options);
  if (!transport) throw std::logic_error("Sentry initialization did not complete.");
  s.client = std::make_unique<CrashReportClient>(std::move(options), std::move(transport));
}

void runtimeClose() {
  State& s = state();
  if (!s.client) return;
  s.client->close();
  s.client.reset();
}

// ---- the core start-up recorder ----

bool eligible() {
  const State& s = state();
  if (!s.configuration) return false;
  const std::string& flavor = s.configuration->environment;
  if (flavor != "brand_a" && flavor != "brand_b") return false;
  const auto platform = s.tags.find("xb.platform");
  return platform != s.tags.end() && (platform->second == "windows" || platform->second == "macos");
}

CoreStartupReportBudget& coreStartupBudget() {
  State& s = state();
  if (!s.budget) {
    s.budget = std::make_unique<CoreStartupReportBudget>(
        []() -> QCoro::Task<std::optional<std::string>> {
          prefs::PrefsStore* store = common::preferences().store();
          co_return store ? store->getString(kCoreStartBudgetKey) : std::nullopt;
        },
        [](std::string text) -> QCoro::Task<bool> {
          prefs::PrefsStore* store = common::preferences().store();
          co_return store && store->setString(kCoreStartBudgetKey, text).ok();
        },
        [] { return QDateTime::currentMSecsSinceEpoch(); });
  }
  return *s.budget;
}

}  // namespace

// In the lifecycle's slot: the slot's earlier reporter first, then the report.
struct CoreStartupRecorder {
  int generation = 0;
  core::CoreStartupReporter next;
  void operator()(const core::CoreStartupDiagnostic& diagnostic) const {
    if (next) next(diagnostic);
    SentryBootstrap::_recordDesktopCoreStartup(diagnostic, generation);
  }
};

namespace {

const CoreStartupRecorder* installedRecorder() {
  const auto* recorder = core::coreStartupReporter().target<CoreStartupRecorder>();
  return recorder && recorder->generation == state().recorderGeneration ? recorder : nullptr;
}

void installRecorder() {
  State& s = state();
  if (installedRecorder()) return;
  core::setCoreStartupReporter(CoreStartupRecorder{++s.recorderGeneration, core::coreStartupReporter()});
}

void removeRecorder() {
  if (const CoreStartupRecorder* recorder = installedRecorder()) core::setCoreStartupReporter(recorder->next);
}

QCoro::Task<void> sendCoreStartupReport(core::CoreStartupDiagnostic diagnostic, int generation,
                                        std::shared_ptr<const SentryConfiguration> configuration) {
  try {
    auto consuming = coreStartupBudget().tryConsume(std::string(records::enumName(diagnostic.reason)));
    if (!co_await std::move(consuming)) co_return;
    State& s = state();
    // The entry stays spent when reporting went off meanwhile.
    const CoreStartupRecorder* recorder = installedRecorder();
    if (!s.enabled || s.configuration != configuration || !recorder || recorder->generation != generation) co_return;
    const auto platform = s.tags.find("xb.platform");
    const auto arch = s.tags.find("xb.arch");
    if (platform == s.tags.end() || arch == s.tags.end()) co_return;
    CrashEvent event =
        coreStartupFailureEvent(diagnostic, {{"xb.platform", platform->second}, {"xb.arch", arch->second}});
    SentryBootstrap::runGuarded([&] {
      if (s.client) s.client->captureIsolated(std::move(event));
    });
  } catch (...) {
    // The lifecycle never hears of it; the only effect is that no report goes.
  }
}

// ---- the error hook ----

// The hook in place, left in place.
UncaughtErrorHook currentErrorHook() {
  UncaughtErrorHook current = setUncaughtErrorHook({});
  setUncaughtErrorHook(current);
  return current;
}

bool ourErrorHookInPlace(const UncaughtErrorHook& hook) {
  const State& s = state();
  const auto* wrapper = hook.target<ReportingErrorHook>();
  return s.errorHookInstalled && wrapper && wrapper->generation == s.errorHookGeneration;
}

void restoreErrorHook() {
  State& s = state();
  if (!s.errorHookInstalled) return;
  // A hook installed after ours stays.
  if (ourErrorHookInPlace(currentErrorHook())) setUncaughtErrorHook(s.previousErrorHook);
  s.errorHookInstalled = false;
  s.previousErrorHook = {};
}

// ---- start and shutdown ----

void shutdownClient() {
  State& s = state();
  s.enabled = false;
  removeRecorder();
  restoreErrorHook();
  if (!s.sdkStarted) return;
  try {
    runtimeClose();
    s.sdkStarted = false;
  } catch (...) {
    s.restartRequired = true;
    throw SentryRestartRequiredException();
  }
}

void startClient() {
  State& s = state();
  if (s.sdkStarted) {
    if (s.enabled) return;
    throw std::logic_error("Sentry shutdown did not complete; retry or restart.");
  }
  if (!s.configuration) return;
  try {
    for (const auto& [key, value] : SentryBootstrap::platformTags()) s.tags[key] = value;
    runtimeInit(*s.configuration);
    s.sdkStarted = true;
    for (const auto& [key, value] : s.tags) s.client->setTag(key, value);
    s.enabled = true;
    if (eligible()) installRecorder();
  } catch (...) {
    logLine("Sentry start failed: " + describeError(std::current_exception()));
    s.enabled = false;
    s.sdkStarted = true;
    s.restartRequired = true;
    try {
      shutdownClient();
    } catch (...) {
    }
    throw SentryRestartRequiredException();
  }
}

void applyEarlyStart(const std::string& dsn, const std::string& release, const std::string& environment,
                     bool optedOut) {
  State& s = state();
  if (s.restartRequired) throw SentryRestartRequiredException();
  shutdownClient();
  s.userOptedOut = optedOut;
  s.configuration = dsn.empty() ? nullptr
                                : std::make_shared<const SentryConfiguration>(
                                      SentryConfiguration{dsn, release, environment, false, 0.0});
  if (!optedOut) startClient();
}

QCoro::Task<void> runEarlyStart(XboardConfig config, SentryBootstrap::PreferenceReader reader, bool share,
                                async::Completer<void> done) {
  try {
    const std::string dsn = trimmed(config.crashReportDsn);
    const std::string release = startup::crashReleaseName(config.flavorId);
    const std::string environment = config.flavorId;
    StartupPreferenceRead read;
    try {
      auto reading = reader();
      read.value = co_await std::move(reading);
    } catch (...) {
      read.error = std::current_exception();
    }
    if (share) state().startupRead = read;
    const bool optedOut = read.value != true;
    auto applying = SentryBootstrap::enqueue([=]() -> QCoro::Task<void> {
      applyEarlyStart(dsn, release, environment, optedOut);
      co_return;
    });
    co_await std::move(applying);
  } catch (...) {
    logLine("Sentry early startup failed: " + describeError(std::current_exception()));
    SentryBootstrap::captureError(std::current_exception(), {}, "Sentry early startup failed");
  }
  done.complete();
}

// Hands what the start-up reports to the gateway, and logs it as the start-up always did.
class SentryCrashReporter final : public startup::CrashReporter {
 public:
  QCoro::Task<void> startEarly(const XboardConfig& config, std::function<bool()> readEnabled) override {
    return SentryBootstrap::startEarly(
        config, [readEnabled = std::move(readEnabled)]() -> QCoro::Task<bool> { co_return readEnabled(); }, true);
  }
  void reportError(std::exception_ptr error, const std::string& stackTrace, const std::string& where) override {
    std::string text = where + ": " + describeError(error);
    if (!stackTrace.empty()) text += "\n" + stackTrace;
    common::commonPrint().log(text, common::LogLevel::warning);
    SentryBootstrap::captureError(error, stackTrace, where.empty() ? std::nullopt : std::optional(where));
  }
};

}  // namespace

QCoro::Task<void> SentryBootstrap::startEarly(XboardConfig config, PreferenceReader reader,
                                              bool sharePreferenceWithSettings) {
  State& s = state();
  XboardConfig::setCurrent(config);
  setTag("flavor.id", config.flavorId);
  setTag("bootstrap.stage", "early_startup");
  if (!s.startup) {
    s.startup.emplace();
    async::detach(runEarlyStart(std::move(config), std::move(reader), sharePreferenceWithSettings, *s.startup));
  }
  return s.startup->future();
}

void SentryBootstrap::setTag(const std::string& key, const std::string& value) {
  State& s = state();
  // A start-up taken apart by its trace shows where the panel's start stood.
  startup::traceStartup(("crash tag " + key + "=" + value).c_str());
  s.tags[key] = value;
  if (s.enabled) runGuarded([&] { s.client->setTag(key, value); });
}

void SentryBootstrap::tagBootstrapContext(const std::optional<std::string>& stage,
                                          const std::optional<std::string>& envelopeSource,
                                          const std::optional<std::string>& decryptionFailure) {
  if (stage) setTag("bootstrap.stage", *stage);
  if (envelopeSource) setTag("bootstrap.envelope_source", *envelopeSource);
  if (decryptionFailure) setTag("bootstrap.decryption_failure", *decryptionFailure);
}

void SentryBootstrap::captureError(const std::exception_ptr& error, const std::string& stackTrace,
                                   const std::optional<std::string>& where) {
  State& s = state();
  if (!s.enabled) return;
  runGuarded([&] { s.client->captureException(error, stackTrace, std::nullopt, CrashLevel::error, where); });
}

void SentryBootstrap::forwardLog(std::string_view levelName, const std::string& message,
                                 const std::exception_ptr& error, const std::string& stackTrace) {
  State& s = state();
  if (!s.enabled) return;
  if (levelName == "info" && message == kRecoveredRetryLine) {
    runGuarded([&] {
      s.client->addBreadcrumb({.message = "API recovered after a retry", .category = "sdk.http.recovered",
                               .type = "http", .level = CrashLevel::info,
                               .timestampMs = QDateTime::currentMSecsSinceEpoch()});
    });
    return;
  }
  const std::optional<CrashLevel> level = reportLevel(levelName);
  if (!level) return;
  runGuarded([&] {
    if (error) s.client->captureException(error, stackTrace, message, *level, std::nullopt);
    else s.client->captureMessage(message, *level);
  });
}

void SentryBootstrap::recordBusinessRejection(const panelkit::SdkBusinessRejection& rejection) {
  State& s = state();
  if (!s.enabled) return;
  runGuarded([&] {
    // The answer itself stays out: it may quote what the user typed.
    s.client->addBreadcrumb({.message = rejection.message, .category = "sdk.http.business_rejection",
                             .type = "http", .level = CrashLevel::info,
                             .timestampMs = QDateTime::currentMSecsSinceEpoch(),
                             .data = {{"reason", rejection.reason},
                                      {"method", rejection.method},
                                      {"path", redactedUrl(rejection.path)},
                                      {"status_code", rejection.statusCode}}});
  });
}

void SentryBootstrap::chainUiErrorHook() {
  State& s = state();
  if (!s.enabled) return;
  UncaughtErrorHook current = currentErrorHook();
  if (ourErrorHookInPlace(current)) return;
  // Our client installs no hook of its own, so the wrapper always goes in front.
  s.previousErrorHook = current;
  s.errorHookInstalled = true;
  setUncaughtErrorHook(ReportingErrorHook{++s.errorHookGeneration, std::move(current)});
}

std::map<std::string, std::string> SentryBootstrap::platformTags() {
  if (const auto& override = state().platformOverride) return *override;
  const QString kernel = QSysInfo::kernelType();
  const QString product = QSysInfo::productType();
  const QString cpu = QSysInfo::currentCpuArchitecture();
  std::string os = "unknown";
  if (kernel == QStringLiteral("winnt")) os = "windows";
  else if (product == QStringLiteral("android")) os = "android";
  else if (kernel == QStringLiteral("linux")) os = "linux";
  else if (product == QStringLiteral("macos") || product == QStringLiteral("osx")) os = "macos";
  std::string arch = "unknown";
  if (cpu == QStringLiteral("x86_64")) arch = "amd64";
  else if (cpu == QStringLiteral("arm64")) arch = "arm64";
  else if (cpu == QStringLiteral("i386")) arch = "x86";
  else if (cpu == QStringLiteral("arm")) arch = "arm";
  // The architectures each system is built for; any other pair is unknown.
  static const std::map<std::string, std::vector<std::string>> supported = {
      {"windows", {"amd64", "arm64", "x86"}},
      {"linux", {"amd64", "arm64", "x86", "arm"}},
      {"macos", {"amd64", "arm64"}},
      {"android", {"amd64", "arm64", "x86", "arm"}}};
  const auto found = supported.find(os);
  if (found == supported.end() || std::find(found->second.begin(), found->second.end(), arch) == found->second.end()) {
    return {{"xb.platform", "unknown"}, {"xb.arch", "unknown"}};
  }
  return {{"xb.platform", os}, {"xb.arch", arch}};
}

QCoro::Task<void> SentryBootstrap::setUserOptOut(bool optOut) {
  State& s = state();
  // Reporting pauses at once; the queued step settles the change.
  if (optOut || optOut != s.userOptedOut) s.enabled = false;
  return enqueue([optOut]() -> QCoro::Task<void> {
    State& s = state();
    if (s.restartRequired) throw SentryRestartRequiredException();
    if (optOut == s.userOptedOut) {
      if (optOut) shutdownClient();
      else startClient();
      co_return;
    }
    s.userOptedOut = optOut;
    s.restartRequired = true;
    shutdownClient();
    throw SentryRestartRequiredException();
  });
}

std::optional<bool> SentryBootstrap::takeStartupPreferenceRead() {
  State& s = state();
  if (!s.startupRead) return std::nullopt;
  StartupPreferenceRead read = std::move(*s.startupRead);
  s.startupRead.reset();
  if (read.error) std::rethrow_exception(read.error);
  return read.value;
}

bool SentryBootstrap::enabled() { return state().enabled; }

bool SentryBootstrap::restartRequired() { return state().restartRequired; }

void SentryBootstrap::runGuarded(const std::function<void()>& step) {
  try {
    step();
  } catch (...) {
  }
}

QCoro::Task<void> SentryBootstrap::enqueue(std::function<QCoro::Task<void>()> step) {
  return state().pending->enqueue(std::move(step));
}

std::shared_ptr<startup::CrashReporter> SentryBootstrap::crashReporter() {
  return std::make_shared<SentryCrashReporter>();
}

void SentryBootstrap::_recordDesktopCoreStartup(const core::CoreStartupDiagnostic& diagnostic, int generation) {
  State& s = state();
  std::shared_ptr<const SentryConfiguration> configuration = s.configuration;
  if (!s.enabled || !eligible()) return;
  const CoreStartupRecorder* recorder = installedRecorder();
  if (!recorder || recorder->generation != generation) return;
  async::detach(sendCoreStartupReport(diagnostic, generation, std::move(configuration)));
}

void SentryBootstrap::setTransportFactory(TransportFactory factory) { state().transportFactory = std::move(factory); }

void SentryBootstrap::setPlatformTagsForTesting(std::optional<std::map<std::string, std::string>> tags) {
  state().platformOverride = std::move(tags);
}

void SentryBootstrap::setCoreStartupBudgetForTesting(std::unique_ptr<CoreStartupReportBudget> budget) {
  state().budget = std::move(budget);
}

void SentryBootstrap::resetForTesting() {
  removeRecorder();
  restoreErrorHook();
  runtimeClose();
  stateSlot() = std::make_unique<State>();
}

}  // namespace korvel::xboard
