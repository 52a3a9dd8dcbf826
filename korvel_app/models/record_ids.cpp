#include "korvel_app/models/record_ids.h"

#include <atomic>
#include <chrono>
#include <mutex>

namespace korvel::models {

namespace {

std::atomic<RecordIdSource> installed{nullptr};

// The same layout as the application's generator (milliseconds since 2024-01-01 in bits
// 63..22, worker in 21..12, sequence in 11..0) with worker 0, which the application's does
// not use.
std::int64_t ownId() {
  constexpr std::int64_t kEpochMs = 1704067200000;
  static std::mutex mutex;
  static std::int64_t lastMs = -1;
  static std::int64_t sequence = 0;
  std::lock_guard lock(mutex);
  std::int64_t now =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count() -
      kEpochMs;
  if (now < lastMs) now = lastMs;  // a clock that went back reuses the last millisecond
  if (now == lastMs) {
    sequence = (sequence + 1) & 0xFFF;
    if (sequence == 0) ++now;  // this millisecond is used up: borrow the next one
  } else {
    sequence = 0;
  }
  lastMs = now;
  return (now << 22) | sequence;
}

}  // namespace

RecordIdSource setRecordIdSource(RecordIdSource source) { return installed.exchange(source); }

std::int64_t newRecordId() {
  if (RecordIdSource source = installed.load()) return source();
  return ownId();
}

}  // namespace korvel::models
