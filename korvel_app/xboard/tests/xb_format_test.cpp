// The panel's money and time texts.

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

}  // namespace
}  // namespace korvel::xboard
