#include "korvel_app/providers/actions/setup.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <exception>
#include <stdexcept>
#include <string>
#include <utility>

#include "korvel_app/common/atomic_file.h"
#include "korvel_app/common/debounce.h"
#include "korvel_app/common/localized_text.h"
#include "korvel_app/common/print.h"
#include "korvel_app/core/interface.h"
#include "korvel_app/core/method.h"
#include "korvel_app/models/profile.h"
#include "korvel_app/providers/actions/common.h"
#include "korvel_app/providers/actions/core.h"
#include "korvel_app/providers/actions/proxies.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/config_roads.h"
#include "korvel_app/providers/core.h"
#include "korvel_app/providers/database.h"
#include "korvel_app/providers/feed.h"
#include "korvel_app/providers/global_state.h"
#include "korvel_app/providers/proxies_state.h"
#include "korvel_app/providers/view_state.h"
#include "platform/base/describe_error.h"
#include "platform/base/memory_release.h"
#include "platform/base/user_only_dir.h"

namespace korvel::providers {

const container::NotifierProvider<SetupAction> setupActionProvider("setupActionProvider");

namespace {

using common::commonPrint;
using common::LogLevel;
using models::FunctionTag;

constexpr const char* kBuildTitle = "build profile";

// The setup call and the operation beside it failed, one or both; the text tells each outcome.
class SetupPairError : public std::runtime_error {
 public:
  SetupPairError(const std::exception_ptr& setup, const std::exception_ptr& preload)
      : std::runtime_error("config.setup " + outcomeOf(setup) + "; preload " + outcomeOf(preload)) {}

 private:
  static std::string outcomeOf(const std::exception_ptr& failure) {
    return failure ? "failed: " + describeError(failure) : "succeeded";
  }
};

bool isConfigRejected(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const core::CoreMethodException& e) {
    return e.code() == core::CoreErrorCode::configRejected;
  } catch (...) {
    return false;
  }
}

std::string coreMessageOf(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const core::CoreMethodException& e) {
    return e.message();
  } catch (...) {
    return describeError(failure);
  }
}

// A subscription profile whose document was never downloaded (or was deleted). Without a data
// directory nothing can be downloaded either; the setup step reports that.
bool isDocumentMissing(const ActionEnvironment& environment, const models::Profile& profile) {
  if (profile.type != models::ProfileType::url) return false;
  try {
    return !QFile::exists(QDir(environment.dataDir()).filePath(QStringLiteral("profiles/%1.yaml").arg(profile.id)));
  } catch (...) {
    return false;
  }
}

// The folders the core keeps the profile's own providers in; missing ones are only logged.
void ensureProviderDirectories(const QString& dataDir, std::int64_t id) {
  const QDir base(QDir(dataDir).filePath(QStringLiteral("profiles/providers/%1").arg(id)));
  for (const char* name : {"proxies", "rules"}) {
    const QString path = base.filePath(QString::fromLatin1(name));
    if (!ensureUserOnlyDirectory(path)) {
      commonPrint().log("provider directories unavailable: could not create " + path.toStdString(),
                        LogLevel::warning);
    }
  }
}

std::int64_t wholeMilliseconds(async::Clock::TimePoint time) {
  return std::chrono::duration_cast<std::chrono::microseconds>(time.time_since_epoch()).count() / 1000;
}

}  // namespace

void SetupAction::build() {
  common::Debouncer* debouncer = _environment().debouncer;
  ref().onDispose([this, debouncer] {
    _stopRuntimeTicker();
    // What is still pending would reach for this object.
    debouncer->cancel(FunctionTag::applyProfile);
    debouncer->cancel(FunctionTag::suspend);
  });
  ref().listen(appVisibleProvider, [this](const bool&) { syncRuntimeTicker(); });
  ref().listen(appSettingProvider.select([](const models::AppSettingProps& s) { return s.showTrayTitle; }),
               [this](const bool&) { syncRuntimeTicker(); });
  ref().listen(initProvider, [this](const bool& ready) {
    if (!ready || !std::exchange(_applyOwedAtStartup, false)) return;
    if (ref().read(coreStatusProvider) == models::CoreStatus::connected) scheduleApply();
  });
}

const ActionEnvironment& SetupAction::_environment() const { return *ref().read(actionEnvironmentProvider); }

async::Clock& SetupAction::_clock() const { return ref().container().clock(); }

