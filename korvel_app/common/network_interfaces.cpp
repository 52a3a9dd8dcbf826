#include "korvel_app/common/network_interfaces.h"

#include <QNetworkInterface>
#include <algorithm>

namespace korvel::common {

namespace {

bool isMain(const NetworkInterfaceInfo& info) {
  const QString name = QString::fromStdString(info.name).toLower();
  return name.contains(QLatin1String("wlan")) || name.contains(QLatin1String("wi-fi")) || name == QLatin1String("en0") ||
         name == QLatin1String("eth0");
}

bool hasIPv4(const NetworkInterfaceInfo& info) {
  return std::any_of(info.addresses.begin(), info.addresses.end(),
                     [](const QHostAddress& a) { return a.protocol() == QAbstractSocket::IPv4Protocol; });
}

bool isIPv4(const QHostAddress& address) { return address.protocol() == QAbstractSocket::IPv4Protocol; }

}  // namespace

std::vector<NetworkInterfaceInfo> systemNetworkInterfaces(bool includeLoopback, InternetAddressType type) {
  std::vector<NetworkInterfaceInfo> out;
  for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces()) {
    if (!includeLoopback && interface.type() == QNetworkInterface::Loopback) continue;
    NetworkInterfaceInfo info{interface.name().toStdString(), {}};
    for (const QNetworkAddressEntry& entry : interface.addressEntries()) {
      const QHostAddress address = entry.ip();
      if (!includeLoopback && address.isLoopback()) continue;
      if (type == InternetAddressType::IPv4 && !isIPv4(address)) continue;
      if (type == InternetAddressType::IPv6 && address.protocol() != QAbstractSocket::IPv6Protocol) continue;
      info.addresses.push_back(address);
    }
    out.push_back(std::move(info));
  }
  return out;
}

InterfaceLister& listNetworkInterfaces() {
  static InterfaceLister lister = [](bool includeLoopback, InternetAddressType type) {
    return systemNetworkInterfaces(includeLoopback, type);
  };
  return lister;
}

int compareInterfaces(const NetworkInterfaceInfo& a, const NetworkInterfaceInfo& b) {
  if (isMain(a) != isMain(b)) return isMain(a) ? -1 : 1;
  if (hasIPv4(a) != hasIPv4(b)) return hasIPv4(a) ? -1 : 1;
  return 0;
}

int compareAddresses(const QHostAddress& a, const QHostAddress& b) {
  if (isIPv4(a) == isIPv4(b)) return 0;
  return isIPv4(a) ? -1 : 1;
}

std::string localIpAddress() {
  auto interfaces = listNetworkInterfaces()(false, InternetAddressType::any);
  std::stable_sort(interfaces.begin(), interfaces.end(),
                   [](const auto& a, const auto& b) { return compareInterfaces(a, b) < 0; });
  for (auto& interface : interfaces) {
    if (interface.addresses.empty()) continue;
    std::stable_sort(interface.addresses.begin(), interface.addresses.end(),
                     [](const auto& a, const auto& b) { return compareAddresses(a, b) < 0; });
    return interface.addresses.front().toString().toStdString();
  }
  return {};
}

}  // namespace korvel::common
