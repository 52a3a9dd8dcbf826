// The panel's money and time texts, and which payment addresses may leave the application.

#include <gtest/gtest.h>

#include "korvel_app/xboard/xb_format.h"

namespace korvel::xboard {
namespace {

TEST(FormatYuan, WritesTheYuanSignAndExactlyTwoDecimals) {
  const struct {
    double yuan;
    const char* text;
  } cases[] = {{0, "¥0.00"},       {12.5, "¥12.50"}, {1234.567, "¥1234.57"}, {0.004, "¥0.00"},
               {-3, "¥-3.00"},     {-0.001, "¥0.00"}, {100000, "¥100000.00"}};
  for (const auto& c : cases) EXPECT_EQ(formatYuan(c.yuan), QString::fromUtf8(c.text)) << c.yuan;
}

TEST(FormatXbDateTime, WritesTheValuesOwnFieldsWithoutConvertingItsZone) {
  const struct {
    const char* iso;
    const char* text;
  } cases[] = {{"2025-03-07T09:05:59", "2025-03-07 09:05"},
               {"2025-12-31T23:59:00Z", "2025-12-31 23:59"},
               {"2026-01-01T00:00:00Z", "2026-01-01 00:00"},
               // The year is not padded.
               {"0999-01-02T03:04:00", "999-01-02 03:04"}};
  for (const auto& c : cases) {
    const std::optional<DateTime> time = DateTime::parse(c.iso);
    ASSERT_TRUE(time) << c.iso;
    EXPECT_EQ(formatXbDateTime(*time), QString::fromUtf8(c.text)) << c.iso;
  }
  EXPECT_EQ(formatXbDate(*DateTime::parse("2026-03-05T10:00:00")), QStringLiteral("2026-03-05"));
}

TEST(FormatRemainingTime, CountsWholeDaysElseHoursRoundedUp) {
  const DateTime now = *DateTime::parse("2026-12-01T08:00:00");
  using std::chrono::minutes;
  const struct {
    std::chrono::microseconds left;
    std::optional<QString> expiredText;
    const char* text;
  } cases[] = {{minutes(90), std::nullopt, "剩余2小时"},
               {minutes(24 * 60), std::nullopt, "剩余1天"},
               {minutes(23 * 60 + 59), std::nullopt, "剩余24小时"},
               {minutes(47 * 60 + 59), std::nullopt, "剩余1天"},
               {std::chrono::microseconds(1500), std::nullopt, "剩余1小时"},
               // Below one millisecond counts as passed.
               {std::chrono::microseconds(999), std::nullopt, "剩余0小时"},
               {minutes(-5), std::nullopt, "剩余0小时"},
               {minutes(-5), QStringLiteral("已过期"), "已过期"}};
  for (const auto& c : cases)
    EXPECT_EQ(formatRemainingTime(now.add(c.left), c.expiredText, now), QString::fromUtf8(c.text)) << c.left.count();
}

TEST(FormatDelayValue, ShowsTheMeasuredMilliseconds) {
  const struct {
    std::int64_t latency;
    const char* text;
  } cases[] = {{1, "1"}, {80, "80"}, {203, "203"}, {4003, "4003"}};
  for (const auto& c : cases) EXPECT_EQ(formatDelayValue(c.latency), QString::fromUtf8(c.text)) << c.latency;
}

TEST(XbPlanPeriodLabel, NamesEveryPeriodAndAnUnknownOne) {
  using models::XbPlanPeriod;
  const struct {
    std::optional<XbPlanPeriod> period;
    const char* label;
  } cases[] = {{XbPlanPeriod::monthly, "月付"},       {XbPlanPeriod::quarterly, "季付"},
               {XbPlanPeriod::halfYearly, "半年付"},  {XbPlanPeriod::yearly, "年付"},
               {XbPlanPeriod::twoYearly, "两年付"},   {XbPlanPeriod::threeYearly, "三年付"},
               {XbPlanPeriod::onetime, "一次性"},     {XbPlanPeriod::resetTraffic, "流量重置包"},
               {std::nullopt, "周期未知"}};
  for (const auto& c : cases) EXPECT_EQ(xbPlanPeriodLabel(c.period), QString::fromUtf8(c.label));
}

TEST(IsOpenablePaymentAddress, HttpsAnywhereAndPlainHttpOnlyToThisMachineWhenAllowed) {
  const struct {
    const char* address;
    bool withoutAllowance;
    bool withAllowance;
  } cases[] = {
      {"https://pay.example.org/checkout?id=7", true, true},
      {"  HTTPS://pay.example.org/x  ", true, true},
      {"https://127.0.0.1:8443/pay", true, true},
      {"http://127.0.0.1:8787/pay/T1", false, true},
      {"http://localhost:8787/pay/T1", false, true},
      {"http://[::1]:8787/pay/T1", false, true},
      {"http://127.0.0.2/pay", false, true},
      {"http://pay.example.org/pay", false, false},
      {"http://192.168.1.10/pay", false, false},
      // A loopback-looking name that is another host.
      {"http://127.0.0.1.example.org/pay", false, false},
      {"https://user:secret@pay.example.org/", false, false},
      {"http://user@127.0.0.1/pay", false, false},
      {"https:///no-host", false, false},
      {"https://", false, false},
      {"//pay.example.org/pay", false, false},
      {"pay.example.org/pay", false, false},
      {"file:///etc/passwd", false, false},
      {"file://127.0.0.1/etc/passwd", false, false},
      {"javascript:alert(1)", false, false},
      {"smb://127.0.0.1/share", false, false},
      {"alipays://platformapi/startapp?appId=1", false, false},
      {"weixin://wxpay/bizpayurl?pr=1", false, false},
      {"data:text/html,<b>pay</b>", false, false},
      {"", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isOpenablePaymentAddress(QString::fromUtf8(c.address), false), c.withoutAllowance) << c.address;
    EXPECT_EQ(isOpenablePaymentAddress(QString::fromUtf8(c.address), true), c.withAllowance) << c.address << " allowed";
  }
}

}  // namespace
}  // namespace korvel::xboard