bool SetupAction::_isCurrent(const RunRequest& request) const {
  return _currentRequest && _currentRequest->generation == request.generation;
}

// ---- run requests ----

QCoro::Task<bool> SetupAction::updateStatus(bool start, bool initialize) {
  if (start && !initialize && !ref().read(initProvider)) co_return true;
  if (!start) initialize = false;
  if (start && !initialize && ref().read(coreActionProvider.notifier())->leftDown()) {
    auto restarting = startAfterCoreRestart();
    co_return co_await std::move(restarting);
  }
  auto running = requestRun(start, initialize);
  co_return co_await std::move(running);
}

QCoro::Task<bool> SetupAction::startAfterCoreRestart() {
  const container::MountedFlag alive = mountedFlag();
  auto coreAction = ref().read(coreActionProvider.notifier());
  // With the proxy off, the restart's pass applies the profile; the start follows.
  auto restarting = coreAction->requestRestart();
  const bool restarted = co_await std::move(restarting);
  if (!alive || !restarted) co_return false;
  auto running = requestRun(true, false);
  co_return co_await std::move(running);
}

QCoro::Task<bool> SetupAction::requestRun(bool start, bool initialize, bool resume) {
  const RunRequest request{.generation = ++_requestGeneration,
                           .start = start,
                           .initialize = initialize,
                           .resume = resume,
                           .previousStartTime = _startTime};
  _currentRequest = request;
  applyRunState(start);
  if (initialize) _environment().state->startupRunPending = false;
  auto running = start ? runStart(request) : runStop(request);
  co_return co_await std::move(running);
}

void SetupAction::applyRunState(bool start) {
  _stopRuntimeTicker();
  if (start) {
    if (!_startTime) _startTime = _clock().now();
    updateRunTime();
    syncRuntimeTicker();
    return;
  }
  _startTime.reset();
  _environment().debouncer->cancel(FunctionTag::applyProfile);
  _pendingForce = false;
  updateRunTime();
}

QCoro::Task<bool> SetupAction::runStart(RunRequest request) {
  const container::MountedFlag alive = mountedFlag();
  if (request.initialize) {
    bool applied = false;
    try {
      auto applying = applyProfile({.force = !request.resume,
                                    .preloadInvoke = [this, request] { return startListenersQueued(request); }});
      applied = co_await std::move(applying);
    } catch (...) {
      // Already shown by the application's own reporting.
      applied = false;
    }
    if (!alive) co_return applied;
    if (!applied && _isCurrent(request)) {
      GlobalState& state = *_environment().state;
      auto stopping = state.safeRun<bool>([this] { return updateStatus(false); });
      co_await std::move(stopping);
    }
    co_return applied;
  }

  std::exception_ptr failure;
  try {
    auto starting = startListenersQueued(request);
    co_await std::move(starting);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!alive) co_return false;
  if (failure) {
    rollbackRun(request);
    std::rethrow_exception(failure);
  }
  auto checking = isAppliedSetupCurrent();
  const bool current = co_await std::move(checking);
  if (!alive) co_return true;
  if (_isCurrent(request) && !current) applyProfileDebounce(true);
  co_return true;
}

QCoro::Task<bool> SetupAction::runStop(RunRequest request) {
  const container::MountedFlag alive = mountedFlag();
  std::exception_ptr kept;
  try {
    auto stopping = scheduleRuntimeTask([this, request] { return _listenerTask(request); });
    co_await std::move(stopping);
  } catch (...) {
    kept = std::current_exception();
  }
  if (!alive) co_return true;
  if (kept && !core::isCoreUnreachableOrRefused(kept)) {
    rollbackRun(request);
    std::rethrow_exception(kept);
  }
  if (!_isCurrent(request)) co_return true;
  auto resetting = resetTraffic();
  co_await std::move(resetting);
  // A newer request meanwhile owns the buffers and drops the kept failure.
  if (!alive || !_isCurrent(request)) co_return true;
  ref().read(trafficsProvider.notifier())->clear();
  ref().read(totalTrafficProvider.notifier())->setValue(models::Traffic{});
  if (kept) std::rethrow_exception(kept);
  co_return true;
}

void SetupAction::rollbackRun(const RunRequest& request) {
  if (!_isCurrent(request)) return;
  _startTime = request.previousStartTime;
  applyRunState(!request.start);
}

