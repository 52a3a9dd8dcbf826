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

std::vector<TrackerSpeedRanker::Ranked> TrackerSpeedRanker::rank(std::vector<models::TrackerInfo> connections,
                                                                 DateTime now) {
  struct Entry {
    Ranked record;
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
    const std::int64_t total = record.upload + record.download;
    // Unchanged since the last order: the same object again.
    Ranked ranked = kept.shown && *kept.shown == record ? kept.shown
                                                         : std::make_shared<const models::TrackerInfo>(std::move(record));
    entries.push_back({.record = std::move(ranked),
                       .seen = &kept,
                       .bucket = bucketOfScore(sample.score),
                       .previousIndex = fresh ? n : kept.index,
                       .total = total});
    kept.sample = sample;
    kept.batch = batch;
  }
  // Connections missing from this batch are forgotten: one that comes back starts from 0.
  std::erase_if(_seen, [batch](const auto& entry) { return entry.second.batch != batch; });
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    if (a.bucket != b.bucket) return a.bucket > b.bucket;
    // Moving connections keep their places within their bucket; newcomers go after them.
    // Idle ones never do: they are ordered by traffic, age and id alone.
    if (a.bucket > 0 && a.previousIndex != b.previousIndex) return a.previousIndex < b.previousIndex;
    if (a.total != b.total) return a.total > b.total;
    const models::TrackerInfo& first = *a.record;
    const models::TrackerInfo& second = *b.record;
    const std::int64_t aStart = first.start.microsecondsSinceEpoch();
    const std::int64_t bStart = second.start.microsecondsSinceEpoch();
    if (aStart != bStart) return aStart > bStart;
    return first.id < second.id;
  });

  std::vector<Ranked> result;
  result.reserve(n);
  // Map nodes stay put while the map grows or loses others, so the entries' own are valid.
  for (std::size_t i = 0; i < n; ++i) {
    entries[i].seen->index = i;
    entries[i].seen->shown = entries[i].record;
    result.push_back(std::move(entries[i].record));
  }
  return result;
}

}  // namespace korvel::providers
