#include "korvel_app/common/snowflake.h"

#include <chrono>
#include <stdexcept>
#include <string>
#include <utility>

namespace korvel::common {

namespace {
constexpr std::int32_t kSequenceMask = 0xFFF;
constexpr int kWorkerShift = 12;
constexpr int kTimestampShift = 22;
}  // namespace

Snowflake::Snowflake(WallClock clock) : _clock(std::move(clock)) {}

std::int64_t Snowflake::systemMilliseconds() {
  using namespace std::chrono;
  return floor<milliseconds>(system_clock::now()).time_since_epoch().count();
}

std::int64_t Snowflake::nextId() {
  std::lock_guard lock(_mutex);
  std::int64_t now = _clock();
  if (now < _lastTimestamp) {
    throw std::invalid_argument("Clock moved backwards. Refusing to generate id for " +
                                std::to_string(_lastTimestamp - now) + " milliseconds");
  }
  if (now == _lastTimestamp) {
    _sequence = (_sequence + 1) & kSequenceMask;
    if (_sequence == 0) {
      // 4096 identifiers in this millisecond: wait for the next one.
      while (now <= _lastTimestamp) now = _clock();
    }
  } else {
    _sequence = 0;
  }
  _lastTimestamp = now;
  // Unsigned shift: a clock before the epoch must not make the shift undefined.
  const auto elapsed = static_cast<std::uint64_t>(now - kEpochMs);
  return static_cast<std::int64_t>((elapsed << kTimestampShift) |
                                   (static_cast<std::uint64_t>(kWorker) << kWorkerShift) |
                                   static_cast<std::uint64_t>(_sequence));
}

Snowflake& snowflake() {
  static Snowflake instance(&Snowflake::systemMilliseconds);
  return instance;
}

}  // namespace korvel::common
