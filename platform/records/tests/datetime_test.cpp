#include <gtest/gtest.h>

#include <utility>

#include "platform/records/datetime.h"

namespace korvel {
namespace {

struct ParseCase {
  const char* text;
  std::optional<std::int64_t> utcMicros;  // for texts with a zone
};

TEST(DateTimeTest, ParsesIsoTextWithZones) {
  const ParseCase cases[] = {
      {"1970-01-01T00:00:00Z", 0},
      {"2023-11-14T22:13:20.000001Z", 1'700'000'000'000'001},
      {"2023-11-14 22:13:20.5Z", 1'700'000'000'500'000},
      {"2023-11-15T06:13:20+08:00", 1'700'000'000'000'000},
      {"2023-11-14T17:13:20-0500", 1'700'000'000'000'000},
      {"1969-12-31T23:59:59.999999Z", -1},
  };
  for (const auto& c : cases) {
    auto v = DateTime::parse(c.text);
    ASSERT_TRUE(v.has_value()) << c.text;
    EXPECT_TRUE(v->isUtc());
    EXPECT_EQ(v->microsecondsSinceEpoch(), *c.utcMicros) << c.text;
  }
  for (const char* bad : {"", "2023-13-01", "2023-11-14T22", "2023-11-14T22:13:20.Z", "2023-11-14T22:13:20 junk"})
    EXPECT_FALSE(DateTime::parse(bad).has_value()) << bad;
}

TEST(DateTimeTest, TextHasMillisecondsAndMicrosecondsOnlyWhenThereAreAny) {
  const std::pair<std::int64_t, const char*> cases[] = {
      {1'700'000'000'000'000, "2023-11-14T22:13:20.000Z"},
      {1'700'000'000'120'000, "2023-11-14T22:13:20.120Z"},
      {1'700'000'000'000'001, "2023-11-14T22:13:20.000001Z"},
      {1'700'000'000'123'450, "2023-11-14T22:13:20.123450Z"},
  };
  for (const auto& [micros, text] : cases) {
    EXPECT_EQ(DateTime::fromMicrosecondsSinceEpoch(micros, true).toIso8601(), text);
    EXPECT_EQ(DateTime::parse(text)->microsecondsSinceEpoch(), micros) << text;
  }
}

TEST(DateTimeTest, TextRoundTripsForUtcAndLocal) {
  auto utc = DateTime::fromMicrosecondsSinceEpoch(-1, true);
  EXPECT_EQ(utc.toIso8601(), "1969-12-31T23:59:59.999999Z");
  EXPECT_EQ(DateTime::parse(utc.toIso8601()), utc);
  auto local = DateTime::fromMicrosecondsSinceEpoch(1'700'000'000'123'456);
  auto back = DateTime::parse(local.toIso8601());
  ASSERT_TRUE(back);
  EXPECT_FALSE(back->isUtc());
  EXPECT_EQ(*back, local);
  EXPECT_NE(local, local.toUtc());
  EXPECT_TRUE(local.isAtSameMomentAs(local.toUtc()));
}

TEST(DateTimeTest, DurationText) {
  EXPECT_EQ(durationText(Duration(0)), "0:00:00.000000");
  EXPECT_EQ(durationText(std::chrono::hours(27) + std::chrono::microseconds(5)), "27:00:00.000005");
  EXPECT_EQ(durationText(Duration(-1500000)), "-0:00:01.500000");
}

}  // namespace
}  // namespace korvel
