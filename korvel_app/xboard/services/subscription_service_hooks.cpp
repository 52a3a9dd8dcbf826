#include "korvel_app/xboard/services/subscription_service_hooks.h"

#include <utility>

#include "korvel_app/xboard/services/sentry_bootstrap.h"
#include "korvel_app/xboard/services/subscription_triggers.h"

namespace korvel::xboard {

std::vector<BootstrapEndpoint> subscriptionEndpointsOf(const EndpointRaceController& controller) {
  std::vector<BootstrapEndpoint> out;
  const auto listed = controller.subscriptionEndpoints();
  for (const std::string& url : controller.subscriptionCandidates()) {
    BootstrapEndpoint endpoint{url, models::BootstrapRegion::unknown};
    for (const auto& e : listed)
      if (e.url == url) {
        endpoint.region = e.region;
        break;
      }
    out.push_back(std::move(endpoint));
  }
  return out;
}

SubscriptionSyncHooks subscriptionServiceHooks(SubscriptionServiceWiring wiring) {
  const auto alive = [alive = wiring.alive] { return !alive || alive(); };
  SubscriptionSyncHooks hooks;
  hooks.revision = [auth = wiring.auth] { return static_cast<std::uint64_t>(auth->sessionGeneration()); };
  hooks.outcomeSink = [alive, auth = wiring.auth, status = wiring.status](XbSyncOutcome outcome,
                                                                          std::uint64_t revision) {
    if (!alive() || static_cast<std::uint64_t>(auth->sessionGeneration()) != revision) return;
    status->report(outcome, revision);
  };
  hooks.markLoading = [phase = wiring.phase] { phase->set(NodeReadPhase::loading); };
  hooks.subscriptionEndpoints = [controller = wiring.raceController] {
    EndpointRaceController* c = controller ? controller() : nullptr;
    return c ? subscriptionEndpointsOf(*c) : std::vector<BootstrapEndpoint>{};
  };
  hooks.regionSplit = [controller = wiring.raceController] {
    EndpointRaceController* c = controller ? controller() : nullptr;
    return c && c->vpnActive();
  };
  if (wiring.raceController) hooks.winnerReporter = makeSubscriptionWinnerReporter(wiring.raceController, alive);
  hooks.listedProfileIds = std::move(wiring.listedProfileIds);
  hooks.report = [](std::exception_ptr error, std::string where) { SentryBootstrap::captureError(error, {}, where); };
  return hooks;
}

}  // namespace korvel::xboard
