#pragma once

// The route the application follows: the identity of the network path its traffic takes,
// which routed probes stamp their results with, and the tracker that keeps it in step with
// the core.

#include <cstdint>

#include <qcoro/qcorotask.h>

#include "korvel_app/providers/state_notifier.h"
#include "platform/base/subscription.h"
#include "platform/container/notifier.h"
#include "platform/container/providers.h"
#include "platform/records/record.h"

namespace korvel::models {
struct RouteSnapshot;
}

namespace korvel::providers {

// `hostEpoch` rises each time the tracker gets back in step after it was not (the first sync,
// and every sync after the core was lost); `proxied`: the proxy runs and is not suspended;
// `synced`: a snapshot arrived since the core was last lost; `live`: the snapshots are
// current (route watching is on); `resumes` counts the returns to the foreground.
struct RouteState {
  std::int64_t coreEpoch = 0;
  std::int64_t routeVersion = 0;
  std::int64_t hostEpoch = 0;
  bool proxied = false;
  bool synced = false;
  bool live = false;
  std::int64_t resumes = 0;
  KORVEL_RECORD(RouteState, coreEpoch, routeVersion, hostEpoch, proxied, synced, live, resumes)
};

// Follows the core's route identity. It asks the core to report route changes only while it
// has holders, the application is visible and initialised, and the core is connected; a
// failed request is retried after 1, 2, 5, 10 and then every 30 s.
class RouteTracker : public container::Notifier<RouteState> {
 public:
  RouteState build() override;

  // Starts or refreshes route watching; never fails.
  QCoro::Task<> watch();
  // One holder more; the first one starts the watch.
  void retain();
  // One holder fewer (never below none); the last one stops watching.
  void release();
  void stopWatching();
  // Takes the core's route identity, from the watch or from a route-changed event.
  void applySnapshot(const models::RouteSnapshot& snapshot);

 private:
  bool _watchWanted() const;
  bool _proxiedNow() const;
  void _scheduleRetry();
  void _cancelRetry();
  void _onCoreStatus(bool connected);
  void _setWatchFailed(bool failed);

  int _watchers = 0;
  std::int64_t _generation = 0;
  bool _watching = false;
  bool _watchAgain = false;
  Subscription _retryTimer;
  int _retries = 0;
};

// Kept.
extern const container::NotifierProvider<RouteTracker> routeTrackerProvider;

// Whether the tracker's last watch failed with no snapshot since: until a retry gets through
// no routed result can be measured, so whatever waits for one has nothing to wait for. The
// tracker sets it; a snapshot or the core's loss clears it.
class RouteWatchFailed : public StateNotifier<bool> {
 public:
  bool build() override { return false; }
};

// Kept.
extern const container::NotifierProvider<RouteWatchFailed> routeWatchFailedProvider;

}  // namespace korvel::providers
