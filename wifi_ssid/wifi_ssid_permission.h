#pragma once

// Whether the system lets the application read the Wi-Fi name.

#include <QtGlobal>

#include "platform/records/enums.h"

namespace korvel::wifi_ssid {

KORVEL_ENUM(WifiSsidPermission, granted, denied, permanentlyDenied)

// Whether the user is asked before the system tells the Wi-Fi name: macOS ties it to the
// location permission. Linux reads it from NetworkManager and asks nothing.
#ifdef Q_OS_MACOS
inline constexpr bool kPermissionAsked = true;
#else
inline constexpr bool kPermissionAsked = false;
#endif

}  // namespace korvel::wifi_ssid
