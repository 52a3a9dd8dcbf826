#include "korvel_app/providers/tracker_speed_ranker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvel::providers {
namespace {

using models::TrackerInfo;

TrackerInfo connection(std::string id, std::int64_t upload, std::int64_t download, std::int64_t startSeconds = 0) {
  TrackerInfo info;
  info.id = std::move(id);
  info.upload = upload;
  info.download = download;
  info.start = DateTime::fromSecondsSinceEpoch(startSeconds);
  return info;
}

DateTime at(std::int64_t ms) { return DateTime::fromMillisecondsSinceEpoch(1'000'000 + ms); }

using Ranked = std::vector<TrackerSpeedRanker::Ranked>;

std::vector<std::string> idsOf(const Ranked& ranked) {
  std::vector<std::string> ids;
  for (const auto& record : ranked) ids.push_back(record->id);
  return ids;
}

const TrackerInfo& find(const Ranked& ranked, const std::string& id) {
  for (const auto& record : ranked)
    if (record->id == id) return *record;
  throw std::runtime_error("no " + id);
}

TEST(TrackerSpeedRanker, BucketsAreLogTwoStepsFromOneBytePerSecond) {
  const std::vector<std::pair<double, int>> cases{{0, 0}, {0.99, 0}, {1, 1}, {1.99, 1}, {2, 2}, {3.9, 2}, {4, 3}, {1024, 11}};
  for (const auto& [score, bucket] : cases) EXPECT_EQ(TrackerSpeedRanker::bucketOfScore(score), bucket) << score;
}

// The first batch knows no speeds: traffic, then the newer start, then the id decide.
TEST(TrackerSpeedRanker, TheFirstBatchIsOrderedByTrafficAgeAndId) {
  TrackerSpeedRanker ranker;
  EXPECT_TRUE(ranker.rank({}, at(0)).empty());
  const auto ranked = ranker.rank({connection("c", 10, 0, 5), connection("a", 5, 5, 5), connection("b", 1, 0, 9),
                                   connection("d", 1, 0, 3), connection("e", 500, 0, 1)},
                                  at(0));
  EXPECT_EQ(idsOf(ranked), (std::vector<std::string>{"e", "a", "c", "b", "d"}));
  for (const auto& record : ranked) {
    EXPECT_EQ(record->uploadSpeed, 0);
    EXPECT_EQ(record->downloadSpeed, 0);
  }
}

// Speeds are measured over at least half a second; a reset counter is no traffic; a silent
// connection's score halves at every sample until it drops to 0.
TEST(TrackerSpeedRanker, SpeedsComeFromSamplesHalfASecondApartAndSilenceHalvesTheScore) {
  // "big" has moved much but is idle: it leads only while "a" has no speed.
  const auto big = connection("big", 1'000'000, 0);
  TrackerSpeedRanker ranker;
  auto ranked = ranker.rank({connection("a", 0, 0), big}, at(0));
  EXPECT_EQ(idsOf(ranked).front(), "big");
  ranked = ranker.rank({connection("a", 1000, 2000), big}, at(300));
  EXPECT_EQ(find(ranked, "a").uploadSpeed, 0) << "300 ms keeps the first sample";
  ranked = ranker.rank({connection("a", 1000, 2000), big}, at(1000));
  EXPECT_EQ(find(ranked, "a").uploadSpeed, 1000);
  EXPECT_EQ(find(ranked, "a").downloadSpeed, 2000);
  EXPECT_EQ(idsOf(ranked).front(), "a");

  // Score 1500, then halving while silent: 750 after the reset, 375, ... 0.73 becomes 0.
  ranked = ranker.rank({connection("a", 500, 2000), big}, at(2000));
  EXPECT_EQ(find(ranked, "a").uploadSpeed, 0) << "a counter that went back is no traffic, not negative";
  EXPECT_EQ(find(ranked, "a").downloadSpeed, 0);
  EXPECT_EQ(idsOf(ranked).front(), "a");
  int samples = 0;
  for (std::int64_t t = 3000; idsOf(ranked).front() == "a" && samples < 20; t += 1000, ++samples)
    ranked = ranker.rank({connection("a", 500, 2000), big}, at(t));
  EXPECT_EQ(samples, 10) << "from 750, ten halvings fall below 1";
}

// Moving connections of one bucket keep their order even when their totals swap; one that
// newly reaches that bucket goes after them; one missing from a batch starts again from 0.
TEST(TrackerSpeedRanker, PlacesHoldWithinABucketAndNewcomersFollow) {
  TrackerSpeedRanker ranker;
  ranker.rank({connection("x", 0, 0), connection("y", 0, 0), connection("z", 5000, 0)}, at(0));
  // Scores: x 500 (bucket 9), y 550 (bucket 10), z idle.
  auto ranked = ranker.rank({connection("x", 1000, 0), connection("y", 1000, 100), connection("z", 5000, 0)}, at(1000));
  ASSERT_EQ(idsOf(ranked), (std::vector<std::string>{"y", "x", "z"}));
  // Now all three score in bucket 10 (800, 725, 750). x's total passes y's, but y keeps its
  // place, and z, newly there, follows them though it moved the most.
  ranked = ranker.rank({connection("x", 2100, 0), connection("y", 1900, 100), connection("z", 6500, 0)}, at(2000));
  EXPECT_EQ(idsOf(ranked), (std::vector<std::string>{"y", "x", "z"}));

  ranked = ranker.rank({connection("x", 2100, 0), connection("y", 1900, 100)}, at(3000));
  ranked = ranker.rank({connection("x", 2100, 0), connection("y", 1900, 100), connection("z", 9000, 0)}, at(4000));
  EXPECT_EQ(find(ranked, "z").uploadSpeed, 0) << "a connection that came back starts from 0";
}

// An unchanged connection is the same object as last time, so its row is not rebuilt; one whose
// counters or speeds changed is a new object, and so is one that comes back after a batch
// without it.
TEST(TrackerSpeedRanker, UnchangedConnectionsKeepTheirObjects) {
  TrackerSpeedRanker ranker;
  const auto first = ranker.rank({connection("a", 0, 0), connection("b", 0, 0), connection("c", 0, 0)}, at(0));
  const auto second = ranker.rank({connection("a", 0, 0), connection("b", 10, 0)}, at(100));
  EXPECT_EQ(&find(first, "a"), &find(second, "a"));
  EXPECT_NE(&find(first, "b"), &find(second, "b"));
  EXPECT_EQ(find(second, "b").upload, 10);
  // A second after the first sample b's speed is measured, though its counter stands still.
  const auto third = ranker.rank({connection("a", 0, 0), connection("b", 10, 0), connection("c", 0, 0)}, at(1000));
  EXPECT_EQ(&find(first, "a"), &find(third, "a"));
  EXPECT_NE(&find(second, "b"), &find(third, "b"));
  EXPECT_EQ(find(third, "b").uploadSpeed, 10);
  EXPECT_NE(&find(first, "c"), &find(third, "c")) << "it came back";
  EXPECT_EQ(find(first, "c"), find(third, "c"));
}

}  // namespace
}  // namespace korvel::providers
