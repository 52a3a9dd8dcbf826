#pragma once

// What starts a subscription sync: the sign-in (deferred while no network interface is up), the
// network coming back for that sign-in, a completed order; and the report through which the
// sync tells the race controller which subscription endpoint delivered.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "korvel_app/xboard/services/endpoint_race_controller.h"
#include "korvel_app/xboard/services/subscription_sync_service.h"

namespace korvel::xboard {

// The winner report of the sync for the controller installed now: inert once another controller
// is installed, the network changed or `alive` turns false. Empty without a controller.
std::function<void(const std::string& origin)> makeSubscriptionWinnerReporter(
    std::function<EndpointRaceController*()> installedController, std::function<bool()> alive);

struct SubscriptionTriggerHooks {
  std::function<bool()> bootstrapReady;
  std::function<bool()> authenticated;
  std::function<bool()> networkAvailable;
  // The sign-in state's session generation.
  std::function<std::uint64_t()> revision;
  // The sign-in's subscription service; may fail.
  std::function<std::shared_ptr<XboardSubscriptionService>()> readService;
  std::function<void()> invalidateUserProfile;
};

class SubscriptionTriggers {
 public:
  explicit SubscriptionTriggers(SubscriptionTriggerHooks hooks) : _hooks(std::move(hooks)) {}

  bool canSyncSubscription() const;
  // Starts a sync without waiting; errors are swallowed.
  void requestSubscriptionSync(bool force);
  // Offline: remembers the sign-in for when the network comes back.
  void syncAfterSignIn();
  void syncAfterPurchase();
  // A deferred trigger of the current sign-in runs now (the network is back, the subscription
  // endpoint was adopted, the application resumed); false when none waits.
  bool runDeferred();
  // A confirmed network recovery in this sign-in: a deferred trigger runs; otherwise the
  // subscription service hears the new recovery count (and resynchronises when its last pass
  // failed for the network). Errors are swallowed.
  void networkRecovered(std::uint64_t recoveryCount);
  // Sign-out: the deferred trigger is forgotten.
  void reset() { _deferredRevision.reset(); }
  const std::optional<std::uint64_t>& deferredRevision() const { return _deferredRevision; }

 private:
  // Runs `step` on the sign-in's subscription service without waiting; errors are swallowed.
  void onService(std::function<QCoro::Task<void>(std::shared_ptr<XboardSubscriptionService>)> step);

  SubscriptionTriggerHooks _hooks;
  std::optional<std::uint64_t> _deferredRevision;
};

}  // namespace korvel::xboard
