#pragma once

// Network recovery as the panel's providers see it: a counter raised whenever the panel's
// endpoints answer again after a network event, the epoch of verified routes, and the re-run
// of a read that failed because the network was away.

#include <cstdint>
#include <exception>
#include <functional>

#include "platform/container/notifier.h"
#include "platform/container/providers.h"

namespace korvel::xboard {

// A counter that only grows; only its changes matter.
class RecoveryCounter : public container::Notifier<std::int64_t> {
 public:
  std::int64_t build() override { return 0; }
  // Raises the count by one and answers the count before.
  std::int64_t bump() {
    const std::int64_t previous = state();
    setState(previous + 1);
    return previous;
  }
};
// Raised each time the panel's endpoints are confirmed reachable after a network event.
class NetworkRecoveryNotifier final : public RecoveryCounter {};
// Raised when such a confirmation comes from another network than the one before it.
class VerifiedRouteEpoch final : public RecoveryCounter {};

extern const container::NotifierProvider<NetworkRecoveryNotifier> networkRecoveryProvider;
extern const container::NotifierProvider<VerifiedRouteEpoch> verifiedRouteEpochProvider;

// A server failure with status 500, 502, 503 or 504, any network failure and any time-out:
// the kinds that a returning network can mend.
bool isRecoverableNetworkFailure(const std::exception& error);
bool isRecoverableNetworkFailure(const std::exception_ptr& error);

using RecoveryFailureHook = std::function<void(const std::exception&)>;

// Called at the start of a provider's build: the answer is the hook the build calls with the
// error of a failed read. A recoverable failure arms a re-run: the next network recovery (or
// one that already happened while the read ran) invalidates the provider, as long as
// `current` (when given) still answers true. A success never calls the hook, so a recovery
// after it rebuilds nothing.
RecoveryFailureHook retryOnNetworkRecovery(const container::Ref& ref, std::function<bool()> current = {});

}  // namespace korvel::xboard
