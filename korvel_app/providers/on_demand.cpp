#include "korvel_app/providers/on_demand.h"

#include <exception>

#include "korvel_app/common/print.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/view_state.h"
#include "platform/base/describe_error.h"
#include "platform/channels/method_channel.h"
#include "wifi_ssid/wifi_ssid_manager.h"

namespace korvel::providers {

const container::NotifierProvider<LocationPermissions>
    locationPermissionsProvider("locationPermissionsProvider");

namespace {

LocationPermissions::Host pluginHost() {
  return {
      .check = [] { return wifi_ssid::wifiSsidManager().checkPermission(); },
      .request =
          [] { return wifi_ssid::wifiSsidManager().requestPermission(); }};
}

void warn(const char *prefix, const std::exception_ptr &error) {
  common::commonPrint().log(std::string(prefix) + describeError(error),
                            common::LogLevel::warning);
}

} // namespace

QCoro::Task<> LocationPermissions::refresh() {
  if (!mounted() || ref().read(safeModeProvider))
    co_return;
  const container::MountedFlag alive = mountedFlag();
  const Host host = _host.check ? _host : pluginHost();
  WifiSsidPermission answer;
  try {
    answer = co_await host.check();
  } catch (...) {
    warn("checkPermission error ", std::current_exception());
    co_return;
  }
  if (!alive)
    co_return;
  if (state() != WifiSsidPermission::permanentlyDenied ||
      answer == WifiSsidPermission::granted)
    setState(answer);
  if (ref().read(excludeSSIDsProvider).empty()) {
    _askedByRefresh = false;
    co_return;
  }
  if (answer != WifiSsidPermission::denied || _askedByRefresh)
    co_return;
  try {
    const std::optional<WifiSsidPermission> asked = co_await request();
    if (alive)
      _askedByRefresh = asked.has_value();
  } catch (const channels::PlatformError &) {
    warn("requestPermission error ", std::current_exception());
  }
}

QCoro::Task<std::optional<WifiSsidPermission>> LocationPermissions::request() {
  if (_requesting || !mounted())
    co_return std::nullopt;
  const container::MountedFlag alive = mountedFlag();
  const Host host = _host.request ? _host : pluginHost();
  _requesting = true;
  WifiSsidPermission answer;
  try {
    answer = co_await host.request();
  } catch (...) {
    if (alive)
      _requesting = false;
    throw;
  }
  if (!alive)
    co_return answer;
  _requesting = false;
  setState(answer);
  co_return answer;
}

} // namespace korvel::providers
