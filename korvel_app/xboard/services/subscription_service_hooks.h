#pragma once

// The callbacks the subscription service of a sign-in is made with: the sign-in's revision, the
// outcome reported to the status (only for that revision), the node read phase, the race
// controller's subscription endpoints, its region split and its winner report.

#include <functional>
#include <memory>

// The notifier's header names the library's session change without including it.
#include "panelkit/src/core/auth/auth_session.h"
#include "korvel_app/xboard/services/auth_state_notifier.h"
#include "korvel_app/xboard/services/endpoint_race_controller.h"
#include "korvel_app/xboard/services/subscription_sync_service.h"
#include "korvel_app/xboard/services/subscription_sync_status.h"

namespace korvel::xboard {

struct SubscriptionServiceWiring {
  AuthStateNotifier* auth = nullptr;
  SubscriptionSyncStatusNotifier* status = nullptr;
  NodeReadPhaseNotifier* phase = nullptr;
  // The race controller installed now, or none.
  std::function<EndpointRaceController*()> raceController;
  // The provider container still runs.
  std::function<bool()> alive;
  std::function<QCoro::Task<std::vector<std::int64_t>>()> listedProfileIds;
};

SubscriptionSyncHooks subscriptionServiceHooks(SubscriptionServiceWiring wiring);

// The controller's subscription candidates in its order, each with its region from the list.
std::vector<BootstrapEndpoint> subscriptionEndpointsOf(const EndpointRaceController& controller);

}  // namespace korvel::xboard
