#include "korvel_app/xboard/services/xboard_network_observer.h"

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

#include "korvel_app/providers/view_state.h"
#include "korvel_app/xboard/providers/xboard_connectivity_provider.h"
#include "korvel_app/xboard/services/endpoint_race_controller.h"

namespace korvel::xboard {

namespace {

constexpr const char* kNone = "none";
constexpr const char* kVpn = "vpn";

// The proxy carries traffic: the core runs and is not suspended.
const container::Provider<bool> effectiveVpnProvider(
    "effectiveVpnProvider", [](container::Ref ref) {
      return ref.watch(providers::isStartProvider) && !ref.watch(providers::suspendProvider);
    });

std::vector<std::string> usableKinds(const std::set<std::string>& kinds) {
  std::vector<std::string> usable;
  for (const std::string& kind : kinds)
    if (kind != kNone && kind != kVpn) usable.push_back(kind);
  return usable;
}

std::string joined(const std::vector<std::string>& kinds) {
  std::string out;
  for (const std::string& kind : kinds) out += (out.empty() ? "" : ",") + kind;
  return out;
}

}  // namespace

std::string networkSignature(const InterfaceKinds& kinds) {
  return joined(usableKinds(std::set<std::string>(kinds.begin(), kinds.end())));
}

XboardNetworkObserver::XboardNetworkObserver(container::ProviderContainer& container,
                                             EndpointRaceController& controller,
                                             const container::StreamProvider<InterfaceKinds>& interfaces,
                                             VpnChanged onVpnChanged, std::function<void()> onNetworkSettled,
                                             async::Clock* clock)
    : _container(container),
      _controller(controller),
      _onVpnChanged(std::move(onVpnChanged)),
      _onNetworkSettled(std::move(onNetworkSettled)),
      _clock(clock ? *clock : container.clock()) {
  _vpn = container.listen(effectiveVpnProvider, [this](bool active) { _onVpn(active); }, true);
  _network = container.listen(
      interfaces, [this](const container::AsyncValue<InterfaceKinds>& value) { _onInterfaces(value); }, true);
}

void XboardNetworkObserver::_onVpn(bool active) {
  const std::optional<bool> previous = std::exchange(_lastVpn, active);
  if (previous == active) return;
  if (active != _controller.vpnActive()) _controller.onNetworkChanged(active);
  if (previous || active) _restartSettle();
  if (_onVpnChanged) _onVpnChanged(previous, active);
}

void XboardNetworkObserver::_onInterfaces(const container::AsyncValue<InterfaceKinds>& value) {
  if (value.hasError()) {
    _setInterfaceUnavailable(false);
    _hasUsableNetwork = true;
    return;
  }
  if (!value.isData()) return;
  const InterfaceKinds& list = value.requireValue();
  const std::set<std::string> kinds(list.begin(), list.end());
  _setInterfaceUnavailable(kinds.size() == 1 && kinds.contains(kNone));
  const std::vector<std::string> usable = usableKinds(kinds);
  // Only a VPN interface came or went: the proxy's own tunnel, not another network.
  if (usable.empty() && !kinds.contains(kNone)) return;
  std::string signature = joined(usable);
  if (signature == _lastSignature) return;
  const bool firstUsable = !_lastSignature && !usable.empty();
  _lastSignature = std::move(signature);
  _hasUsableNetwork = !usable.empty();
  if (!firstUsable) _controller.onNetworkChanged();
  _restartSettle();
}

void XboardNetworkObserver::_restartSettle() {
  _settleTimer.cancel();
  if (!_hasUsableNetwork) return;
  _settleTimer = _clock.startTimer(kNetworkSettleDelay, [this] { _settled(); });
}

void XboardNetworkObserver::_settled() {
  if (_controller._recoveryGeneration != _controller.networkGeneration()) _controller._markRecoveryNeeded();
  _controller.raceAll();
  if (_onNetworkSettled) _onNetworkSettled();
}

void XboardNetworkObserver::_setInterfaceUnavailable(bool unavailable) {
  _container.read(interfaceUnavailableProvider.notifier())->set(unavailable);
}

}  // namespace korvel::xboard
