#include "host/wifi_ssid/wifi_ssid_plugin.h"

#include <utility>

#include "host/wifi_ssid/network_manager_ssid.h"
#include "platform/async/background.h"
#include "platform/async/detach.h"
#include "platform/base/describe_error.h"
#include "platform/base/log.h"

namespace vornix {

namespace {

using korvel::channels::Value;

// The name on a worker; a reader that fails counts as no name.
QCoro::Task<> answerSsid(WifiSsidPlugin::ReadSsid read, korvel::channels::MethodResult result) {
  std::optional<std::string> ssid;
  try {
    ssid = co_await korvel::async::runInBackground([](WifiSsidPlugin::ReadSsid reader) { return reader(); },
                                                   std::move(read));
  } catch (...) {
    korvel::platformLog(korvel::LogSeverity::warning,
                        "reading the Wi-Fi name failed: " + korvel::describeError(std::current_exception()));
  }
  result.success(ssid ? Value(*ssid) : Value(nullptr));
}

}  // namespace

WifiSsidPlugin::WifiSsidPlugin(korvel::channels::MethodChannel channel, ReadSsid readSsid)
    : _channel(std::move(channel)), _readSsid(std::move(readSsid)) {
  _channel.setMethodCallHandler([this](const korvel::channels::MethodCall& call, korvel::channels::MethodResult result) {
    _handle(call, std::move(result));
  });
}

WifiSsidPlugin::~WifiSsidPlugin() { _channel.setMethodCallHandler({}); }

WifiSsidPlugin& WifiSsidPlugin::registerWith(korvel::channels::Messenger& messenger) {
  static WifiSsidPlugin plugin(korvel::channels::MethodChannel(messenger, "wifi_ssid", korvel::channels::Side::host),
                               [] { return readNetworkManagerSsid(); });
  return plugin;
}

void WifiSsidPlugin::_handle(const korvel::channels::MethodCall& call, korvel::channels::MethodResult result) {
  if (call.method == "getSsid") return getSsid(std::move(result));
  if (call.method == "checkPermission") return checkPermission(std::move(result));
  if (call.method == "requestPermission") return requestPermission(std::move(result));
  result.notImplemented();
}

void WifiSsidPlugin::getSsid(korvel::channels::MethodResult result) {
  korvel::async::detach(_ssidQueue.enqueue(
      [read = _readSsid, result = std::move(result)]() mutable { return answerSsid(std::move(read), std::move(result)); }));
}

void WifiSsidPlugin::checkPermission(korvel::channels::MethodResult result) { result.success(kPermissionGranted); }

void WifiSsidPlugin::requestPermission(korvel::channels::MethodResult result) { result.success(kPermissionGranted); }

}  // namespace vornix
