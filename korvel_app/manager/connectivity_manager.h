#pragma once

// The long-lived manager that follows the network connectivity: it reads the Wi-Fi name only
// while it is needed (on Wi-Fi, outside safe mode, with excluded names to match), publishes it
// as the current SSID and passes every connectivity report on to the shell.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "platform/async/stream.h"
#include "platform/base/owner_check.h"
#include "platform/base/subscription_group.h"

namespace korvel::container {
class ProviderContainer;
}

namespace korvel::manager {

// One connectivity report: the kinds of connection present ("wifi", "ethernet", "vpn", ...),
// and which networks they are (each interface that is up with its addresses), so that moving
// from one Wi-Fi network to another is a change too.
struct ConnectivityReport {
  std::vector<std::string> results;
  std::vector<std::string> networks;
  bool hasVpn() const;
  bool hasWifi() const;
  std::string toString() const;
  bool operator==(const ConnectivityReport&) const = default;
};

// Lives as long as the page tree. Only the newest refresh of the name may publish: a read
// overtaken by a later connectivity or settings change is dropped. Event-loop thread only.
class ConnectivityManager {
 public:
  using ConnectivityChanged = std::function<void(const ConnectivityReport&)>;
  // The current Wi-Fi name, or absent; the host's by default.
  using ReadSsid = std::function<QCoro::Task<std::optional<std::string>>()>;

  // `changes`: the connectivity monitor's reports, none equal to the one before it.
  ConnectivityManager(container::ProviderContainer& container, async::Stream<ConnectivityReport> changes,
                      ConnectivityChanged onConnectivityChanged, ReadSsid readSsid = {});
  ~ConnectivityManager();
  ConnectivityManager(const ConnectivityManager&) = delete;
  ConnectivityManager& operator=(const ConnectivityManager&) = delete;

 private:
  void _handleResults(const ConnectivityReport& report);
  void _refreshSsid();
  QCoro::Task<> _readAndPublish(std::int64_t request);
  // False when a newer refresh has begun.
  bool _publish(std::int64_t request, std::optional<std::string> ssid);

  container::ProviderContainer& _container;
  ConnectivityChanged _onConnectivityChanged;
  ReadSsid _readSsid;
  std::int64_t _requestCounter = 0;
  bool _onWifi = false;
  SubscriptionGroup _subscriptions;
  OwnerToken _owner;
};

}  // namespace korvel::manager
