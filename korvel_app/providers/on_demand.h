#pragma once

// Whether the application may read the Wi-Fi name, which on-demand rules need.

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "platform/container/providers.h"
#include "wifi_ssid/wifi_ssid_permission.h"

namespace korvel::providers {

using wifi_ssid::WifiSsidPermission;

// The answer of the Wi-Fi-name plugin's last permission check or request, with
// the two flags its callers keep: a request in progress, and whether the
// refresh already asked by itself.
class LocationPermissions : public container::Notifier<WifiSsidPermission> {
public:
  // The host's two permission calls; the Wi-Fi name plugin's by default, tests
  // set others.
  struct Host {
    std::function<QCoro::Task<WifiSsidPermission>()> check;
    std::function<QCoro::Task<WifiSsidPermission>()> request;
    // Whether the system has such a permission at all; a page offers none where it has not.
    bool asked = wifi_ssid::kPermissionAsked;
  };

  WifiSsidPermission build() override { return WifiSsidPermission::denied; }
  void setPermission(WifiSsidPermission permission) { setState(permission); }
  void setHost(Host host) { _host = std::move(host); }

  // At the end of start-up and on every return to the foreground, outside safe
  // mode: stores the host's answer (a stored permanent denial gives way only to
  // a grant) and, while names are excluded, asks once by itself when the answer
  // is a denial.
  QCoro::Task<> refresh();
  // Asks the host; none while another request runs. The answer becomes the
  // state.
  QCoro::Task<std::optional<WifiSsidPermission>> request();

  bool asked() const { return _host.asked; }
  bool requesting() const { return _requesting; }
  void setRequesting(bool requesting) { _requesting = requesting; }
  bool askedByRefresh() const { return _askedByRefresh; }
  void setAskedByRefresh(bool asked) { _askedByRefresh = asked; }

private:
  Host _host;
  bool _requesting = false;
  bool _askedByRefresh = false;
};

// Kept; starts as denied.
extern const container::NotifierProvider<LocationPermissions>
    locationPermissionsProvider;

} // namespace korvel::providers
