#pragma once

// The application's end of the `wifi_ssid` channel: the name of the Wi-Fi network the machine
// is joined to, and the permission the system asks for before it tells that name.

#include <optional>
#include <string>

#include <qcoro/qcorotask.h>

#include "platform/channels/method_channel.h"
#include "wifi_ssid/wifi_ssid_permission.h"

namespace korvel::wifi_ssid {

// The permission of a "checkPermission" or "requestPermission" reply: 0 granted, 1 or null
// denied, 2 permanently denied; anything else fails with PlatformError
// "INVALID_PERMISSION_STATE", the reply as its details.
WifiSsidPermission permissionOfReply(const channels::Value& reply);

// No state of its own: every operation is one call to the host.
class WifiSsidManager {
 public:
  explicit WifiSsidManager(channels::MethodChannel channel);

  // The process's instance on the process's messenger, made on first use.
  static WifiSsidManager& instance();

  // The current network's name; absent when not joined, without Wi-Fi, or not allowed. A
  // reply that is neither text nor null fails with PlatformError "bad_result".
  QCoro::Task<std::optional<std::string>> getSsid() const;
  QCoro::Task<WifiSsidPermission> checkPermission() const;
  QCoro::Task<WifiSsidPermission> requestPermission() const;

 private:
  channels::MethodChannel _channel;
};

WifiSsidManager& wifiSsidManager();

}  // namespace korvel::wifi_ssid
