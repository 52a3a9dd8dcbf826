#include "korvel_app/xboard/services/subscription_triggers.h"

#include <utility>

#include "platform/async/detach.h"

namespace korvel::xboard {

std::function<void(const std::string&)> makeSubscriptionWinnerReporter(
    std::function<EndpointRaceController*()> installedController, std::function<bool()> alive) {
  EndpointRaceController* controller = installedController ? installedController() : nullptr;
  if (!controller) return {};
  const std::uint64_t generation = controller->networkGeneration();
  return [installedController = std::move(installedController), alive = std::move(alive), controller,
          generation](const std::string& origin) {
    if (alive && !alive()) return;
    if (installedController() != controller || controller->networkGeneration() != generation) return;
    // The controller drops an address that is not one of its endpoints.
    controller->acceptRecoveredSubscription(origin);
  };
}

bool SubscriptionTriggers::canSyncSubscription() const { return _hooks.bootstrapReady() && _hooks.authenticated(); }

void SubscriptionTriggers::requestSubscriptionSync(bool force) {
  try {
    const auto service = _hooks.readService();
    if (!service) return;
    async::detach([](std::shared_ptr<XboardSubscriptionService> service, bool force) -> QCoro::Task<void> {
      try {
        auto running = service->sync(force);
        co_await std::move(running);
      } catch (...) {
      }
    }(service, force));
  } catch (...) {
  }
}

void SubscriptionTriggers::syncAfterSignIn() {
  if (!canSyncSubscription()) return;
  if (!_hooks.networkAvailable()) {
    _deferredRevision = _hooks.revision();
    return;
  }
  requestSubscriptionSync(true);
  if (_hooks.invalidateUserProfile) _hooks.invalidateUserProfile();
}

void SubscriptionTriggers::networkBack() {
  if (!_deferredRevision || *_deferredRevision != _hooks.revision()) return;
  _deferredRevision.reset();
  syncAfterSignIn();
}

void SubscriptionTriggers::syncAfterPurchase() {
  if (!canSyncSubscription()) return;
  requestSubscriptionSync(true);
  if (_hooks.invalidateUserProfile) _hooks.invalidateUserProfile();
}

}  // namespace korvel::xboard
