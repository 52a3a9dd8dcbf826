#pragma once

// The display order of the live connection list. Each poll reads the whole list; the ranker
// measures every connection's speed from the counters of successive batches, writes it into
// the records, and sorts busy connections first while those of similar speed keep their places
// from one poll to the next, so that rows do not jump. Event-loop thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "korvel_app/models/connection.h"
#include "platform/records/datetime.h"

namespace korvel::providers {

class TrackerSpeedRanker {
 public:
  // Samples closer together than this keep the older one, so speeds are measured over at
  // least half a second.
  static constexpr std::int64_t kMinSampleGapUs = 500'000;

  using Ranked = std::shared_ptr<const models::TrackerInfo>;

  // Every connection of `connections` exactly once, speeds set, in display order; `now` is when
  // the batch arrived. A connection that did not change is the same object as last time, so
  // its row need not be rebuilt. The records are moved, not copied: a poll brings thousands.
  std::vector<Ranked> rank(std::vector<models::TrackerInfo> connections, DateTime now);

  // 0 below one byte per second, else floor(log2(score)) + 1.
  static int bucketOfScore(double score);

 private:
  struct SpeedSample {
    std::int64_t sampledUpload = 0;
    std::int64_t sampledDownload = 0;
    DateTime sampledAt;
    std::int64_t uploadSpeed = 0;
    std::int64_t downloadSpeed = 0;
    double score = 0;  // smoothed total bytes per second; 0 or at least 1
  };

  // What the ranker keeps of a connection between batches.
  struct Seen {
    SpeedSample sample;
    std::size_t index = 0;  // its place in the last order
    std::uint64_t batch = 0;  // the last batch that held it
    Ranked shown;  // the object the last order gave back for it
  };

  static SpeedSample sampled(const SpeedSample* previous, const models::TrackerInfo& record, DateTime now);

  std::unordered_map<std::string, Seen> _seen;
  std::uint64_t _batch = 0;
};

}  // namespace korvel::providers
