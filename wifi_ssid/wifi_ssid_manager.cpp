#include "wifi_ssid/wifi_ssid_manager.h"

#include <utility>

namespace korvel::wifi_ssid {

WifiSsidPermission permissionOfReply(const channels::Value& reply) {
  if (reply.is_null()) return WifiSsidPermission::denied;
  if (reply.is_number_integer()) {
    switch (reply.get<std::int64_t>()) {
      case 0: return WifiSsidPermission::granted;
      case 1: return WifiSsidPermission::denied;
      case 2: return WifiSsidPermission::permanentlyDenied;
      default: break;
    }
  }
  throw channels::PlatformError("INVALID_PERMISSION_STATE", "Native wifi_ssid returned an invalid permission state.",
                                reply);
}

WifiSsidManager::WifiSsidManager(channels::MethodChannel channel) : _channel(std::move(channel)) {}

WifiSsidManager& WifiSsidManager::instance() {
  static WifiSsidManager manager(
      channels::MethodChannel(channels::Messenger::process(), "wifi_ssid", channels::Side::application));
  return manager;
}

WifiSsidManager& wifiSsidManager() { return WifiSsidManager::instance(); }

QCoro::Task<std::optional<std::string>> WifiSsidManager::getSsid() const {
  const channels::Value reply = co_await _channel.invokeMethod("getSsid");
  if (reply.is_null()) co_return std::nullopt;
  if (!reply.is_string()) throw channels::PlatformError("bad_result", "getSsid answered " + reply.dump());
  co_return reply.get<std::string>();
}

QCoro::Task<WifiSsidPermission> WifiSsidManager::checkPermission() const {
  co_return permissionOfReply(co_await _channel.invokeMethod("checkPermission"));
}

QCoro::Task<WifiSsidPermission> WifiSsidManager::requestPermission() const {
  co_return permissionOfReply(co_await _channel.invokeMethod("requestPermission"));
}

}  // namespace korvel::wifi_ssid
