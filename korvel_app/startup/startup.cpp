#include "korvel_app/startup/startup.h"

#include <cstdlib>
#include <exception>
#include <utility>

#include <QDir>
#include <QFile>
#include <QOperatingSystemVersion>
#include <QSslCertificate>
#include <QSslConfiguration>

#include "korvel_app/common/app_data.h"
#include "korvel_app/common/print.h"
#include "korvel_app/providers/global_state.h"
#include "korvel_app/providers/http_state.h"
#include "korvel_app/startup/crash_reporting.h"
#include "korvel_app/startup/legacy_preferences.h"
#include "korvel_app/startup/single_instance_lock.h"
#include "korvel_app/startup/startup_trace.h"
#include "korvel_app/startup/xboard_config.h"
#include "platform/async/microtask.h"
#include "platform/base/describe_error.h"
#include "platform/base/soft_assert.h"

namespace korvel::startup {

namespace {

std::string stepTrace(const char* step) { return std::string("at start-up step: ") + step; }

void logWarning(const std::string& text) { common::commonPrint().log(text, common::LogLevel::warning); }

}  // namespace

bool trustCoreRoots(const QString& path) {
  try {
    QFile file(path);
    if (!file.exists()) return false;
    if (!file.open(QIODevice::ReadOnly)) {
      logWarning("trustCoreRoots error " + file.errorString().toStdString());
      return false;
    }
    const QByteArray bytes = file.readAll();
    if (bytes.isEmpty()) return false;
    const QList<QSslCertificate> roots = QSslCertificate::fromData(bytes, QSsl::Pem);
    if (roots.isEmpty()) {
      logWarning("trustCoreRoots error no certificate in " + path.toStdString());
      return false;
    }
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.addCaCertificates(roots);
    QSslConfiguration::setDefaultConfiguration(configuration);
    return true;
  } catch (...) {
    logWarning("trustCoreRoots error " + describeError(std::current_exception()));
    return false;
  }
}

QCoro::Task<void> runStartup(StartupHooks hooks) {
  const char* step = nullptr;
  // The step's name goes into a failure's report and into the start-up trace.
  const auto enter = [&step](const char* name) {
    step = name;
    traceStartup(name);
  };
  enter("single-instance lock");
  std::exception_ptr failure;
  try {
    SingleInstanceLock& lock = hooks.state.lock ? *hooks.state.lock : singleInstanceLock();
    auto locking = lock.acquire();
    const bool held = co_await std::move(locking);
    // Another copy works on this data directory: it keeps it and comes forward; this one
    // leaves quietly.
    if (!held) {
      auto handing = lock.handOver(hooks.handOverLink);
      co_await std::move(handing);
      terminateProcess();
    }
    // The holder listens for later starts only after its first frame (listenForHandOver):
    // those in between are refused by the lock and retry their hand-over.
    if (hooks.sweepLeftovers) hooks.sweepLeftovers();
    if (hooks.openDatabase) hooks.openDatabase();

    enter("build configuration");
    XboardConfig config = buildXboardConfig();
    common::addResetSecretName(xbTokenRecordKey(config.flavorId));
    auto reporting = startEarlyCrashReporting(config, hooks.state.preferences);
    co_await std::move(reporting);

    enter("legacy preference import");
    auto importing = hooks.importLegacy ? hooks.importLegacy() : importLegacyPreferences();
    co_await std::move(importing);

    enter("native library");
    if (hooks.initNativeLibrary) {
      auto loading = hooks.initNativeLibrary();
      co_await std::move(loading);
    }

    enter("system version");
    const std::int64_t version = hooks.systemMajorVersion ? hooks.systemMajorVersion()
                                                          : QOperatingSystemVersion::current().majorVersion();

    enter("application state");
    common::BootDecision ignored;
    auto building = initAppState(hooks.bootDecision ? *hooks.bootDecision : ignored, version, hooks.state);
    container::ProviderContainer* container = co_await std::move(building);

    enter("trusted roots");
    if (hooks.assetsDir) trustCoreRoots(QDir(hooks.assetsDir()).filePath(QString::fromLatin1(kCoreRootsAsset)));

    enter("HTTP overrides");
    providers::GlobalState* state = hooks.state.state ? hooks.state.state : &providers::globalState();
    providers::installHttpOverrides(*container, [state] { return state->ua(); });

    enter("panel start-up");
    if (hooks.panelSyncPhase) {
      std::exception_ptr escaped;
      try {
        auto phase = hooks.panelSyncPhase(*container, XboardConfig::current());
        co_await std::move(phase);
      } catch (...) {
        escaped = std::current_exception();
      }
      if (escaped) crashReporter().reportError(escaped, stepTrace(step), kPanelBootstrapLabel);
    }

    enter("root view");
    if (hooks.showRootView) hooks.showRootView(*container);
    traceStartup("root view shown");
    if (hooks.panelAsyncPhase) hooks.panelAsyncPhase(*container);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) co_return;
  StartupFailure shown{failure, describeError(failure), stepTrace(step)};
  crashReporter().reportError(failure, shown.stackTrace, kMainInitializationLabel);
  if (hooks.showFailure) {
    try {
      hooks.showFailure(shown);
    } catch (...) {
      logWarning("show init failure window failed " + describeError(std::current_exception()));
    }
  }
}

namespace {

std::string unguardedText(const std::exception_ptr& error, const std::string& stackTrace) {
  return "exception: " + describeError(error) + " stack: " + stackTrace;
}

[[noreturn]] void logAndAbort() {
  if (std::exception_ptr error = std::current_exception()) {
    common::commonPrint().log(unguardedText(error, {}), common::LogLevel::warning);
  }
  std::abort();
}

}  // namespace

void reportUnguardedError(std::exception_ptr error, std::string stackTrace) {
  async::scheduleMicrotask([text = unguardedText(error, stackTrace)] {
    common::commonPrint().log(text, common::LogLevel::warning);
  });
}

void installErrorHook() {
  setUncaughtErrorHook([](const std::exception_ptr& error) { reportUnguardedError(error, {}); });
}

void runGuardedStartup(StartupHooks hooks) {
  std::set_terminate(&logAndAbort);
  installErrorHook();
  // Runs on; its failures are handled inside.
  (void)runStartup(std::move(hooks));
}

}  // namespace korvel::startup
