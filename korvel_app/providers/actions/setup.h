#pragma once

// The action that turns the proxy on and off and keeps the core's configuration in step with
// the user's settings: run requests and the run state the rest of the application follows,
// the one road by which a configuration reaches the core, the live settings that travel
// without one, and the scheduling of re-applies.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "korvel_app/models/config.h"
#include "korvel_app/models/core.h"
#include "korvel_app/models/enums.h"
#include "korvel_app/models/state.h"
#include "korvel_app/providers/action.h"
#include "korvel_app/providers/actions/environment.h"
#include "korvel_app/providers/serial_tasks.h"
#include "platform/async/clock.h"
#include "platform/base/subscription.h"

namespace korvel::models {
struct Profile;
}

namespace korvel::providers {

// What the last application that reached the core (or found it up to date) applied. The
// proxy selection is no part of it: choosing another proxy never makes it stale.
struct AppliedSetup {
  models::SetupState setupState;
  models::PatchClashConfig patchConfig;  // effective
  models::NetworkProps networkSetting;
  models::SetupParams setupParams;  // without base and selection
  bool operator==(const AppliedSetup&) const = default;
};

struct ApplyProfileOptions {
  // Apply even when the configuration's MD5 is the one last applied.
  bool force = false;
  // Runs beside the core call (the first start's listener start); alone when nothing is applied.
  std::function<QCoro::Task<>()> preloadInvoke;
  // No loading mark on the proxies view.
  bool silence = false;
};

// Serialises its work on two queues: applications of a profile on the setup queue; listener
// starts and stops and the suspend re-sync on the runtime queue. The newest run request is the
// only one whose late results change the run state. Event-loop thread only.
class SetupAction : public container::Notifier<void> {
 public:
  static constexpr async::Clock::Duration kTickInterval = std::chrono::seconds(1);
  static constexpr async::Clock::Duration kMinApplyDelay = std::chrono::seconds(2);
  static constexpr async::Clock::Duration kMaxApplyDelay = std::chrono::seconds(10);

  void build() override;

  // ---- run requests ----

  // Turns the proxy on or off. A start without `initialize` before the application is
  // initialised answers true and does nothing; a stop never initialises.
  // A start while the core is left down after a loss brings the core back first.
  QCoro::Task<bool> updateStatus(bool start, bool initialize = false);
  // Makes a new current request, sets the run state at once and runs the start or stop flow.
  QCoro::Task<bool> requestRun(bool start, bool initialize, bool resume = false);
  // Restarts the core through the lifecycle, then starts; the run state stays off until the
  // core is back, so the desktop proxy never points at a port nobody serves.
  QCoro::Task<bool> startAfterCoreRestart();
  // The start-up's first start (with the automatic-run setting), or else one forced
  // application; nothing once a start has initialised the proxy.
  QCoro::Task<> runStartup();

  // Asks the core to reset its traffic counters; a failure is only logged.
  QCoro::Task<> resetTraffic();
  // Starts or stops the one-second ticker to match the run state, the window and the settings.
  void syncRuntimeTicker();
  // Publishes the milliseconds since the start (none while stopped).
  void updateRunTime();
  // Re-syncs the listeners 600 ms after the suspension last changed.
  void onSuspendChanged();
  // Puts `task` on the runtime queue.
  QCoro::Task<> scheduleRuntimeTask(std::function<QCoro::Task<>()> task);

  // ---- applying a profile ----

  // False when the application failed. With a preload operation a failure of the setup step
  // is also raised.
  QCoro::Task<bool> applyProfile(ApplyProfileOptions options = {});
  // After the current profile changed: delay tests cancelled, the live buffers emptied and the
  // profile applied with force. True without doing anything before the start-up finished;
  // false, logged, when the application failed.
  QCoro::Task<bool> fullSetup();
  // False when the core must be restarted to take up root rights just granted.
  QCoro::Task<bool> checkTunAuthorization(bool tunEnabled);
  QCoro::Task<bool> restartForTunAuthorization();
  // The first profile, made current, when the current id names no profile; none without a
  // current id or without profiles.
  std::optional<models::Profile> resolveCurrentProfile();
  // The selection and core options of the moment, without a base.
  models::SetupParams buildSetupParams();
  models::SetupParams buildSetupParamsWithoutSelection();

