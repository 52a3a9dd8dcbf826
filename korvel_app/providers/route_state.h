#pragma once

// The route the application follows: the identity of the network path its traffic takes,
// which routed probes stamp their results with. Defined with the route tracker.

#include "platform/container/providers.h"

namespace korvel::providers {

struct RouteState;
class RouteTracker;

// Kept.
extern const container::NotifierProvider<RouteTracker> routeTrackerProvider;

}  // namespace korvel::providers
