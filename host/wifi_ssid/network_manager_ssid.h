#pragma once

// The name of the Wi-Fi network the machine is joined to, as NetworkManager tells it over
// D-Bus. Blocks on the bus: call it off the event loop.

#include <optional>
#include <string>

#include <QString>

namespace vornix {

// The SSID of the first Wi-Fi device that is fully connected; absent when no Wi-Fi device is
// joined, when NetworkManager is not running (it is never started for this) or when the bus
// cannot be reached. An empty `busAddress` means the system bus. Failures other than a missing
// NetworkManager are logged.
std::optional<std::string> readNetworkManagerSsid(const QString& busAddress = {});

}  // namespace vornix
