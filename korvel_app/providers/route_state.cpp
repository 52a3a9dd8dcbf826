#include "korvel_app/providers/route_state.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <exception>
#include <memory>
#include <optional>

#include "korvel_app/common/print.h"
#include "korvel_app/core/interface.h"
#include "korvel_app/core/method.h"
#include "korvel_app/models/core.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/core.h"
#include "korvel_app/providers/view_state.h"
#include "platform/async/microtask.h"

namespace korvel::providers {

KORVEL_RECORD_IMPL(RouteState)

namespace {

constexpr std::array<std::chrono::seconds, 5> kRetryDelays{std::chrono::seconds(1), std::chrono::seconds(2),
                                                           std::chrono::seconds(5), std::chrono::seconds(10),
                                                           std::chrono::seconds(30)};

void logFailure(const char* prefix, const std::exception_ptr& error) {
  common::commonPrint().log(prefix + describeError(error), core::coreFailureLogLevel(error));
}

// The release of route watching, sent and not awaited.
QCoro::Task<> releaseWatch(std::shared_ptr<core::CoreHandlerInterface> core) {
  try {
    auto call = core->watchRoute(false);
    co_await std::move(call);
  } catch (...) {
    logFailure("watchRoute release failed: ", std::current_exception());
  }
}

}  // namespace

const container::NotifierProvider<RouteTracker> routeTrackerProvider("routeTrackerProvider");
const container::NotifierProvider<RouteWatchFailed> routeWatchFailedProvider("routeWatchFailedProvider");

RouteState RouteTracker::build() {
  const container::Ref r = ref();
  r.onDispose([this] { _cancelRetry(); });
  r.listen(coreStatusProvider,
           [this](models::CoreStatus status) { _onCoreStatus(status == models::CoreStatus::connected); });
  r.listen(appVisibleProvider, [this](bool visible) {
    if (visible) watch();
    else if (_watchers > 0) stopWatching();
  });
  r.listen(initProvider, [this](bool) { watch(); });
  const auto recomputeProxied = [this] {
    async::scheduleMicrotask([this, alive = mountedFlag()] {
      if (!alive) return;
      const bool proxied = _proxiedNow();
      const RouteState current = state();
      if (current.proxied != proxied) setState(current.with(&RouteState::proxied, proxied));
    });
  };
  r.listen(isStartProvider, [recomputeProxied](bool) { recomputeProxied(); });
  r.listen(suspendProvider, [recomputeProxied](bool) { recomputeProxied(); });
  return RouteState{.proxied = _proxiedNow()};
}

bool RouteTracker::_proxiedNow() const { return ref().read(isStartProvider) && !ref().read(suspendProvider); }

bool RouteTracker::_watchWanted() const {
  const container::Ref r = ref();
  return _watchers > 0 && r.read(appVisibleProvider) && r.read(initProvider) &&
         r.read(coreStatusProvider) == models::CoreStatus::connected;
}

void RouteTracker::_onCoreStatus(bool connected) {
  if (connected) {
    watch();
    return;
  }
  _cancelRetry();
  ++_generation;
  _setWatchFailed(false);
  const RouteState current = state();
  if (current.synced || current.live) setState(current.with(&RouteState::synced, false).with(&RouteState::live, false));
}

QCoro::Task<> RouteTracker::watch() {
  _retryTimer.cancel();
  if (!mounted() || !_watchWanted()) co_return;
  if (_watching) {
    _watchAgain = true;
    co_return;
  }
  _watching = true;
  _watchAgain = false;
  const std::int64_t generation = ++_generation;
  const container::MountedFlag alive = mountedFlag();
  const std::shared_ptr<core::CoreHandlerInterface> core = ref().read(coreHandlerProvider);

  std::optional<models::RouteSnapshot> snapshot;
  try {
    auto call = core->watchRoute(true);
    snapshot = co_await std::move(call);
  } catch (...) {
    logFailure("watchRoute failed: ", std::current_exception());
  }
  // Once unmounted the notifier may be gone: nothing of it is touched.
  if (!alive) co_return;
  _watching = false;
  if (generation == _generation) {
    if (snapshot) {
      _retries = 0;
      applySnapshot(*snapshot);
    } else if (!_watchAgain) {
      _setWatchFailed(true);
      _scheduleRetry();
    }
  }
  if (_watchAgain) watch();
}

void RouteTracker::_scheduleRetry() {
  const auto delay = kRetryDelays[static_cast<std::size_t>(std::clamp(_retries, 0, 4))];
  ++_retries;
  _retryTimer = ref().container().clock().startTimer(delay, [this, alive = mountedFlag()] {
    if (alive) watch();
  });
}

void RouteTracker::_setWatchFailed(bool failed) {
  const auto flag = ref().read(routeWatchFailedProvider.notifier());
  if (flag->value() != failed) flag->setValue(failed);
}

void RouteTracker::_cancelRetry() {
  _retryTimer.cancel();
  _retries = 0;
}

void RouteTracker::retain() {
  if (++_watchers == 1) watch();
}

void RouteTracker::release() {
  if (_watchers == 0) return;
  if (--_watchers == 0) stopWatching();
}

void RouteTracker::stopWatching() {
  _cancelRetry();
  const std::int64_t generation = ++_generation;
  async::scheduleMicrotask([this, alive = mountedFlag(), generation] {
    if (!alive || generation != _generation) return;
    const RouteState current = state();
    if (current.live) setState(current.with(&RouteState::live, false));
  });
  const container::Ref r = ref();
  if (r.read(coreStatusProvider) == models::CoreStatus::connected) releaseWatch(r.read(coreHandlerProvider));
}

void RouteTracker::applySnapshot(const models::RouteSnapshot& snapshot) {
  const RouteState current = state();
  RouteState next = current;
  next.coreEpoch = snapshot.coreEpoch;
  next.routeVersion = snapshot.routeVersion;
  if (!current.synced) ++next.hostEpoch;
  next.synced = true;
  next.live = true;
  setState(next);
  _setWatchFailed(false);
}

}  // namespace korvel::providers