QCoro::Task<> SetupAction::startListenersQueued(RunRequest request) {
  const container::MountedFlag alive = mountedFlag();
  std::exception_ptr failure;
  try {
    auto starting = scheduleRuntimeTask([this, request] { return _listenerTask(request); });
    co_await std::move(starting);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) co_return;
  // A superseded request need not hear that the core was gone or refused.
  if (alive && !_isCurrent(request) && core::isCoreUnreachableOrRefused(failure)) co_return;
  std::rethrow_exception(failure);
}

QCoro::Task<> SetupAction::_listenerTask(RunRequest request) {
  if (!_isCurrent(request)) co_return;
  // The suspend re-sync starts the listeners once the suspension ends.
  if (request.start && ref().read(suspendProvider)) co_return;
  if (ref().read(safeModeProvider)) co_return;
  auto applying = applyListenerState(request.start);
  co_await std::move(applying);
}

QCoro::Task<> SetupAction::applyListenerState(bool active) {
  auto switching = setListenerActive(readCoreHandler(ref()), active);
  co_await std::move(switching);
}

QCoro::Task<> SetupAction::scheduleRuntimeTask(std::function<QCoro::Task<>()> task) {
  // A task whose turn comes after the action is gone does nothing.
  return _runtimeQueue.schedule([alive = mountedFlag(), task = std::move(task)]() -> QCoro::Task<> {
    if (!alive) co_return;
    auto running = task();
    co_await std::move(running);
  });
}

QCoro::Task<> SetupAction::resetTraffic() {
  auto handler = ref().read(coreHandlerProvider);
  auto resetting = handler->resetTraffic();
  co_await std::move(resetting);
}

QCoro::Task<> SetupAction::runStartup() {
  GlobalState& state = *_environment().state;
  if (!state.startupRunPending) co_return;
  // No start time outlives the process, so the start-up never continues an earlier period.
  if (ref().read(appSettingProvider).autoRun) {
    auto starting = requestRun(true, true, false);
    co_await std::move(starting);
    co_return;
  }
  auto applying = state.safeRun<bool>([this] { return applyProfile({.force = true}); });
  co_await std::move(applying);
}

// ---- the run-time ticker ----

bool SetupAction::isRuntimeTickerWanted() {
  if (ref().read(appVisibleProvider)) return true;
  if (ref().read(safeModeProvider)) return false;
  return ref().read(appSettingProvider).showTrayTitle;
}

void SetupAction::syncRuntimeTicker() {
  if (!_startTime || !isRuntimeTickerWanted()) {
    _stopRuntimeTicker();
    return;
  }
  if (_runtimeTicker.active()) return;
  const auto first = _clock().now();
  onRuntimeTick();
  _scheduleTick(first + kTickInterval);
}

void SetupAction::_stopRuntimeTicker() { _runtimeTicker.cancel(); }

void SetupAction::_scheduleTick(async::Clock::TimePoint due) {
  async::Clock& clock = _clock();
  const auto delay = std::chrono::duration_cast<async::Clock::Duration>(due - clock.now());
  const container::MountedFlag alive = mountedFlag();
  // Each tick is timed from the previous one's due time, so the ticks do not drift.
  _runtimeTicker = clock.startTimer(delay, [this, alive, due] {
    if (!alive) return;
    onRuntimeTick();
    if (alive && !_runtimeTicker.active()) _scheduleTick(due + kTickInterval);
  });
}

void SetupAction::onRuntimeTick() {
  updateRunTime();
  auto common = ref().read(commonActionProvider.notifier());
  common::runScheduledTask("pollTraffic", std::function<QCoro::Task<>()>([common] { return common->pollTraffic(); }));
}

void SetupAction::updateRunTime() {
  std::optional<std::int64_t> runTime;
  if (_startTime) runTime = wholeMilliseconds(_clock().now()) - wholeMilliseconds(*_startTime);
  ref().read(runTimeProvider.notifier())->setValue(runTime);
}

void SetupAction::onSuspendChanged() {
  const container::MountedFlag alive = mountedFlag();
  _environment().debouncer->call(FunctionTag::suspend, [this, alive]() -> QCoro::Task<> {
    if (!alive) co_return;
    auto resyncing = scheduleRuntimeTask([this]() -> QCoro::Task<> {
      if (!ref().read(isStartProvider) || ref().read(safeModeProvider)) co_return;
      std::exception_ptr failure;
      try {
        auto applying = applyListenerState(!ref().read(suspendProvider));
        co_await std::move(applying);
      } catch (...) {
        failure = std::current_exception();
      }
      if (failure && !core::isCoreUnreachableOrRefused(failure)) std::rethrow_exception(failure);
    });
    co_await std::move(resyncing);
  });
}

