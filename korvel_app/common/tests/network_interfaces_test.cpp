#include "korvel_app/common/network_interfaces.h"

#include <gtest/gtest.h>

namespace korvel::common {
namespace {

NetworkInterfaceInfo interface(std::string name, std::vector<const char*> addresses) {
  NetworkInterfaceInfo info{std::move(name), {}};
  for (const char* a : addresses) info.addresses.emplace_back(QString::fromLatin1(a));
  return info;
}

// Puts a machine of the test's own in place of the system's for one test.
class ReplacedInterfaces {
 public:
  explicit ReplacedInterfaces(std::vector<NetworkInterfaceInfo> machine) : _previous(listNetworkInterfaces()) {
    listNetworkInterfaces() = [machine](bool, InternetAddressType) { return machine; };
  }
  ~ReplacedInterfaces() { listNetworkInterfaces() = _previous; }

 private:
  InterfaceLister _previous;
};

TEST(CompareInterfaces, MainInterfacesFirstThenThoseWithIPv4) {
  const auto en0 = interface("en0", {"fe80::1"});
  const auto tunnel4 = interface("utun3", {"10.8.0.2"});
  const auto ipv6Only = interface("bridge0", {"fd00::2"});
  EXPECT_LT(compareInterfaces(en0, tunnel4), 0);
  EXPECT_GT(compareInterfaces(tunnel4, en0), 0);
  EXPECT_LT(compareInterfaces(tunnel4, ipv6Only), 0);
  EXPECT_EQ(compareInterfaces(ipv6Only, interface("bridge1", {})), 0);
  for (const char* name : {"WLAN 2", "Wi-Fi", "wlan0", "ETH0"}) {
    EXPECT_LT(compareInterfaces(interface(name, {}), tunnel4), 0) << name;
  }
  EXPECT_EQ(compareInterfaces(interface("en1", {}), interface("eth1", {})), 0);
}

TEST(CompareAddresses, IPv4First) {
  const QHostAddress v4(QStringLiteral("192.0.2.1"));
  const QHostAddress v6(QStringLiteral("2001:db8::1"));
  EXPECT_LT(compareAddresses(v4, v6), 0);
  EXPECT_GT(compareAddresses(v6, v4), 0);
  EXPECT_EQ(compareAddresses(v4, QHostAddress(QStringLiteral("198.51.100.1"))), 0);
}

TEST(LocalIpAddress, ThePreferredAddressOfThePreferredInterface) {
  {
    ReplacedInterfaces machine({interface("utun3", {"10.8.0.2"}), interface("en0", {"fe80::1", "192.168.1.20"}),
                                interface("awdl0", {})});
    EXPECT_EQ(localIpAddress(), "192.168.1.20");
  }
  {
    ReplacedInterfaces machine({interface("en0", {}), interface("bridge0", {"fd00::2"})});
    EXPECT_EQ(localIpAddress(), "fd00::2");
  }
  {
    ReplacedInterfaces machine({});
    EXPECT_EQ(localIpAddress(), "");
  }
}

TEST(SystemNetworkInterfaces, LoopbackOnlyWhenAskedFor) {
  for (const auto& info : systemNetworkInterfaces(false)) {
    for (const auto& address : info.addresses) EXPECT_FALSE(address.isLoopback()) << info.name;
  }
  bool loopback = false;
  for (const auto& info : systemNetworkInterfaces(true, InternetAddressType::IPv4)) {
    for (const auto& address : info.addresses) {
      EXPECT_EQ(address.protocol(), QAbstractSocket::IPv4Protocol);
      loopback = loopback || address.isLoopback();
    }
  }
  EXPECT_TRUE(loopback);
}

}  // namespace
}  // namespace korvel::common
