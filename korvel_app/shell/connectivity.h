#pragma once

// The reaction to network connectivity changes: the change is logged, the local address is
// looked up again, and, unless only a VPN connection appeared or vanished (the proxy's own
// tunnel coming up), the route tracker's host epoch rises and the core hears of the change
// once a burst of reports has settled for 200 ms.

#include <chrono>
#include <memory>
#include <string>
#include <vector>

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

// One connectivity report: the kinds of connection present ("wifi", "ethernet", "vpn", ...),
// and which networks they are (each interface that is up with its addresses), so that moving
// from one Wi-Fi network to another is a change too.
struct ConnectivityReport {
  std::vector<std::string> results;
  std::vector<std::string> networks;
  bool hasVpn() const;
  std::string toString() const;
  bool operator==(const ConnectivityReport&) const = default;
};

class ConnectivityHandler {
 public:
  static constexpr std::chrono::milliseconds kNetworkChangeDelay{200};
  static constexpr std::chrono::milliseconds kLocalIpDelay{300};

  ConnectivityHandler(container::ProviderContainer& container, common::Debouncer& debouncer, async::Clock& clock);
  ~ConnectivityHandler();

  void onConnectivityChanged(const ConnectivityReport& report);
  // A report of the platform's monitor: passed on unless it equals the previous one.
  void onPlatformReport(const ConnectivityReport& report);

  // The platform's reports: the network information backend's reachability changes and, on
  // Linux, every change of an interface or address, described by the interfaces that are up.
  // False when the platform reports nothing.
  bool followPlatform();

  // The report of the interfaces that are up now (tunnels count as "vpn").
  static ConnectivityReport currentReport();

 private:
  struct Private;
  std::unique_ptr<Private> _d;
};

}  // namespace korvel::shell
