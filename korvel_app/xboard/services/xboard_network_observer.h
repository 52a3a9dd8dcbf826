#pragma once

// Tells the endpoint race controller when the network under the panel changes: the
// application's own proxy starting or stopping, and the set of usable interface kinds changing.
// Once the network has settled for 300 ms the controller races all endpoints again.

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "korvel_app/xboard/providers/xboard_connectivity_provider.h"
#include "platform/async/clock.h"
#include "platform/base/subscription.h"
#include "platform/container/providers.h"
#include "platform/records/collections.h"

namespace korvel::xboard {

class EndpointRaceController;

inline constexpr std::chrono::milliseconds kNetworkSettleDelay{300};

// The usable kinds (all but "vpn" and "none"), sorted and joined with ",".
std::string networkSignature(const InterfaceKinds& kinds);

// Lives as long as the provider container; nothing stops its watches.
class XboardNetworkObserver {
 public:
  using VpnChanged = std::function<void(std::optional<bool> previous, bool current)>;

  // `interfaces`: the connectivity monitor's kinds as an asynchronous value. Both watches
  // start with the current values. `clock`: null for the container's.
  XboardNetworkObserver(container::ProviderContainer& container, EndpointRaceController& controller,
                        const container::StreamProvider<InterfaceKinds>& interfaces, VpnChanged onVpnChanged,
                        std::function<void()> onNetworkSettled, async::Clock* clock = nullptr);
  XboardNetworkObserver(const XboardNetworkObserver&) = delete;
  XboardNetworkObserver& operator=(const XboardNetworkObserver&) = delete;

  bool settlePending() const { return _settleTimer.active(); }

 private:
  void _onVpn(bool active);
  void _onInterfaces(const container::AsyncValue<InterfaceKinds>& value);
  void _restartSettle();
  void _settled();
  void _setInterfaceUnavailable(bool unavailable);

  container::ProviderContainer& _container;
  EndpointRaceController& _controller;
  VpnChanged _onVpnChanged;
  std::function<void()> _onNetworkSettled;
  async::Clock& _clock;
  Subscription _settleTimer;
  std::optional<bool> _lastVpn;
  std::optional<std::string> _lastSignature;
  bool _hasUsableNetwork = true;
  Subscription _vpn;
  Subscription _network;
};

}  // namespace korvel::xboard
