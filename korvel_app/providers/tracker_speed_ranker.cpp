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

std::vector<TrackerSpeedRanker::Ranked> TrackerSpeedRanker::rank(const std::vector<models::TrackerInfo>& connections,
                                                                 DateTime now) {
  std::unordered_map<std::string, SpeedSample> samples;
  samples.reserve(connections.size());
  for (const models::TrackerInfo& record : connections) {
    const auto found = _samples.find(record.id);
    samples[record.id] = sampled(found == _samples.end() ? nullptr : &found->second, record, now);
  }
  // Connections missing from this batch are forgotten: one that comes back starts from 0.
  _samples = std::move(samples);

  struct Entry {
    Ranked record;
    int bucket;
    std::size_t previousIndex;
    std::int64_t total;
  };
  const std::size_t n = connections.size();
  std::vector<Entry> entries;
  entries.reserve(n);
  for (const models::TrackerInfo& record : connections) {
    const SpeedSample& sample = _samples.at(record.id);
    models::TrackerInfo copy = record;
    copy.uploadSpeed = sample.uploadSpeed;
    copy.downloadSpeed = sample.downloadSpeed;
    Ranked ranked;
    const auto previous = _previous.find(record.id);
    if (previous != _previous.end() && *previous->second == copy) ranked = previous->second;
    else ranked = std::make_shared<const models::TrackerInfo>(std::move(copy));
    const auto index = _previousIndex.find(record.id);
    entries.push_back({.record = std::move(ranked),
                       .bucket = bucketOfScore(sample.score),
                       .previousIndex = index == _previousIndex.end() ? n : index->second,
                       .total = record.upload + record.download});
  }
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    if (a.bucket != b.bucket) return a.bucket > b.bucket;
    // Moving connections keep their places within their bucket; newcomers go after them.
    // Idle ones never do: they are ordered by traffic, age and id alone.
    if (a.bucket > 0 && a.previousIndex != b.previousIndex) return a.previousIndex < b.previousIndex;
    if (a.total != b.total) return a.total > b.total;
    const std::int64_t aStart = a.record->start.microsecondsSinceEpoch();
    const std::int64_t bStart = b.record->start.microsecondsSinceEpoch();
    if (aStart != bStart) return aStart > bStart;
    return a.record->id < b.record->id;
  });

  std::vector<Ranked> result;
  result.reserve(n);
  _previousIndex.clear();
  _previous.clear();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    _previousIndex[entries[i].record->id] = i;
    _previous[entries[i].record->id] = entries[i].record;
    result.push_back(std::move(entries[i].record));
  }
  return result;
}

}  // namespace korvel::providers
