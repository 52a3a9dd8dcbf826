#include "korvel_app/xboard/providers/network_recovery_provider.h"

#include <memory>

#include "korvel_app/xboard/models/xb_domain_error.h"
#include "platform/async/microtask.h"
#include "platform/async/timeout.h"

namespace korvel::xboard {

const container::NotifierProvider<NetworkRecoveryNotifier> networkRecoveryProvider("networkRecoveryProvider");
const container::NotifierProvider<VerifiedRouteEpoch> verifiedRouteEpochProvider("verifiedRouteEpochProvider");

bool isRecoverableNetworkFailure(const std::exception& error) {
  if (const auto* server = dynamic_cast<const XbServer*>(&error)) {
    const int status = server->statusCode();
    return status == 500 || status == 502 || status == 503 || status == 504;
  }
  return dynamic_cast<const XbNetwork*>(&error) || dynamic_cast<const async::TimeoutError*>(&error);
}

bool isRecoverableNetworkFailure(const std::exception_ptr& error) {
  if (!error) return false;
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return isRecoverableNetworkFailure(e);
  } catch (...) {
    return false;
  }
}

RecoveryFailureHook retryOnNetworkRecovery(const container::Ref& ref, std::function<bool()> current) {
  struct Watch {
    std::int64_t startCount = 0;
    bool armed = false;
  };
  auto watch = std::make_shared<Watch>();
  watch->startCount = ref.read(networkRecoveryProvider);
  auto stillWanted = [ref, current] { return ref.mounted() && (!current || current()); };
  ref.listen(networkRecoveryProvider, [watch, ref, stillWanted](std::int64_t count) {
    if (!watch->armed || count == watch->startCount) return;
    if (stillWanted()) ref.invalidateSelf();
  });
  return [watch, ref, stillWanted](const std::exception& error) {
    watch->armed = isRecoverableNetworkFailure(error);
    if (!watch->armed || !ref.mounted()) return;
    // The network came back while the read ran: no later change will come to re-run it.
    if (ref.read(networkRecoveryProvider) == watch->startCount) return;
    // Deferred so that the invalidation never runs inside the failing build.
    async::scheduleMicrotask([ref, stillWanted] {
      if (stillWanted()) ref.invalidateSelf();
    });
  };
}

}  // namespace korvel::xboard