  // ---- live settings ----

  // Sends the live settings with "config.update"; failures are shown, not raised.
  QCoro::Task<> updateConfig();
  // Stores the mode; the global mode also makes "GLOBAL" the current group.
  void changeMode(models::Mode mode);

  // ---- re-apply scheduling ----

  // A silent application once changes have paused for the last setup's duration (2 s..10 s).
  // A forced call leaves the force pending until that application runs.
  void applyProfileDebounce(bool force = false);
  // After a change of the current profile: debounced once the application is initialised;
  // before that, once the start-up is over (its first setup may have read the profile as it
  // was), an application when the applied setup is stale and the core is connected.
  void applyChangedProfile();
  // After the next frame: an application when the applied setup is stale.
  void scheduleApply();
  // Whether the last applied setup is what the settings ask for now; never fails.
  QCoro::Task<bool> isAppliedSetupCurrent();

  async::Clock::Duration lastSetupDuration() const { return _lastSetupDuration; }
  const std::optional<AppliedSetup>& lastAppliedSetup() const { return _lastAppliedSetup; }

 private:
  enum class SetupTaskResult { completed, failed, handoffToCoreRestart };

  // One start or stop request; it is current while it is the newest.
  struct RunRequest {
    std::uint64_t generation = 0;
    bool start = false;
    bool initialize = false;
    bool resume = false;
    std::optional<async::Clock::TimePoint> previousStartTime;
  };

  // What one application carries from the build into the setup step.
  struct SetupStep {
    std::optional<std::int64_t> profileId;
    models::SetupParams params;
    std::optional<AppliedSetup> applied;
    SetupBuild build;
    std::function<QCoro::Task<>()> preloadInvoke;
  };

  const ActionEnvironment& _environment() const;
  async::Clock& _clock() const;
  bool _isCurrent(const RunRequest& request) const;
  bool isRuntimeTickerWanted();

  void applyRunState(bool start);
  QCoro::Task<bool> runStart(RunRequest request);
  QCoro::Task<bool> runStop(RunRequest request);
  void rollbackRun(const RunRequest& request);
  QCoro::Task<> startListenersQueued(RunRequest request);
  QCoro::Task<> _listenerTask(RunRequest request);
  QCoro::Task<> applyListenerState(bool active);
  void _stopRuntimeTicker();
  void _scheduleTick(async::Clock::TimePoint due);
  void onRuntimeTick();

  QCoro::Task<SetupTaskResult> runApplyTask(ApplyProfileOptions options);
  QCoro::Task<SetupTaskResult> applyTask(ApplyProfileOptions options);
  QCoro::Task<> _runSetupStep(std::shared_ptr<SetupStep> step, std::shared_ptr<std::exception_ptr> failure);
  QCoro::Task<> setupWithPreload(models::SetupParams params, std::function<QCoro::Task<>()> preloadInvoke);
  QCoro::Task<> _afterSetup();
  QCoro::Task<> _debouncedApply();

  SerialTaskScheduler _setupQueue;
  SerialTaskScheduler _runtimeQueue;
  std::optional<RunRequest> _currentRequest;
  std::uint64_t _requestGeneration = 0;
  std::optional<async::Clock::TimePoint> _startTime;
  Subscription _runtimeTicker;
  std::optional<AppliedSetup> _lastAppliedSetup;
  async::Clock::Duration _lastSetupDuration{0};
  bool _pendingForce = false;
  bool _applyOwedAtStartup = false;
};

}  // namespace korvel::providers
