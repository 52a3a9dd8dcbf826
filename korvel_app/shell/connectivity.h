#pragma once

// The reaction to network connectivity changes: the change is logged, the local address is
// looked up again, and, unless only a VPN connection appeared or vanished (the proxy's own
// tunnel coming up), the route tracker's host epoch rises and the core hears of the change
// once a burst of reports has settled for 200 ms.

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "korvel_app/manager/connectivity_manager.h"
#include "platform/async/stream.h"

namespace korvel::async {
class Clock;
}
namespace korvel::common {
class Debouncer;
}
namespace korvel::container {
class ProviderContainer;
}

namespace korvel::shell {

using manager::ConnectivityReport;

class ConnectivityHandler {
 public:
  static constexpr std::chrono::milliseconds kNetworkChangeDelay{200};
  static constexpr std::chrono::milliseconds kLocalIpDelay{300};

  ConnectivityHandler(container::ProviderContainer& container, common::Debouncer& debouncer, async::Clock& clock);
  ~ConnectivityHandler();

  void onConnectivityChanged(const ConnectivityReport& report);
  // A report of the platform's monitor: passed on unless it equals the previous one.
  void onPlatformReport(const ConnectivityReport& report);

  // Reads the local address now. It needs neither the core nor a network information
  // backend, so the start reads it once; every change reads it again.
  void readLocalIp();
  // Follows the platform: the network information backend's reachability changes and, on
  // Linux, every change of an interface or address, described by the interfaces that are up.
  // The reports go to `reports()`, the first being how things stand now, which is no change.
  // False when the platform reports nothing.
  bool followPlatform();
  // What followPlatform() sees, each report unlike the one before it.
  async::Stream<ConnectivityReport> reports() const;

  // The report of the interfaces that are up now (tunnels count as "vpn").
  static ConnectivityReport currentReport();

 private:
  struct Private;
  std::unique_ptr<Private> _d;
};

}  // namespace korvel::shell