// ---- applying a profile ----

QCoro::Task<bool> SetupAction::fullSetup() {
  if (!ref().read(initProvider)) co_return true;
  ref().read(proxiesActionProvider.notifier())->cancelDelayTests();
  auto applying = applyProfile({.force = true});
  resetStateForFullSetup(ref().container());
  std::exception_ptr failure;
  bool applied = false;
  try {
    applied = co_await std::move(applying);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    commonPrint().log("fullSetup ===> " + describeError(failure), LogLevel::warning);
    co_return false;
  }
  co_return applied;
}

QCoro::Task<bool> SetupAction::applyProfile(ApplyProfileOptions options) {
  auto running = runApplyTask(std::move(options));
  const SetupTaskResult result = co_await std::move(running);
  co_return result != SetupTaskResult::failed;
}

QCoro::Task<SetupAction::SetupTaskResult> SetupAction::runApplyTask(ApplyProfileOptions options) {
  const container::MountedFlag alive = mountedFlag();
  auto queued = _setupQueue.schedule([this, alive, options]() -> QCoro::Task<SetupTaskResult> {
    if (!alive) co_return SetupTaskResult::failed;
    auto applying = applyTask(options);
    co_return co_await std::move(applying);
  });
  const SetupTaskResult result = co_await std::move(queued);
  // Reading and building a large profile freed megabytes that the allocator would keep.
  releaseFreedMemorySoon();
  if (result != SetupTaskResult::handoffToCoreRestart || !alive) co_return result;
  auto restarting = restartForTunAuthorization();
  const bool restarted = co_await std::move(restarting);
  co_return restarted ? SetupTaskResult::completed : SetupTaskResult::failed;
}

QCoro::Task<SetupAction::SetupTaskResult> SetupAction::applyTask(ApplyProfileOptions options) {
  const container::MountedFlag alive = mountedFlag();
  const auto environment = ref().read(actionEnvironmentProvider);
  GlobalState& state = *environment->state;

  std::optional<models::Profile> profile = ref().read(currentProfileProvider);
  if (!profile) profile = resolveCurrentProfile();

  if (profile && environment->fetchProfile && isDocumentMissing(*environment, *profile)) {
    auto fetching = state.safeRun<models::Profile>(
        [environment, missing = *profile] { return environment->fetchProfile(missing); },
        {.title = profile->displayLabel()});
    std::optional<models::Profile> fetched = co_await std::move(fetching);
    if (!alive) co_return SetupTaskResult::failed;
    // The failure was reported once, under the profile's name; the build would only fail
    // again on the file that is not there.
    if (!fetched) co_return SetupTaskResult::failed;
    profile = *fetched;
    ref().read(profilesProvider.notifier())->put(*fetched);
  }

  commonPrint().log("setup ===> " + (profile ? profile->displayLabel() : std::string("null")), LogLevel::info);

  const models::PatchClashConfig patch = ref().read(patchClashConfigProvider);
  auto checking = checkTunAuthorization(patch.tun.enable);
  const bool authorized = co_await std::move(checking);
  if (!alive) co_return SetupTaskResult::failed;
  if (!authorized) co_return SetupTaskResult::handoffToCoreRestart;

  const async::Stopwatch stopwatch(_clock());
  const models::PatchClashConfig effective = effectivePatchConfig(patch, ref().read(safeModeProvider),
                                                                  ref().read(authorizedTunEnableProvider));
  const models::NetworkProps network = ref().read(networkSettingProvider);
  const std::optional<std::int64_t> profileId = profile ? std::optional(profile->id) : std::nullopt;

  struct Built {
    models::SetupState setupState;
    SetupBuild build;
  };
  auto building = state.safeRun<Built>(
      [environment, buildRef = ref(), profileId, effective]() -> QCoro::Task<Built> {
        auto reading = environment->readSetupState(buildRef, profileId);
        models::SetupState setupState = co_await std::move(reading);
        auto generating = environment->buildProfile(buildRef, effective, setupState);
        SetupBuild build = co_await std::move(generating);
        co_return Built{std::move(setupState), std::move(build)};
      },
      {.title = std::string(kBuildTitle)});
  std::optional<Built> built = co_await std::move(building);
  if (!alive) co_return SetupTaskResult::failed;
  // A failed build (already reported) leaves the last good configuration running: nothing is
  // written and the core is not asked to set up an empty document.
  if (!built) co_return SetupTaskResult::failed;

  auto step = std::make_shared<SetupStep>();
  step->profileId = profileId;
  step->params = buildSetupParams();
  step->params.base = built->build.base;
  step->applied = AppliedSetup{built->setupState, effective, network, buildSetupParamsWithoutSelection()};
  step->build = std::move(built->build);
  step->preloadInvoke = options.preloadInvoke;

  if (!options.force && state.appliedConfigMd5 == step->build.md5) {
    _lastAppliedSetup = step->applied;
    state.appliedConfigCounts = step->build.counts;
    if (options.preloadInvoke) {
      auto preloading = options.preloadInvoke();
      co_await std::move(preloading);
    }
    co_return SetupTaskResult::completed;
  }

  _lastAppliedSetup.reset();
  state.appliedConfigMd5.reset();
  state.appliedConfigCounts.reset();

  auto failure = std::make_shared<std::exception_ptr>();
  const std::optional<models::LoadingTag> tag =
      options.silence ? std::nullopt : std::optional(models::LoadingTag::proxies);
  auto settingUp = state.loadingRun<void>([this, step, failure] { return _runSetupStep(step, failure); }, tag, true);
  co_await std::move(settingUp);
  if (!alive) co_return SetupTaskResult::failed;
  _lastSetupDuration = stopwatch.elapsed();
  if (*failure && options.preloadInvoke) std::rethrow_exception(*failure);
  co_return *failure ? SetupTaskResult::failed : SetupTaskResult::completed;
}

