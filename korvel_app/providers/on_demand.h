#pragma once

// Whether the application may read the Wi-Fi name, which on-demand rules need.

#include "platform/container/providers.h"
#include "wifi_ssid/wifi_ssid_permission.h"

namespace korvel::providers {

using wifi_ssid::WifiSsidPermission;

// The answer of the Wi-Fi-name plugin's last permission check or request, with the two flags
// its callers keep: a request in progress, and whether the refresh already asked by itself.
class LocationPermissions : public container::Notifier<WifiSsidPermission> {
 public:
  WifiSsidPermission build() override { return WifiSsidPermission::denied; }
  void setPermission(WifiSsidPermission permission) { setState(permission); }

  bool requesting() const { return _requesting; }
  void setRequesting(bool requesting) { _requesting = requesting; }
  bool askedByRefresh() const { return _askedByRefresh; }
  void setAskedByRefresh(bool asked) { _askedByRefresh = asked; }

 private:
  bool _requesting = false;
  bool _askedByRefresh = false;
};

// Kept; starts as denied.
extern const container::NotifierProvider<LocationPermissions> locationPermissionsProvider;

}  // namespace korvel::providers
