#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "korvel_app/common/snowflake.h"

namespace {

using korvel::common::Snowflake;
using korvel::common::snowflake;

constexpr std::int64_t kEpoch = Snowflake::kEpochMs;
constexpr std::int64_t kWorkerBits = 4096;

struct AtMillisecondCase {
  const char* name;
  std::int64_t now;
  std::int64_t expected;
};
void PrintTo(const AtMillisecondCase& c, std::ostream* os) { *os << c.name; }

class SnowflakeAtMillisecond : public ::testing::TestWithParam<AtMillisecondCase> {};

TEST_P(SnowflakeAtMillisecond, PlacesTimeAndWorker) {
  const AtMillisecondCase& c = GetParam();
  Snowflake generator([&] { return c.now; });
  EXPECT_EQ(generator.id(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Snowflake, SnowflakeAtMillisecond,
                         ::testing::Values(AtMillisecondCase{"AtTheEpoch", kEpoch, 4096},
                                           AtMillisecondCase{"OneMillisecondLater", kEpoch + 1, 4194304 + 4096},
                                           AtMillisecondCase{"OneSecondLater", kEpoch + 1000, (1000LL << 22) | kWorkerBits}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Snowflake, CountsWithinOneMillisecondAndRestartsInTheNext) {
  std::int64_t now = kEpoch + 7;
  Snowflake generator([&] { return now; });
  const std::int64_t first = generator.id();
  const std::int64_t second = generator.id();
  EXPECT_EQ(second - first, 1);
  EXPECT_EQ(second & 0xFFF, 1);
  EXPECT_EQ(second >> 22, 7);

  now += 1;
  const std::int64_t third = generator.id();
  EXPECT_EQ(third & 0xFFF, 0);
  EXPECT_EQ(third >> 22, 8);
}

TEST(Snowflake, WaitsForTheNextMillisecondAfter4096Ids) {
  // The first 4096 ids and two re-reads of the waiting loop see the same millisecond.
  int reads = 0;
  Snowflake generator([&] { return ++reads <= 4096 + 3 ? kEpoch : kEpoch + 1; });
  std::int64_t last = -1;
  for (int i = 0; i < 4096; ++i) {
    const std::int64_t id = generator.id();
    EXPECT_EQ(id & 0xFFF, i);
    EXPECT_GT(id, last);
    last = id;
  }
  const std::int64_t next = generator.id();
  EXPECT_EQ(next, (1LL << 22) | kWorkerBits);
  EXPECT_GT(next, last);
}

TEST(Snowflake, RefusesWhenTheClockMovesBackAndKeepsItsState) {
  std::int64_t now = kEpoch + 100;
  Snowflake generator([&] { return now; });
  const std::int64_t before = generator.id();

  now -= 5;
  try {
    (void)generator.id();
    FAIL() << "expected a failure";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "Clock moved backwards. Refusing to generate id for 5 milliseconds");
  }

  now += 5;
  EXPECT_EQ(generator.id(), before + 1);  // same millisecond, the sequence goes on
}

TEST(Snowflake, ProcessWideGeneratorGivesUniqueIdsAcrossThreads) {
  constexpr int kThreads = 8;
  constexpr int kPerThread = 5000;
  std::vector<std::vector<std::int64_t>> perThread(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&ids = perThread[t]] {
      ids.reserve(kPerThread);
      for (int i = 0; i < kPerThread; ++i) ids.push_back(snowflake().id());
    });
  }
  for (auto& thread : threads) thread.join();

  std::vector<std::int64_t> all;
  for (const auto& ids : perThread) {
    EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
    all.insert(all.end(), ids.begin(), ids.end());
  }
  std::sort(all.begin(), all.end());
  EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
  EXPECT_EQ(&snowflake(), &snowflake());
  EXPECT_TRUE(std::all_of(all.begin(), all.end(), [](std::int64_t id) { return id > 0 && ((id >> 12) & 0x3FF) == 1; }));
}

}  // namespace
