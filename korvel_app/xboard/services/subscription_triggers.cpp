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

namespace {

// The sync tells its outcome through its status; the trigger only starts it.
QCoro::Task<void> syncIgnoringOutcome(std::shared_ptr<XboardSubscriptionService> service, bool force) {
  auto running = service->sync(force);
  co_await std::move(running);
}

}  // namespace

bool SubscriptionTriggers::canSyncSubscription() const { return _hooks.bootstrapReady() && _hooks.authenticated(); }

void SubscriptionTriggers::onService(
    std::function<QCoro::Task<void>(std::shared_ptr<XboardSubscriptionService>)> step) {
  try {
    std::shared_ptr<XboardSubscriptionService> service = _hooks.readService();
    if (!service) return;
    async::detach([](std::function<QCoro::Task<void>(std::shared_ptr<XboardSubscriptionService>)> step,
                     std::shared_ptr<XboardSubscriptionService> service) -> QCoro::Task<void> {
      try {
        auto running = step(std::move(service));
        co_await std::move(running);
      } catch (...) {
      }
    }(std::move(step), std::move(service)));
  } catch (...) {
  }
}

void SubscriptionTriggers::requestSubscriptionSync(bool force) {
  onService([force](std::shared_ptr<XboardSubscriptionService> service) { return syncIgnoringOutcome(service, force); });
}

void SubscriptionTriggers::networkRecovered(std::uint64_t recoveryCount) {
  if (!canSyncSubscription() || runDeferred()) return;
  onService([recoveryCount](std::shared_ptr<XboardSubscriptionService> service) {
    return service->onNetworkRecovered(recoveryCount);
  });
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

bool SubscriptionTriggers::runDeferred() {
  if (!_deferredRevision || *_deferredRevision != _hooks.revision()) return false;
  _deferredRevision.reset();
  syncAfterSignIn();
  return true;
}

void SubscriptionTriggers::syncAfterPurchase() {
  if (!canSyncSubscription()) return;
  requestSubscriptionSync(true);
  if (_hooks.invalidateUserProfile) _hooks.invalidateUserProfile();
}

}  // namespace korvel::xboard
