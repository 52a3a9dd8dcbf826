#include "korvel_app/xboard/services/subscription_sync_status.h"

namespace korvel::xboard {

void SubscriptionSyncStatusNotifier::report(XbSyncOutcome outcome, std::uint64_t revision) {
  if (_sessionGeneration() != revision) return;
  _phase.set(outcome == XbSyncOutcome::failed ? NodeReadPhase::failed : NodeReadPhase::idle);
  if (outcome == XbSyncOutcome::failed || outcome == XbSyncOutcome::skipped) return;
  ++_reports;
  _state = SubscriptionSyncStatus{outcome, revision};
}

void NodeProfileHold::hold(XbDomainSubscription subscription, std::uint64_t revision) {
  _held = std::move(subscription);
  _revision = revision;
}

void NodeProfileHold::refreshHeld(std::uint64_t revision, const XbDomainSubscription& data, DateTime now) {
  if (!_held || _revision != revision || !data.planId || !_authenticated() || _sessionGeneration() != revision) return;
  const bool expired =
      data.expiredAt && data.expiredAt->microsecondsSinceEpoch() <= now.microsecondsSinceEpoch();
  const bool exhausted = data.totalBytes >= 1 && data.usedBytes >= data.totalBytes;
  if (expired || exhausted) {
    _held = data;
    return;
  }
  _held.reset();
  _revision.reset();
}

void NodeProfileHold::authStateChanged() {
  _held.reset();
  _revision.reset();
}

}  // namespace korvel::xboard
