#pragma once

// The machine's network interfaces, and which address the local-address lookup shows.

#include <QHostAddress>
#include <functional>
#include <string>
#include <vector>

namespace korvel::common {

struct NetworkInterfaceInfo {
  std::string name;
  std::vector<QHostAddress> addresses;
};

enum class InternetAddressType { any, IPv4, IPv6 };

// Lists the interfaces with their addresses; replaceable (tests put their own machine in).
using InterfaceLister =
    std::function<std::vector<NetworkInterfaceInfo>(bool includeLoopback, InternetAddressType type)>;
InterfaceLister& listNetworkInterfaces();
// The platform's listing.
std::vector<NetworkInterfaceInfo> systemNetworkInterfaces(bool includeLoopback = false,
                                                          InternetAddressType type = InternetAddressType::any);

// Main interfaces (a name holding "wlan" or "wi-fi", or "en0" or "eth0", in any case) first,
// then those with an IPv4 address; negative, zero or positive.
int compareInterfaces(const NetworkInterfaceInfo& a, const NetworkInterfaceInfo& b);
// IPv4 before all others.
int compareAddresses(const QHostAddress& a, const QHostAddress& b);

// The address shown as the local one: the first address, IPv4 first, of the first interface in
// that order that has one; empty when there is none (loopback is not counted).
std::string localIpAddress();

}  // namespace korvel::common
