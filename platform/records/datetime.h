#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvel {

// A point in time with microsecond precision and a UTC/local flag. Two values are equal only
// when they denote the same microsecond and are both UTC or both local; ordering compares
// instants only.
class DateTime {
 public:
  constexpr DateTime() = default;

  static constexpr DateTime fromMicrosecondsSinceEpoch(std::int64_t us, bool isUtc = false) {
    return DateTime(us, isUtc);
  }
  static constexpr DateTime fromMillisecondsSinceEpoch(std::int64_t ms, bool isUtc = false) {
    return DateTime(ms * 1000, isUtc);
  }
  static DateTime fromSecondsSinceEpoch(std::int64_t s, bool isUtc = false) { return DateTime(s * 1000000, isUtc); }
  static DateTime now();
  static DateTime nowUtc();

  // ISO-8601: "YYYY-MM-DD", "YYYY-MM-DDTHH:MM[:SS[.fraction]]" with 'T' or ' ', and an
  // optional "Z" or "+HH:MM"/"-HHMM" zone. With a zone the value is UTC, without one it is
  // local wall time. Anything else gives nothing.
  static std::optional<DateTime> parse(std::string_view text);

  constexpr std::int64_t microsecondsSinceEpoch() const { return _us; }
  constexpr std::int64_t millisecondsSinceEpoch() const {
    return _us >= 0 ? _us / 1000 : -((-_us + 999) / 1000);
  }
  constexpr std::int64_t secondsSinceEpoch() const {
    return _us >= 0 ? _us / 1000000 : -((-_us + 999999) / 1000000);
  }
  constexpr bool isUtc() const { return _utc; }
  constexpr DateTime toUtc() const { return DateTime(_us, true); }
  constexpr DateTime toLocal() const { return DateTime(_us, false); }

  constexpr DateTime add(std::chrono::microseconds d) const { return DateTime(_us + d.count(), _utc); }
  constexpr std::chrono::microseconds difference(DateTime other) const {
    return std::chrono::microseconds(_us - other._us);
  }
  constexpr bool isBefore(DateTime o) const { return _us < o._us; }
  constexpr bool isAfter(DateTime o) const { return _us > o._us; }
  constexpr bool isAtSameMomentAs(DateTime o) const { return _us == o._us; }

  // "2024-05-06T07:08:09.000010Z" for UTC, the local wall time without a zone otherwise.
  std::string toIso8601() const;

  friend constexpr bool operator==(DateTime a, DateTime b) { return a._us == b._us && a._utc == b._utc; }
  std::size_t contentHash() const { return std::hash<std::int64_t>{}(_us) ^ (_utc ? 0x5bd1e995u : 0u); }

 private:
  constexpr DateTime(std::int64_t us, bool utc) : _us(us), _utc(utc) {}
  std::int64_t _us = 0;
  bool _utc = false;
};

// Durations are microseconds, like the times.
using Duration = std::chrono::microseconds;

// "H:MM:SS.ffffff" (hours unbounded, a leading "-" for negative values).
std::string durationText(Duration d);

}  // namespace korvel