QCoro::Task<> SetupAction::_runSetupStep(std::shared_ptr<SetupStep> step, std::shared_ptr<std::exception_ptr> failure) {
  const container::MountedFlag alive = mountedFlag();
  const auto environment = ref().read(actionEnvironmentProvider);
  GlobalState& state = *environment->state;
  // An application for a profile that is no longer the current one (removed, as a sign-out
  // removes the panel's, or replaced by another stored one) is void: the core is not asked to
  // read a file that may be gone, and its failure would only name that file. The current
  // profile's own follows. A profile applied in place of a current id that names none stays due.
  const auto superseded = [this, step] {
    if (!step->profileId) return false;
    const auto profiles = ref().read(profilesProvider);
    const auto stored = [&profiles](std::int64_t id) {
      return std::any_of(profiles.begin(), profiles.end(), [id](const models::Profile& p) { return p.id == id; });
    };
    const auto current = ref().read(currentProfileIdProvider);
    return !stored(*step->profileId) || (current && *current != *step->profileId && stored(*current));
  };
  if (superseded()) {
    commonPrint().log("setup of profile " + std::to_string(*step->profileId) + " dropped: it is no longer current",
                      LogLevel::info);
    co_return;
  }
  std::exception_ptr setupFailure;
  try {
    const QString dataDir = environment->dataDir();
    if (!step->params.base) {
      auto writing = common::writeFileAtomically(QDir(dataDir).filePath(QStringLiteral("config.yaml")).toStdString(),
                                                 step->build.yaml, environment->fileWrites);
      co_await std::move(writing);
    }
    if (step->profileId) ensureProviderDirectories(dataDir, *step->profileId);
    auto setting = setupWithPreload(step->params, step->preloadInvoke);
    co_await std::move(setting);
  } catch (...) {
    setupFailure = std::current_exception();
  }
  if (setupFailure && alive && superseded()) {
    commonPrint().log("setup of profile " + std::to_string(*step->profileId) +
                          " failed after it stopped being current: " + describeError(setupFailure),
                      LogLevel::info);
    co_return;
  }
  if (setupFailure && isConfigRejected(setupFailure)) {
    state.appliedConfigCounts = AppliedConfigCounts{};
    if (alive) {
      auto reloading = state.safeRun<void>([this] { return _afterSetup(); });
      co_await std::move(reloading);
    }
    setupFailure = std::make_exception_ptr(std::runtime_error(coreMessageOf(setupFailure)));
  }
  if (setupFailure) {
    *failure = setupFailure;
    std::rethrow_exception(setupFailure);
  }
  state.appliedConfigMd5 = step->build.md5;
  state.appliedConfigCounts = step->build.counts;
  if (!alive) co_return;
  _lastAppliedSetup = step->applied;
  auto reloading = _afterSetup();
  co_await std::move(reloading);
}

