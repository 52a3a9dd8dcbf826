#pragma once

// The application's enumerations and the names under which stored documents and the core
// configuration carry their values.

#include "platform/records/enums.h"

namespace korvel::models {

// Kinds of proxy groups. The wire names are the configuration's; the value names are how
// the core's proxy list reports them.
KORVEL_ENUM(GroupType, Selector, URLTest, Fallback, LoadBalance, Relay)
KORVEL_ENUM_WIRE(GroupType, "select", "url-test", "fallback", "load-balance", "relay")

// How the members of every proxy group are ordered.
KORVEL_ENUM(ProxiesSortType, none, delay, name)

}  // namespace korvel::models
