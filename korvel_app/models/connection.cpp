#include "korvel_app/models/connection.h"

#include <chrono>
#include <cmath>
#include <vector>

#include "platform/records/json.h"

namespace korvel::models {

KORVEL_RECORD_JSON_IMPL(Metadata)
KORVEL_RECORD_JSON_IMPL(TrackerInfo)
KORVEL_RECORD_JSON_IMPL(Traffic)
KORVEL_RECORD_IMPL(TrackerIdentity)
KORVEL_RECORD_IMPL(TrafficShow)
KORVEL_RECORD_IMPL(TrackerInfosState)

List<TrackerInfo> trackerInfosOf(const Json& snapshot) {
  if (!snapshot.is_object()) return {};
  auto connections = snapshot.find("connections");
  if (connections == snapshot.end() || !connections->is_array()) return {};
  std::vector<TrackerInfo> out;
  out.reserve(connections->size());
  for (const auto& item : *connections)
    if (item.is_object()) out.push_back(TrackerInfo::fromJson(item));
  return out;
}

SpeedSample nextSpeedSample(const std::optional<SpeedSample>& previous, std::int64_t upload, std::int64_t download,
                            DateTime now) {
  if (!previous) return SpeedSample{.upload = upload, .download = download, .time = now};
  const double seconds = std::chrono::duration<double>(now.difference(previous->time)).count();
  if (seconds < 0.5) return *previous;
  const double up = upload > previous->upload ? double(upload - previous->upload) / seconds : 0.0;
  const double down = download > previous->download ? double(download - previous->download) / seconds : 0.0;
  double smoothed = previous->smoothedRate + (up + down - previous->smoothedRate) / 2;
  if (smoothed < 1) smoothed = 0;
  return SpeedSample{.upload = upload,
                     .download = download,
                     .time = now,
                     .uploadRate = std::llround(up),
                     .downloadRate = std::llround(down),
                     .smoothedRate = smoothed};
}

}  // namespace korvel::models
