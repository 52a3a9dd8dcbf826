#include "korvel_app/common/traffic_show.h"

#include <gtest/gtest.h>

namespace korvel::common {
namespace {

TEST(TrafficShow, DividesBy1024UpToTerabytesWithAtMostOneDecimal) {
  const struct {
    double bytes;
    const char* value;
    const char* unit;
  } cases[] = {{0, "0", "B"},          {-5, "0", "B"},        {1023, "1023", "B"},
               {1024, "1", "KB"},      {1536, "1.5", "KB"},   {2048, "2", "KB"},
               {1047552, "1023", "KB"}, {1048576, "1", "MB"}, {1.2 * 1024 * 1024 * 1024, "1.2", "GB"},
               {3.0 * 1024 * 1024 * 1024 * 1024 * 1024, "3072", "TB"}};
  for (const auto& c : cases) {
    const models::TrafficShow show = toTrafficShow(c.bytes);
    EXPECT_EQ(show.value, c.value) << c.bytes;
    EXPECT_EQ(show.unit, c.unit) << c.bytes;
  }
  EXPECT_EQ(trafficShowText(toTrafficShow(1536)), QStringLiteral("1.5KB"));
}

// The same scaling in the other forms: whole numbers (the tray's title) and a space.
TEST(TrafficShow, TheWholeFormRoundsAfterScalingAndTheSpacedTextPartsValueAndUnit) {
  const struct {
    double bytes;
    const char* text;
  } cases[] = {{0, "0 B"}, {1023, "1023 B"}, {1024, "1 KB"}, {1536, "2 KB"}, {1023.6, "1024 B"},
               {5.0 * 1024 * 1024 * 1024 * 1024 * 1024, "5120 TB"}};
  for (const auto& c : cases)
    EXPECT_EQ(trafficShowText(toTrafficShow(c.bytes, TrafficDecimals::whole), true), QString::fromUtf8(c.text)) << c.bytes;
  EXPECT_EQ(trafficShowText(toTrafficShow(1.5 * 1024 * 1024), true), QStringLiteral("1.5 MB"));
}

}  // namespace
}  // namespace korvel::common
