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

}  // namespace
}  // namespace korvel::common
