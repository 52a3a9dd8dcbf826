#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QString>
#include <ostream>
#include <string>
#include <vector>

#include "korvel_app/common/cidr.h"
#include "korvel_app/models/clash_config.h"
#include "platform/testsupport/event_loop.h"

namespace {

using korvel::common::subtractCidrs;
using korvel::common::tunExcludeAddresses;
using Texts = std::vector<std::string>;

struct SubtractCase {
  const char* name;
  Texts includes;
  Texts excludes;
  Texts expected;
};
void PrintTo(const SubtractCase& c, std::ostream* os) { *os << c.name; }

class SubtractCidrs : public ::testing::TestWithParam<SubtractCase> {};

TEST_P(SubtractCidrs, LeavesTheRemainingBlocks) {
  const SubtractCase& c = GetParam();
  EXPECT_EQ(subtractCidrs(c.includes, c.excludes), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cidr, SubtractCidrs,
    ::testing::Values(
        SubtractCase{"ExcludeFromWholeIpv4",
                     {},
                     {"10.0.0.0/8"},
                     {"0.0.0.0/5", "8.0.0.0/7", "11.0.0.0/8", "12.0.0.0/6", "16.0.0.0/4", "32.0.0.0/3", "64.0.0.0/2",
                      "128.0.0.0/1", "::/0"}},
        SubtractCase{"IncludeOnlyIpv4", {"10.0.0.0/8"}, {}, {"10.0.0.0/8", "::/0"}},
        SubtractCase{"HoleInTheMiddle",
                     {"192.168.0.0/16"},
                     {"192.168.1.0/24"},
                     {"192.168.0.0/24", "192.168.2.0/23", "192.168.4.0/22", "192.168.8.0/21", "192.168.16.0/20",
                      "192.168.32.0/19", "192.168.64.0/18", "192.168.128.0/17", "::/0"}},
        SubtractCase{"HostBitsIgnored", {" 10.0.0.5 / 8 "}, {"::1/0"}, {"10.0.0.0/8"}},
        SubtractCase{"AdjacentAndOverlappingIncludesMerge",
                     {"10.128.0.0/9", "10.0.0.0/9", "10.1.0.0/16"},
                     {"::/0"},
                     {"10.0.0.0/8"}},
        SubtractCase{"EverythingExcluded", {}, {"0.0.0.0/0", "::/0"}, {}},
        SubtractCase{"TopOfIpv4Excluded",
                     {"255.255.255.0/24"},
                     {"255.255.255.255/32", "::/0"},
                     {"255.255.255.0/25", "255.255.255.128/26", "255.255.255.192/27", "255.255.255.224/28",
                      "255.255.255.240/29", "255.255.255.248/30", "255.255.255.252/31", "255.255.255.254/32"}},
        SubtractCase{"ZeroAddressExcluded", {"0.0.0.0/30"}, {"0.0.0.0/32", "::/0"}, {"0.0.0.1/32", "0.0.0.2/31"}},
        SubtractCase{"ExclusionsAcrossIncludes",
                     {"10.0.0.0/24", "10.0.2.0/24"},
                     {"10.0.0.128/25", "10.0.1.0/24", "10.0.2.0/25", "::/0"},
                     {"10.0.0.0/25", "10.0.2.128/25"}},
        SubtractCase{"TopOfIpv6Excluded",
                     {"0.0.0.0/0"},
                     {"ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff/128", "8000::/1"},
                     {"0.0.0.0/0", "::/1"}},
        SubtractCase{"WholeIpv6MinusLowHalf", {"0.0.0.0/0"}, {"::/1"}, {"0.0.0.0/0", "8000::/1"}},
        SubtractCase{"TopIpv6AddressAlone",
                     {"0.0.0.0/0", "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff/128"},
                     {},
                     {"0.0.0.0/0", "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff/128"}},
        SubtractCase{"Ipv6HoleUsesCompressedText",
                     {"0.0.0.0/0", "fd00::/8"},
                     {"fd00::/9"},
                     {"0.0.0.0/0", "fd80::/9"}},
        SubtractCase{"MappedIpv4IsIpv6", {"0.0.0.0/0", "::ffff:10.0.0.0/104"}, {}, {"0.0.0.0/0", "::ffff:10.0.0.0/104"}},
        SubtractCase{"NonCidrTextsIgnored",
                     {"10.0.0.0", "1.2.3.4/33", "::/129", "010.0.0.0/8", "10.1/8", "256.0.0.0/8", "host/8",
                      "1.2.3.4/-1", "1.2.3.4/8a", "1.2.3.4/", "/8", "fe80::1%/64", "172.16.0.0/12"},
                     {"bad", "::/0"},
                     {"172.16.0.0/12"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Cidr, SubtractsInTheBackground) {
  const Texts result = korvel::testing::runUntilComplete(
      korvel::common::subtractCidrsInBackground({"192.168.0.0/16"}, {"192.168.0.0/17", "::/0"}));
  EXPECT_EQ(result, (Texts{"192.168.128.0/17"}));
}

TEST(Cidr, TunExclusionsAddReservedRangesWhenBypassingPrivateRoutes) {
  const korvel::models::Tun tun{.routeExcludeAddress = {"1.1.1.1/32"}};
  EXPECT_EQ(tunExcludeAddresses(tun, false), (Texts{"1.1.1.1/32"}));
  const Texts withReserved = tunExcludeAddresses(tun, true);
  ASSERT_EQ(withReserved.size(), 12u);
  EXPECT_EQ(withReserved.front(), "1.1.1.1/32");
  EXPECT_EQ(withReserved[1], "0.0.0.0/8");
  EXPECT_EQ(withReserved.back(), "ff00::/8");
  // Every reserved range is a CIDR that subtraction understands.
  EXPECT_EQ(subtractCidrs({"10.0.0.0/8", "fe80::/10"}, withReserved), Texts{});
}

TEST(Cidr, DecimalAcceptsOneToThreeDigitsWithoutLeadingZero) {
  const QRegularExpression& decimal = korvel::common::detail::decimal();
  for (const char* ok : {"0", "7", "24", "255", "999"}) EXPECT_TRUE(decimal.match(QString::fromLatin1(ok)).hasMatch()) << ok;
  for (const char* bad : {"", "00", "01", "1000", "-1", " 1", "1\n", "a"}) {
    EXPECT_FALSE(decimal.match(QString::fromLatin1(bad)).hasMatch()) << bad;
  }
}

}  // namespace
