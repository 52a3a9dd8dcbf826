#pragma once

// Whether the application may read the Wi-Fi name, which on-demand rules need. Defined with
// its notifier.

#include "platform/container/providers.h"

namespace korvel::providers {

class LocationPermissions;

// Kept; starts as denied.
extern const container::NotifierProvider<LocationPermissions> locationPermissionsProvider;

}  // namespace korvel::providers