QCoro::Task<> SetupAction::setupWithPreload(models::SetupParams params, std::function<QCoro::Task<>()> preloadInvoke) {
  auto handler = ref().read(coreHandlerProvider);
  if (!preloadInvoke) {
    auto setting = handler->setup(params);
    co_await std::move(setting);
    co_return;
  }
  // Both start before either is awaited.
  auto setting = handler->setup(params);
  auto preloading = preloadInvoke();
  std::exception_ptr setupFailure;
  std::exception_ptr preloadFailure;
  try {
    co_await std::move(setting);
  } catch (...) {
    setupFailure = std::current_exception();
  }
  try {
    co_await std::move(preloading);
  } catch (...) {
    preloadFailure = std::current_exception();
  }
  // A rejection of the configuration alone is the call's own failure.
  if (setupFailure && !preloadFailure && isConfigRejected(setupFailure)) std::rethrow_exception(setupFailure);
  if (setupFailure || preloadFailure) throw SetupPairError(setupFailure, preloadFailure);
}

QCoro::Task<> SetupAction::_afterSetup() {
  const container::MountedFlag alive = mountedFlag();
  auto updating = ref().read(proxiesActionProvider.notifier())->updateGroups();
  co_await std::move(updating);
  if (!alive) co_return;
  auto loading = ref().read(providersProvider.notifier())->loadFromCore();
  co_await std::move(loading);
}

QCoro::Task<bool> SetupAction::checkTunAuthorization(bool tunEnabled) {
  if (!tunEnabled || ref().read(safeModeProvider)) co_return true;
  auto authorization = ref().read(authorizedTunEnableProvider.notifier());
  if (authorization->value() != models::TunAuthorizationState::none) co_return true;
  const auto environment = ref().read(actionEnvironmentProvider);
  const container::MountedFlag alive = mountedFlag();
  authorization->setValue(models::TunAuthorizationState::unauthorized);
  models::AuthorizeCode code = models::AuthorizeCode::error;
  std::exception_ptr failure;
  try {
    auto asking = environment->authorizeCore();
    code = co_await std::move(asking);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!alive) co_return true;
  if (failure) {
    // Left at unauthorized, no later call would ask again.
    authorization->setValue(models::TunAuthorizationState::none);
    std::rethrow_exception(failure);
  }
  switch (code) {
    case models::AuthorizeCode::none:
      authorization->setValue(models::TunAuthorizationState::authorized);
      co_return true;
    case models::AuthorizeCode::success:
      authorization->setValue(models::TunAuthorizationState::authorized);
      co_return false;
    case models::AuthorizeCode::error:
      break;
  }
  authorization->setValue(models::TunAuthorizationState::none);
  ref().read(patchClashConfigProvider.notifier())->updateState([](models::PatchClashConfig patch) {
    patch.tun.enable = false;
    return patch;
  });
  GlobalState& state = *environment->state;
  state.showErrorBanner(
      common::Sentence{"tunAuthorizationFailed", {}, "TUN could not be authorized, so it was turned off."});
  co_return true;
}

QCoro::Task<bool> SetupAction::restartForTunAuthorization() {
  const container::MountedFlag alive = mountedFlag();
  auto authorization = ref().read(authorizedTunEnableProvider.notifier());
  std::exception_ptr failure;
  bool restarted = false;
  auto coreAction = ref().read(coreActionProvider.notifier());
  // Granted during a restart's own pass: the core restarts again once the pass is over.
  if (coreAction->restartAfterPass()) co_return true;
  try {
    auto restarting = coreAction->requestRestart();
    restarted = co_await std::move(restarting);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) co_return restarted;
  if (alive) authorization->setValue(models::TunAuthorizationState::none);
  std::rethrow_exception(failure);
}

std::optional<models::Profile> SetupAction::resolveCurrentProfile() {
  const auto id = ref().read(currentProfileIdProvider);
  const auto profiles = ref().read(profilesProvider);
  if (!id || profiles.empty()) return std::nullopt;
  for (const auto& profile : profiles) {
    if (profile.id == *id) return profile;
  }
  const models::Profile& first = *profiles.begin();
  commonPrint().log("profile " + std::to_string(*id) + " is missing, falling back to " + std::to_string(first.id),
                    LogLevel::warning);
  ref().read(currentProfileIdProvider.notifier())->setValue(first.id);
  return first;
}

