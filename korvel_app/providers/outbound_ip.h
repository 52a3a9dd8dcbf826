#pragma once

// The address the traffic leaves from, probed under the current route. Defined with its probe.

#include "platform/container/providers.h"

namespace korvel::providers {

class OutboundIpProbe;

// Kept.
extern const container::NotifierProvider<OutboundIpProbe> outboundIpProbeProvider;

}  // namespace korvel::providers
