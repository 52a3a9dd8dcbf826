// The settings' text checks, as tables of accepted and refused texts with the message each
// refusal gives.

#include <gtest/gtest.h>

#include <ostream>

#include "korvel_app/l10n/l10n.h"
#include "korvel_app/screens/components/validators.h"

namespace korvel::screens {
namespace {

enum class ValidatorCheck { portRange, cidr, listen, host, ipMatcher };

struct ValidatorCase {
  ValidatorCheck check;
  std::optional<QString> text;
  bool valid;
};

void PrintTo(const ValidatorCase& c, std::ostream* out) {
  static const char* names[] = {"portRange", "cidr", "listen", "host", "ipMatcher"};
  *out << names[int(c.check)] << "(" << (c.text ? '"' + c.text->toStdString() + '"' : std::string("none")) << ")";
}

std::optional<QString> validatorRun(const ValidatorCase& c) {
  const auto& texts = l10n::currentAppLocalizations();
  switch (c.check) {
    case ValidatorCheck::portRange: return validatePortRange(c.text, texts);
    case ValidatorCheck::cidr: return validateCidr(c.text, texts);
    case ValidatorCheck::listen: return validateListenAddress(c.text, texts);
    case ValidatorCheck::host: return validateHost(c.text, texts);
    case ValidatorCheck::ipMatcher: return validateIpMatcher(c.text, texts);
  }
  return std::nullopt;
}

QString validatorMessageOf(ValidatorCheck check) {
  switch (check) {
    case ValidatorCheck::portRange: return QStringLiteral("Enter a port or a range such as 443 or 8000-9000");
    case ValidatorCheck::cidr:
    case ValidatorCheck::ipMatcher: return QStringLiteral("Enter an IP range in CIDR form such as 192.168.0.0/16");
    case ValidatorCheck::listen: return QStringLiteral("Enter an address and port such as 0.0.0.0:1053");
    case ValidatorCheck::host: return QStringLiteral("Enter a domain or an IP address");
  }
  return {};
}

class Validators : public ::testing::TestWithParam<ValidatorCase> {};

TEST_P(Validators, AcceptOrRefuseWithTheirMessage) {
  const ValidatorCase& c = GetParam();
  const std::optional<QString> error = validatorRun(c);
  if (c.valid) {
    EXPECT_EQ(error, std::nullopt) << error->toStdString();
  } else {
    EXPECT_EQ(error, validatorMessageOf(c.check));
  }
}

QString repeatedChar(char c, int n) { return QString(n, QLatin1Char(c)); }

const ValidatorCase kCases[] = {
    // Ports and ranges: 1 to 65535, a range never backwards.
    {ValidatorCheck::portRange, QStringLiteral("443"), true},
    {ValidatorCheck::portRange, QStringLiteral("65535"), true},
    {ValidatorCheck::portRange, QStringLiteral("1"), true},
    {ValidatorCheck::portRange, QStringLiteral("8000-9000"), true},
    {ValidatorCheck::portRange, QStringLiteral("80-80"), true},
    {ValidatorCheck::portRange, QStringLiteral("0"), false},
    {ValidatorCheck::portRange, QStringLiteral("0-80"), false},
    {ValidatorCheck::portRange, QStringLiteral("80-70"), false},
    {ValidatorCheck::portRange, QStringLiteral("65536"), false},
    {ValidatorCheck::portRange, QStringLiteral("80-65536"), false},
    {ValidatorCheck::portRange, QStringLiteral("80-"), false},
    {ValidatorCheck::portRange, QStringLiteral("+443"), false},
    {ValidatorCheck::portRange, QStringLiteral("0x1BB"), false},
    {ValidatorCheck::portRange, QStringLiteral("443\n"), false},
    {ValidatorCheck::portRange, QStringLiteral(""), false},
    {ValidatorCheck::portRange, std::nullopt, false},
    // CIDR ranges.
    {ValidatorCheck::cidr, QStringLiteral("192.168.0.0/16"), true},
    {ValidatorCheck::cidr, QStringLiteral("10.0.0.0/32"), true},
    {ValidatorCheck::cidr, QStringLiteral("::/0"), true},
    {ValidatorCheck::cidr, QStringLiteral("fd00::/128"), true},
    {ValidatorCheck::cidr, QStringLiteral("10.0.0.0/33"), false},
    {ValidatorCheck::cidr, QStringLiteral("10.0.0.0/08"), false},
    {ValidatorCheck::cidr, QStringLiteral("10.0.0.01/8"), false},
    {ValidatorCheck::cidr, QStringLiteral("10.0.0.256/8"), false},
    {ValidatorCheck::cidr, QStringLiteral("10.0.0/8"), false},
    {ValidatorCheck::cidr, QStringLiteral("10.0.0.0"), false},
    {ValidatorCheck::cidr, QStringLiteral("fe80::1%eth0/64"), false},
    {ValidatorCheck::cidr, QStringLiteral("fd00::/129"), false},
    {ValidatorCheck::cidr, QStringLiteral(" fd00::/8"), false},
    {ValidatorCheck::cidr, QStringLiteral("example.com/8"), false},
    {ValidatorCheck::cidr, std::nullopt, false},
    // Listen addresses.
    {ValidatorCheck::listen, QStringLiteral("0.0.0.0:1053"), true},
    {ValidatorCheck::listen, QStringLiteral(":53"), true},
    {ValidatorCheck::listen, QStringLiteral("[::1]:53"), true},
    {ValidatorCheck::listen, QStringLiteral("localhost:65535"), true},
    {ValidatorCheck::listen, QStringLiteral("::1:53"), false},
    {ValidatorCheck::listen, QStringLiteral("[::1]:0"), false},
    {ValidatorCheck::listen, QStringLiteral("127.0.0.1:65536"), false},
    {ValidatorCheck::listen, QStringLiteral("127.0.0.1"), false},
    {ValidatorCheck::listen, QStringLiteral("[127.0.0.1]:53"), false},
    {ValidatorCheck::listen, QStringLiteral("[ ::1]:53"), false},
    {ValidatorCheck::listen, QStringLiteral("-bad:53"), false},
    {ValidatorCheck::listen, QStringLiteral("127.0.0.1:"), false},
    // Hosts.
    {ValidatorCheck::host, QStringLiteral("dns.example.com"), true},
    {ValidatorCheck::host, QStringLiteral("my_host.lan"), true},
    {ValidatorCheck::host, QStringLiteral("1.2.3.4"), true},
    {ValidatorCheck::host, QStringLiteral("2001:db8::1"), true},
    {ValidatorCheck::host, QStringLiteral("-bad.example.com"), false},
    {ValidatorCheck::host, QStringLiteral("a..b"), false},
    {ValidatorCheck::host, QStringLiteral("example.com."), false},
    {ValidatorCheck::host, repeatedChar('a', 64) + QStringLiteral(".com"), false},
    {ValidatorCheck::host, repeatedChar('a', 63) + QStringLiteral(".com"), true},
    {ValidatorCheck::host, (repeatedChar('a', 63) + QLatin1Char('.')).repeated(3) + repeatedChar('a', 61), true},
    {ValidatorCheck::host, (repeatedChar('a', 63) + QLatin1Char('.')).repeated(3) + repeatedChar('a', 62), false},
    {ValidatorCheck::host, QStringLiteral("2001:db8::zz"), false},
    {ValidatorCheck::host, QStringLiteral(""), false},
    // IP matchers.
    {ValidatorCheck::ipMatcher, QStringLiteral("geoip:anything at all"), true},
    {ValidatorCheck::ipMatcher, QStringLiteral("  rule-set:private"), true},
    {ValidatorCheck::ipMatcher, QStringLiteral("10.0.0.0/8"), true},
    {ValidatorCheck::ipMatcher, QStringLiteral(" 10.0.0.0/8"), false},
    {ValidatorCheck::ipMatcher, QStringLiteral("GEOIP:cn"), true},
    {ValidatorCheck::ipMatcher, QStringLiteral("10.0.0.0/33"), false},
    {ValidatorCheck::portRange, QStringLiteral("80,443"), false},
    {ValidatorCheck::portRange, QStringLiteral("123456"), false},
    {ValidatorCheck::portRange, QStringLiteral("-443"), false},
    {ValidatorCheck::portRange, QStringLiteral("8000-9000-10000"), false},
    {ValidatorCheck::portRange, QStringLiteral("80 - 90"), false},
    {ValidatorCheck::ipMatcher, QStringLiteral("GeoIP:private"), true},
    {ValidatorCheck::ipMatcher, QStringLiteral("Rule-Set:lan"), true},
    {ValidatorCheck::ipMatcher, QStringLiteral("fd00::/8"), true},
    {ValidatorCheck::ipMatcher, QStringLiteral("geosite:cn"), false},
    {ValidatorCheck::ipMatcher, QStringLiteral("geoip"), false},
    // Listen addresses: the host's labels and length, the port's digits.
    {ValidatorCheck::listen, QStringLiteral("dns_proxy.lan:53"), true},
    {ValidatorCheck::listen, QStringLiteral("[fe80::1]:1053"), true},
    {ValidatorCheck::listen, QStringLiteral("127.0.0.1:00053"), true},
    {ValidatorCheck::listen, repeatedChar('a', 63) + QStringLiteral(":53"), true},
    {ValidatorCheck::listen, repeatedChar('a', 64) + QStringLiteral(":53"), false},
    {ValidatorCheck::listen, (repeatedChar('a', 63) + QLatin1Char('.')).repeated(3) + repeatedChar('a', 61) + QStringLiteral(":53"), true},
    {ValidatorCheck::listen, (repeatedChar('a', 63) + QLatin1Char('.')).repeated(3) + repeatedChar('a', 62) + QStringLiteral(":53"), false},
    {ValidatorCheck::listen, QStringLiteral("bad-.lan:53"), false},
    {ValidatorCheck::listen, QStringLiteral("[::1]"), false},
    {ValidatorCheck::listen, QStringLiteral("127.0.0.1:000053"), false},
    {ValidatorCheck::listen, QStringLiteral("127.0.0.1:+53"), false},
    {ValidatorCheck::listen, QStringLiteral("127.0.0.1:53\n"), false},
    {ValidatorCheck::listen, QStringLiteral(""), false},
    // CIDR ranges: the prefix's digits and bounds, the IPv6 address as typed.
    {ValidatorCheck::cidr, QStringLiteral("0.0.0.0/0"), true},
    {ValidatorCheck::cidr, QStringLiteral("::ffff:192.0.2.0/120"), true},
    {ValidatorCheck::cidr, QStringLiteral("10.0.0.0/"), false},
    {ValidatorCheck::cidr, QStringLiteral("10.0.0.0/1000"), false},
    {ValidatorCheck::cidr, QStringLiteral("10.0.0.0/-1"), false},
    {ValidatorCheck::cidr, QStringLiteral("fd00::/064"), false},
    {ValidatorCheck::cidr, QStringLiteral("fd00::/ 8"), false},
    {ValidatorCheck::cidr, QStringLiteral("fd00:: /8"), false},
    {ValidatorCheck::cidr, QStringLiteral("192.0.2.0/24\n"), false},
};

INSTANTIATE_TEST_SUITE_P(Table, Validators, ::testing::ValuesIn(kCases));

TEST(NumberText, ReadsSignedDecimalAndHexadecimalAndNothingElse) {
  EXPECT_EQ(parseNumberText(QStringLiteral("443")), 443);
  EXPECT_EQ(parseNumberText(QStringLiteral(" +443 ")), 443);
  EXPECT_EQ(parseNumberText(QStringLiteral("0x1BB")), 443);
  EXPECT_EQ(parseNumberText(QStringLiteral("0X1bb")), 443);
  EXPECT_EQ(parseNumberText(QStringLiteral("-0x10")), -16);
  EXPECT_EQ(parseNumberText(QStringLiteral("-12")), -12);
  EXPECT_EQ(parseNumberText(QStringLiteral("9223372036854775807")), INT64_MAX);
  EXPECT_EQ(parseNumberText(QStringLiteral("-9223372036854775808")), INT64_MIN);
  EXPECT_EQ(parseNumberText(QStringLiteral("99999999999999999999")), INT64_MAX) << "too large reads as the bound";
  EXPECT_EQ(parseNumberText(QStringLiteral("-99999999999999999999")), INT64_MIN);
  for (const char* text : {"", " ", "abc", "0x", "+", "1 2", "12a", "1.5", "0b11", "\xd9\xa3", "--1", "1e3"})
    EXPECT_EQ(parseNumberText(QString::fromUtf8(text)), std::nullopt) << text;
}

TEST(NumberText, TheRangeCheckNamesTheFieldAndItsBounds) {
  const QString title = QStringLiteral("Port");
  for (const char* text : {"443", "+443", "0x1BB", "1", "65535", " 80 "})
    EXPECT_EQ(validateNumberInRange(QString::fromLatin1(text), title, 1, 65535), std::nullopt) << text;
  const QString range = QStringLiteral("Port must be between 1 and 65535");
  EXPECT_EQ(validateNumberInRange(QStringLiteral("0"), title, 1, 65535), range);
  EXPECT_EQ(validateNumberInRange(QStringLiteral("65536"), title, 1, 65535), range);
  EXPECT_EQ(validateNumberInRange(QStringLiteral("70000"), title, 1, 65535), range);
  EXPECT_EQ(validateNumberInRange(QStringLiteral("99999999999999999999"), title, 1, 65535), range);
  EXPECT_EQ(validateNumberInRange(QStringLiteral("abc"), title, 1, 65535), QStringLiteral("Port must be a number"));
  EXPECT_EQ(validateNumberInRange(std::nullopt, title, 1, 65535), QStringLiteral("Port must be a number"));
}

}  // namespace
}  // namespace korvel::screens