models::SetupParams SetupAction::buildSetupParams() {
  return models::SetupParams{
      .base = std::nullopt, .selectedMap = ref().read(selectedMapProvider), .options = ref().read(coreOptionsProvider)};
}

models::SetupParams SetupAction::buildSetupParamsWithoutSelection() {
  return models::SetupParams{.base = std::nullopt, .selectedMap = {}, .options = ref().read(coreOptionsProvider)};
}

// ---- live settings ----

QCoro::Task<> SetupAction::updateConfig() {
  GlobalState& state = *_environment().state;
  const container::MountedFlag alive = mountedFlag();
  auto updating = state.safeRun<void>([this, alive]() -> QCoro::Task<> {
    if (!alive) co_return;
    const bool tunEnabled = ref().read(patchClashConfigProvider).tun.enable;
    auto checking = checkTunAuthorization(tunEnabled);
    const bool authorized = co_await std::move(checking);
    if (!alive) co_return;
    if (!authorized) {
      // The restarted core is set up from scratch.
      auto restarting = restartForTunAuthorization();
      co_await std::move(restarting);
      co_return;
    }
    auto sending = sendConfigUpdate(ref().container(), ref().read(safeModeProvider));
    co_await std::move(sending);
  });
  co_await std::move(updating);
}

void SetupAction::changeMode(models::Mode mode) {
  ref().read(patchClashConfigProvider.notifier())->updateState([mode](models::PatchClashConfig patch) {
    patch.mode = mode;
    return patch;
  });
  if (mode == models::Mode::global) ref().read(proxiesActionProvider.notifier())->setCurrentGroupName("GLOBAL");
}

// ---- re-apply scheduling ----

void SetupAction::applyProfileDebounce(bool force) {
  if (force) _pendingForce = true;
  const auto delay = std::clamp<async::Clock::Duration>(_lastSetupDuration, kMinApplyDelay, kMaxApplyDelay);
  const container::MountedFlag alive = mountedFlag();
  _environment().debouncer->call(
      FunctionTag::applyProfile,
      [this, alive]() -> QCoro::Task<> {
        if (!alive) co_return;
        auto applying = _debouncedApply();
        co_await std::move(applying);
      },
      delay);
}

void SetupAction::applyChangedProfile() {
  if (ref().read(initProvider)) {
    applyProfileDebounce();
    return;
  }
  _applyOwedAtStartup = true;
}

QCoro::Task<> SetupAction::_debouncedApply() {
  const bool force = std::exchange(_pendingForce, false);
  auto applying = applyProfile({.force = force, .silence = true});
  co_await std::move(applying);
}

void SetupAction::scheduleApply() {
  const container::MountedFlag alive = mountedFlag();
  _environment().runAfterFrame([this, alive] {
    if (!alive) return;
    common::runScheduledTask("scheduleApply", std::function<QCoro::Task<>()>([this, alive]() -> QCoro::Task<> {
                               auto checking = isAppliedSetupCurrent();
                               const bool current = co_await std::move(checking);
                               if (!alive || current) co_return;
                               auto applying = applyProfile({.force = true});
                               co_await std::move(applying);
                             }));
  });
}

QCoro::Task<bool> SetupAction::isAppliedSetupCurrent() {
  if (!_lastAppliedSetup) co_return false;
  const container::MountedFlag alive = mountedFlag();
  const auto environment = ref().read(actionEnvironmentProvider);
  models::SetupState setupState;
  try {
    auto reading = environment->readSetupState(ref(), ref().read(currentProfileIdProvider));
    setupState = co_await std::move(reading);
  } catch (...) {
    co_return false;
  }
  if (!alive || !_lastAppliedSetup) co_return false;
  const AppliedSetup current{
      .setupState = std::move(setupState),
      .patchConfig = effectivePatchConfig(ref().read(patchClashConfigProvider), ref().read(safeModeProvider),
                                          ref().read(authorizedTunEnableProvider)),
      .networkSetting = ref().read(networkSettingProvider),
      .setupParams = buildSetupParamsWithoutSelection()};
  co_return *_lastAppliedSetup == current;
}

}  // namespace korvel::providers
