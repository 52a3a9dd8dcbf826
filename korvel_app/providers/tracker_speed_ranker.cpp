#include "korvel_app/providers/tracker_speed_ranker.h"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace korvel::providers {

int TrackerSpeedRanker::bucketOfScore(double score) {
  return score < 1 ? 0 : int(std::floor(std::log2(score))) + 1;
}

TrackerSpeedRanker::SpeedSample TrackerSpeedRanker::sampled(const SpeedSample* previous, const models::TrackerInfo& record,
                                                            DateTime now) {
  if (!previous) return {.sampledUpload = record.upload, .sampledDownload = record.download, .sampledAt = now};
  const std::int64_t elapsed = now.difference(previous->sampledAt).count();
  if (elapsed < kMinSampleGapUs) return *previous;
  const double seconds = double(elapsed) / 1'000'000;
  // A counter that went backwards (a reset) counts as no traffic.
  const double up = double(std::max<std::int64_t>(record.upload - previous->sampledUpload, 0)) / seconds;
  const double down = double(std::max<std::int64_t>(record.download - previous->sampledDownload, 0)) / seconds;
  double score = previous->score + (up + down - previous->score) * 0.5;
  if (score < 1) score = 0;
  return {.sampledUpload = record.upload,
          .sampledDownload = record.download,
          .sampledAt = now,
          .uploadSpeed = std::llround(up),
          .downloadSpeed = std::llround(down),
          .score = score};
}

std::vector<models::TrackerInfo> TrackerSpeedRanker::rank(std::vector<models::TrackerInfo> connections, DateTime now) {
  struct Entry {
    std::size_t source;
    Seen* seen;
    int bucket;
    std::size_t previousIndex;
    std::int64_t total;
  };
  const std::size_t n = connections.size();
  // What was seen is updated in place, stamped with this batch; ids are copied only for
  // newcomers.
  const std::uint64_t batch = ++_batch;
  _seen.reserve(n);
  std::vector<Entry> entries;
  entries.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    models::TrackerInfo& record = connections[i];
    auto [it, fresh] = _seen.try_emplace(record.id);
    Seen& kept = it->second;
    // Twice in one batch: the second shares the first one's sample.
    const bool again = !fresh && kept.batch == batch;
    const SpeedSample sample = again ? kept.sample : sampled(fresh ? nullptr : &kept.sample, record, now);
    record.uploadSpeed = sample.uploadSpeed;
    record.downloadSpeed = sample.downloadSpeed;
    entries.push_back({.source = i,
                       .seen = &kept,
                       .bucket = bucketOfScore(sample.score),
                       .previousIndex = fresh ? n : kept.index,
                       .total = record.upload + record.download});
    kept.sample = sample;
    kept.batch = batch;
  }
  // Connections missing from this batch are forgotten: one that comes back starts from 0.
  std::erase_if(_seen, [batch](const auto& entry) { return entry.second.batch != batch; });
  std::sort(entries.begin(), entries.end(), [&connections](const Entry& a, const Entry& b) {
    if (a.bucket != b.bucket) return a.bucket > b.bucket;
    // Moving connections keep their places within their bucket; newcomers go after them.
    // Idle ones never do: they are ordered by traffic, age and id alone.
    if (a.bucket > 0 && a.previousIndex != b.previousIndex) return a.previousIndex < b.previousIndex;
    if (a.total != b.total) return a.total > b.total;
    const models::TrackerInfo& first = connections[a.source];
    const models::TrackerInfo& second = connections[b.source];
    const std::int64_t aStart = first.start.microsecondsSinceEpoch();
    const std::int64_t bStart = second.start.microsecondsSinceEpoch();
    if (aStart != bStart) return aStart > bStart;
    return first.id < second.id;
  });

  std::vector<models::TrackerInfo> result;
  result.reserve(n);
  // Map nodes stay put while the map grows or loses others, so the entries' own are valid.
  for (std::size_t i = 0; i < n; ++i) {
    entries[i].seen->index = i;
    result.push_back(std::move(connections[entries[i].source]));
  }
  return result;
}

}  // namespace korvel::providers
