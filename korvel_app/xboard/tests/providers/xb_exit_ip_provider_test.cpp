#include "korvel_app/xboard/providers/xb_exit_ip_provider.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace korvel::xboard {
namespace {

TEST(SupportExitIp, OnlyAPublicCanonicalIpv4AddressInChina) {
  struct Case {
    const char* ip;
    const char* country;
    bool published;
  };
  const Case cases[] = {
      {"1.2.3.4", "CN", true},
      {"223.255.255.255", "CN", true},
      {"1.2.3.4", "US", false},
      {"1.2.3.4", "HK", false},
      {"100.64.0.1", "CN", false},
      {"1.2.3.4", nullptr, false},
      {"001.2.3.4", "CN", false},
      {"2001:db8::1", "CN", false},
      {"240e::1", "CN", false},
      // Each listed range at both ends, and the addresses just outside it.
      {"0.0.0.0", "CN", false},          {"0.255.255.255", "CN", false},   {"1.0.0.0", "CN", true},
      {"9.255.255.255", "CN", true},     {"10.0.0.0", "CN", false},        {"10.255.255.255", "CN", false},
      {"11.0.0.0", "CN", true},          {"100.63.255.255", "CN", true},   {"100.64.0.0", "CN", false},
      {"100.127.255.255", "CN", false},  {"100.128.0.0", "CN", true},      {"126.255.255.255", "CN", true},
      {"127.0.0.1", "CN", false},        {"127.255.255.255", "CN", false}, {"128.0.0.0", "CN", true},
      {"169.253.255.255", "CN", true},   {"169.254.0.1", "CN", false},     {"169.254.255.255", "CN", false},
      {"169.255.0.0", "CN", true},       {"172.15.255.255", "CN", true},   {"172.16.0.0", "CN", false},
      {"172.31.255.255", "CN", false},   {"172.32.0.0", "CN", true},       {"192.0.0.8", "CN", false},
      {"192.0.1.0", "CN", true},         {"192.0.2.1", "CN", false},       {"192.0.3.0", "CN", true},
      {"192.88.98.255", "CN", true},     {"192.88.99.1", "CN", false},     {"192.88.100.0", "CN", true},
      {"192.167.255.255", "CN", true},   {"192.168.1.1", "CN", false},     {"192.169.0.0", "CN", true},
      {"198.17.255.255", "CN", true},    {"198.18.0.0", "CN", false},      {"198.19.255.255", "CN", false},
      {"198.20.0.0", "CN", true},        {"198.51.100.24", "CN", false},   {"198.51.101.0", "CN", true},
      {"203.0.112.255", "CN", true},     {"203.0.113.9", "CN", false},     {"203.0.114.0", "CN", true},
      {"223.255.255.254", "CN", true},   {"224.0.0.0", "CN", false},       {"239.255.255.255", "CN", false},
      {"255.255.255.255", "CN", false},
  };
  for (const Case& c : cases) {
    XbExitIpResult result{c.ip, c.country ? std::optional<std::string>(c.country) : std::nullopt};
    EXPECT_EQ(supportExitIpOf(result), c.published ? std::optional<std::string>(c.ip) : std::nullopt)
        << c.ip << " " << (c.country ? c.country : "-");
  }
  EXPECT_EQ(supportExitIpOf(std::nullopt), std::nullopt);
}

}  // namespace
}  // namespace korvel::xboard
