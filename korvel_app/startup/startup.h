#pragma once

// The application's start-up, in its fixed order inside one guard: single-instance lock,
// build configuration, early crash reporting, legacy preference import, native library,
// operating system version, application state, the core's root certificates, HTTP overrides,
// the panel's synchronous phase, the root view, the panel's asynchronous phase. A failure of
// a step that is not protected on its own stops the start and shows the start-up error screen
// in place of the root view.

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>

#include <QString>
#include <qcoro/qcorotask.h>

#include "korvel_app/startup/startup_state.h"

namespace korvel::container {
class ProviderContainer;
}

namespace korvel::startup {

struct XboardConfig;

// A failed start-up: the error's text and where in the start it happened (C++ has no stack
// trace of a caught exception; the step stands in for it).
struct StartupFailure {
  std::exception_ptr error;
  std::string errorText;
  std::string stackTrace;
};

// Where-label of a failed start-up and of an error escaping the panel's synchronous phase.
inline constexpr const char* kMainInitializationLabel = "main initialization";
inline constexpr const char* kPanelBootstrapLabel = "main Xboard bootstrap";
// The core's CA bundle, relative to the asset folder.
inline constexpr const char* kCoreRootsAsset = "core/Clash.Meta/component/ca/ca-certificates.crt";

struct StartupHooks {
  // The link this start was given; a start that finds another one running hands it over.
  std::optional<QString> handOverLink;
  // Run once the lock is held and not waited for: the database starts opening in the
  // background while the configuration loads. Optional.
  std::function<void()> openDatabase;
  // Run once the lock is held, before anything of this run is written: removes what a run
  // killed in its work left. Optional.
  std::function<void()> sweepLeftovers;
  // TarnLib.init.
  std::function<QCoro::Task<void>()> initNativeLibrary;
  // The operating system's major version.
  std::function<std::int64_t()> systemMajorVersion;
  // Legacy preference import; by default the process's.
  std::function<QCoro::Task<void>()> importLegacy;
  // The state start-up's environment (see initAppState).
  StartupEnvironment state;
  // Receives the boot guard's decision; the bootstrap after the first frame reads it.
  common::BootDecision* bootDecision = nullptr;
  // The folder of the application's assets.
  std::function<QString()> assetsDir;
  // The panel's synchronous phase; reports its own failures. Optional.
  std::function<QCoro::Task<void>(container::ProviderContainer&, const XboardConfig&)> panelSyncPhase;
  // Shows the root view over the container.
  std::function<void(container::ProviderContainer&)> showRootView;
  // The panel's asynchronous phase, not waited for. Optional.
  std::function<void(container::ProviderContainer&)> panelAsyncPhase;
  // Shows the failure (the start-up error window, init_error_screen.h); without one the
  // failure is only reported.
  std::function<void(const StartupFailure&)> showFailure;
};

// Starts the start-up on the event loop and returns at once. Installs the error hook for
// failures outside every guard first (see reportUnguardedError).
void runGuardedStartup(StartupHooks hooks);

// The error hook: a failure that no guard caught (a step after the first frame, say) is logged
// as "exception: <error> stack: <stack trace>" at warning, on a later turn, never inside the
// caller. An exception that would end the process is logged the same way first.
void reportUnguardedError(std::exception_ptr error, std::string stackTrace);
// Makes reportUnguardedError the process's error hook (soft_assert.h): failures in timers,
// frames, microtasks and detached tasks reach it. Done by runGuardedStartup.
void installErrorHook();
// The start-up body; its failures are handled (reported and shown), never passed on.
QCoro::Task<void> runStartup(StartupHooks hooks);

// Adds the certificates of the PEM bundle at `path` to the default TLS configuration's
// trusted roots. A missing or empty file changes nothing (false); failures are logged.
bool trustCoreRoots(const QString& path);

}  // namespace korvel::startup
