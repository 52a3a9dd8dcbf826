#pragma once

// Whether well-known services are reachable under the current route, and which of them the
// dashboard shows. Defined with the service probe.

#include "platform/container/providers.h"

namespace korvel::providers {

struct ServiceTarget;
class ServiceStatus;
class ShownServiceCount;

// Auto.
extern const container::Provider<List<ServiceTarget>> serviceTargetsProvider;
// Auto.
extern const container::Provider<List<ServiceTarget>> enabledServiceTargetsProvider;
// Kept.
extern const container::NotifierProvider<ServiceStatus> serviceStatusProvider;
// Kept; starts at 2.
extern const container::NotifierProvider<ShownServiceCount> shownServiceCountProvider;

}  // namespace korvel::providers
