#include "korvel_app/screens/dashboard/dashboard_readings.h"

#include <gtest/gtest.h>

namespace korvel::screens {
namespace {

TEST(DashboardReadings, RunTimeTextPadsHoursAndStopsAt999Hours) {
  const struct {
    std::optional<std::int64_t> ms;
    const char* text;
  } cases[] = {{std::nullopt, "00:00:00"},    {0, "00:00:00"},          {3'723'000, "01:02:03"},
               {59'999, "00:00:59"},          {360'000'000, "100:00:00"}, {3'599'999'999, "999:59:59"},
               {3'600'000'000, "999:59:59"}};
  for (const auto& c : cases) EXPECT_EQ(runTimeText(c.ms), QString::fromLatin1(c.text)) << (c.ms ? *c.ms : -1);
}

TEST(DashboardReadings, TheIntranetCopyTextCarriesThePortOnlyWithLan) {
  EXPECT_EQ(intranetCopyText(std::string("192.168.1.5"), true, 7890), QStringLiteral("192.168.1.5:7890"));
  EXPECT_EQ(intranetCopyText(std::string("192.168.1.5"), false, 7890), QStringLiteral("192.168.1.5"));
  EXPECT_EQ(intranetCopyText(std::nullopt, true, 7890), std::nullopt) << "not yet known";
  EXPECT_EQ(intranetCopyText(std::string(), true, 7890), std::nullopt) << "no network";
}

TEST(DashboardReadings, SpeedIsTheNewestSampleAndThePeakTheLargestOfItsDirection) {
  const SpeedReadings empty = speedReadingsOf({}, TrafficDirection::download);
  EXPECT_EQ(empty.current, (models::TrafficShow{"0", "B"}));
  EXPECT_EQ(empty.peakText(), QStringLiteral("0 B/s"));

  const std::vector<models::Traffic> samples{{.up = 0, .down = 0}, {.up = 5000, .down = 2048}, {.up = 10, .down = 0}};
  const SpeedReadings down = speedReadingsOf(samples, TrafficDirection::download);
  EXPECT_EQ(down.peakText(), QStringLiteral("2 KB/s"));
  EXPECT_EQ(down.current, (models::TrafficShow{"0", "B"}));
  const SpeedReadings up = speedReadingsOf(samples, TrafficDirection::upload);
  EXPECT_EQ(up.current, (models::TrafficShow{"10", "B"}));
  EXPECT_EQ(up.peakText(), QStringLiteral("4.9 KB/s"));
}

}  // namespace
}  // namespace korvel::screens
