#pragma once

// The action that connects the application to the core process and keeps the connection
// usable: the start-up connect, restarts (a user's, or one that lets the core take up root
// rights for TUN), bringing the core's state back in line after a (re)start, and telling the
// core that the network changed.

#include <cstdint>
#include <memory>

#include <qcoro/qcorotask.h>

#include "korvel_app/models/enums.h"
#include "korvel_app/providers/action.h"
#include "korvel_app/providers/serial_tasks.h"

namespace korvel::core {
struct CoreLifecycleResult;
}

namespace korvel::providers {

struct ActionEnvironment;

// Makes the data directory, with its missing parents, and gives the user an inheritable access
// entry on it (a no-op where the platform needs none), before the core takes it as its home. A
// directory that cannot be made is logged; the steps after it then fail on their own.
QCoro::Task<> prepareDataDir(std::shared_ptr<const ActionEnvironment> environment);

// Event-loop thread only.
class CoreAction : public container::Notifier<void> {
 public:
  // The core's own copy of these geo databases is made from the application's assets.
  static constexpr const char* kGeoDataNames[] = {"GEOIP.metadb", "GEOIP.dat", "GEOSITE.dat", "ASN.mmdb"};

  CoreAction();
  void build() override {}

  // Starts the core and syncs or initialises it. Failures end disconnected with an error
  // banner; nothing is raised.
  QCoro::Task<> connectCore();
  // Restarts the core. Requests made while a restart runs share it: the restart reconnects
  // once and then starts the proxy again (or re-applies the profile) until no further request
  // came in during the last pass. False when the restart was superseded; failures end
  // disconnected and reach every caller.
  QCoro::Task<bool> requestRestart();
  // False, with the status unchanged, when a newer lifecycle request took over. With
  // `statusFirst` the core shows as connected while it is re-synced.
  QCoro::Task<bool> finishConnect(core::CoreLifecycleResult result, bool statusFirst = false);
  // A core that kept its state gets the groups and then the providers reloaded; any other is
  // initialised.
  QCoro::Task<> syncOrInitCore();
  // Prepares the home directory, copies missing geo databases into it (a failure is logged
  // and raised), then "core.init".
  QCoro::Task<> initCore(std::int64_t version);
  // "network.changed" while connected; failures are only logged.
  QCoro::Task<> reportNetworkChange();

  // From inside a restart pass: one more restart after the pass (see RestartRequests).
  bool restartAfterPass() { return _restarts.restartAfterPass(); }
  std::int64_t restartRequests() const { return _restarts.requestCount(); }
  // Whether a restart, with its passes, is still running.
  bool restartRunning() const { return _restarts.isRunning(); }
  // The core was lost and left down rather than started again; the next connect clears it.
  void markLeftDown() { _leftDown = true; }
  bool leftDown() const { return _leftDown; }

 private:
  // The lifecycle restart and the reconnect; false when superseded.
  QCoro::Task<bool> runRestart();
  // What one restart pass re-runs.
  QCoro::Task<bool> _restartPass();
  void _setStatus(models::CoreStatus status);

  RestartRequests _restarts;
  bool _leftDown = false;
};

}  // namespace korvel::providers
