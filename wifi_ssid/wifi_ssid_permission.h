#pragma once

// Whether the system lets the application read the Wi-Fi name.

#include "platform/records/enums.h"

namespace korvel::wifi_ssid {

KORVEL_ENUM(WifiSsidPermission, granted, denied, permanentlyDenied)

}  // namespace korvel::wifi_ssid
