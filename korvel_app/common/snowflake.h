#pragma once

#include <cstdint>
#include <functional>
#include <mutex>

namespace korvel::common {

// Hands out 64-bit identifiers that grow with the time of creation: milliseconds since
// 2024-01-01 UTC in bits 63..22, the worker number in bits 21..12 and a per-millisecond
// sequence in bits 11..0. Thread-safe. The application uses the one instance from
// snowflake() everywhere, background work included: two generators with the same worker
// number would hand out equal identifiers within one millisecond.
class Snowflake {
 public:
  // Wall-clock time in whole milliseconds since 1970-01-01 UTC.
  using WallClock = std::function<std::int64_t()>;

  static constexpr std::int64_t kEpochMs = 1704067200000;  // 2024-01-01 00:00:00 UTC
  static constexpr int kWorker = 1;

  // Tests give their own clock; the application takes snowflake().
  explicit Snowflake(WallClock clock);
  Snowflake(const Snowflake&) = delete;
  Snowflake& operator=(const Snowflake&) = delete;

  // The next identifier. Throws std::invalid_argument when the clock went back behind the
  // last millisecond used; the state is then left as it was.
  std::int64_t nextId();
  std::int64_t id() { return nextId(); }

  static std::int64_t systemMilliseconds();

 private:
  WallClock _clock;
  std::mutex _mutex;
  std::int64_t _lastTimestamp = -1;
  std::int32_t _sequence = 0;
};

// The process-wide generator, created on first use.
Snowflake& snowflake();

}  // namespace korvel::common
