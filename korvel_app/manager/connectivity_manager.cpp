#include "korvel_app/manager/connectivity_manager.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "korvel_app/common/print.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/on_demand.h"
#include "korvel_app/providers/view_state.h"
#include "platform/async/detach.h"
#include "platform/base/describe_error.h"
#include "platform/container/container.h"
#include "wifi_ssid/wifi_ssid_manager.h"

namespace korvel::manager {

namespace {

bool reportHas(const std::vector<std::string>& results, const char* kind) {
  return std::find(results.begin(), results.end(), kind) != results.end();
}

}  // namespace

bool ConnectivityReport::hasVpn() const { return reportHas(results, "vpn"); }

bool ConnectivityReport::hasWifi() const { return reportHas(results, "wifi"); }

std::string ConnectivityReport::toString() const {
  std::string text = "[";
  for (std::size_t i = 0; i < results.size(); ++i) text += (i ? ", " : "") + results[i];
  return text + "]";
}

ConnectivityManager::ConnectivityManager(container::ProviderContainer& container,
                                         async::Stream<ConnectivityReport> changes,
                                         ConnectivityChanged onConnectivityChanged, ReadSsid readSsid)
    : _container(container), _onConnectivityChanged(std::move(onConnectivityChanged)), _readSsid(std::move(readSsid)) {
  using namespace providers;
  if (!_readSsid) _readSsid = [] { return wifi_ssid::wifiSsidManager().getSsid(); };
  _subscriptions += changes.listen({.onData = [this](ConnectivityReport report) { _handleResults(report); }});
  _subscriptions += container.listen(
      excludeSSIDsProvider.select([](const auto& names) { return !names.empty(); }),
      [this](const bool&) { _refreshSsid(); });
  _subscriptions += container.listen(
      locationPermissionsProvider.select([](WifiSsidPermission p) { return p == WifiSsidPermission::granted; }),
      [this](const bool&) { _refreshSsid(); });
}

ConnectivityManager::~ConnectivityManager() = default;

void ConnectivityManager::_handleResults(const ConnectivityReport& report) {
  _onWifi = report.hasWifi();
  _refreshSsid();
  if (_onConnectivityChanged) _onConnectivityChanged(report);
}

void ConnectivityManager::_refreshSsid() {
  using namespace providers;
  const std::int64_t request = ++_requestCounter;
  const bool needed = _onWifi && !_container.read(safeModeProvider) && !_container.read(excludeSSIDsProvider).empty();
  if (!needed) {
    _publish(request, std::nullopt);
    return;
  }
  async::detach(_readAndPublish(request));
}

QCoro::Task<> ConnectivityManager::_readAndPublish(std::int64_t request) {
  const OwnerCheck owner = _owner.check();
  // Kept in this frame: the read may be a coroutine of the function object itself.
  const ReadSsid read = _readSsid;
  std::optional<std::string> ssid;
  try {
    ssid = co_await read();
  } catch (...) {
    const std::exception_ptr failure = std::current_exception();
    if (!owner.ownerAlive()) co_return;
    common::commonPrint().log("Unable to read the Wi-Fi SSID: " + describeError(failure), common::LogLevel::warning);
    _publish(request, std::nullopt);
    co_return;
  }
  if (!owner.ownerAlive()) co_return;
  // Where the machine is can be told from the name: it stays out of ordinary logs.
  if (_publish(request, ssid))
    common::commonPrint().log("Wi-fi SSID: " + (ssid ? *ssid : std::string("null")), common::LogLevel::debug);
}

bool ConnectivityManager::_publish(std::int64_t request, std::optional<std::string> ssid) {
  if (request != _requestCounter) return false;
  _container.read(providers::currentSSIDProvider.notifier())->setState(std::move(ssid));
  return true;
}

}  // namespace korvel::manager
