#pragma once

// What the application does when the running core goes away: it starts the core again once,
// through the lifecycle's own restart, with the current profile applied (and the proxy started
// again when it ran). A core that is lost again within 30 s of that restart, or a restart that
// fails, is left stopped, and the proxy is stopped as the user's stop would, so that the
// desktop proxy no longer points at a port nobody serves. Each step is told in a banner.

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include <qcoro/qcorotask.h>

#include "platform/async/clock.h"
#include "platform/base/subscription.h"

namespace korvel::container {
class ProviderContainer;
}
namespace korvel::providers {
class GlobalState;
class SetupAction;
}  // namespace korvel::providers

namespace korvel::manager {

// Event-loop thread only; lives as long as the core manager.
class CoreRecovery {
 public:
  // A restarted core that runs this long counts as recovered: a later loss restarts it again.
  static constexpr std::chrono::seconds kSteadyRun{30};

  CoreRecovery(container::ProviderContainer& container, providers::GlobalState& state);
  ~CoreRecovery();
  CoreRecovery(const CoreRecovery&) = delete;
  CoreRecovery& operator=(const CoreRecovery&) = delete;

  // The core was lost while connected (the status already shows it); `message` is the loss's
  // diagnostic text, only logged.
  void onCoreLost(const std::string& message);

 private:
  static QCoro::Task<> _restart(CoreRecovery* self, std::weak_ptr<bool> alive);
  // Stops the proxy, if it runs, and says why.
  void _giveUp(const std::optional<std::string>& restartFailure);
  static QCoro::Task<> _stopProxy(std::shared_ptr<providers::SetupAction> setup);

  container::ProviderContainer& _container;
  providers::GlobalState& _state;
  // When the last restart brought the core back.
  std::optional<async::Clock::TimePoint> _restartedAt;
  bool _restarting = false;
  Subscription _pending;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace korvel::manager
