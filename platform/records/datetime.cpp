#include "platform/records/datetime.h"

#include <cstdio>
#include <ctime>

namespace korvel {
namespace {

constexpr std::int64_t kUsPerSecond = 1000000;

std::int64_t floorDiv(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

bool digits(std::string_view s, std::size_t pos, std::size_t n, int& out) {
  if (pos + n > s.size()) return false;
  out = 0;
  for (std::size_t i = pos; i < pos + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    out = out * 10 + (s[i] - '0');
  }
  return true;
}

}  // namespace

DateTime DateTime::now() {
  auto us = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::system_clock::now().time_since_epoch());
  return DateTime(us.count(), false);
}

DateTime DateTime::nowUtc() { return now().toUtc(); }

std::string DateTime::toIso8601() const {
  std::int64_t secs = floorDiv(_us, kUsPerSecond);
  auto frac = static_cast<long>(_us - secs * kUsPerSecond);
  std::time_t t = static_cast<std::time_t>(secs);
  std::tm tm{};
  if (_utc) gmtime_r(&t, &tm);
  else localtime_r(&t, &tm);
  // Milliseconds always, microseconds only when there are any, as ISO-8601 texts are written
  // elsewhere (and read back by the core).
  const unsigned millis = static_cast<unsigned>(frac / 1000) % 1000;
  const unsigned micros = static_cast<unsigned>(frac % 1000);
  char fraction[16];
  if (micros != 0) std::snprintf(fraction, sizeof fraction, "%03u%03u", millis, micros);
  else std::snprintf(fraction, sizeof fraction, "%03u", millis);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%s%s", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, fraction, _utc ? "Z" : "");
  return buf;
}

std::optional<DateTime> DateTime::parse(std::string_view s) {
  int year, month, day, hour = 0, minute = 0, second = 0;
  if (!digits(s, 0, 4, year) || s.size() < 10 || s[4] != '-' || !digits(s, 5, 2, month) || s[7] != '-' ||
      !digits(s, 8, 2, day))
    return std::nullopt;
  std::size_t pos = 10;
  std::int64_t micros = 0;
  bool hasZone = false;
  int offsetSeconds = 0;
  if (pos < s.size()) {
    if (s[pos] != 'T' && s[pos] != 't' && s[pos] != ' ') return std::nullopt;
    if (!digits(s, pos + 1, 2, hour) || pos + 3 >= s.size() || s[pos + 3] != ':' || !digits(s, pos + 4, 2, minute))
      return std::nullopt;
    pos += 6;
    if (pos < s.size() && s[pos] == ':') {
      if (!digits(s, pos + 1, 2, second)) return std::nullopt;
      pos += 3;
      if (pos < s.size() && (s[pos] == '.' || s[pos] == ',')) {
        ++pos;
        std::int64_t scale = 100000;
        std::size_t start = pos;
        while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
          micros += (s[pos] - '0') * scale;  // digits past the microsecond are dropped
          scale /= 10;
          ++pos;
        }
        if (pos == start) return std::nullopt;
      }
    }
    if (pos < s.size()) {
      if (s[pos] == 'Z' || s[pos] == 'z') {
        hasZone = true;
        ++pos;
      } else if (s[pos] == '+' || s[pos] == '-') {
        int sign = s[pos] == '-' ? -1 : 1;
        int oh, om = 0;
        if (!digits(s, pos + 1, 2, oh)) return std::nullopt;
        pos += 3;
        if (pos < s.size() && s[pos] == ':') ++pos;
        if (pos < s.size()) {
          if (!digits(s, pos, 2, om)) return std::nullopt;
          pos += 2;
        }
        hasZone = true;
        offsetSeconds = sign * (oh * 3600 + om * 60);
      }
    }
    if (pos != s.size()) return std::nullopt;
  }
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 24 || minute > 59 || second > 59) return std::nullopt;

  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  std::int64_t secs;
  if (hasZone) {
    secs = static_cast<std::int64_t>(timegm(&tm)) - offsetSeconds;
  } else {
    tm.tm_isdst = -1;
    secs = static_cast<std::int64_t>(std::mktime(&tm));
  }
  return DateTime(secs * kUsPerSecond + micros, hasZone);
}

std::string durationText(Duration d) {
  std::int64_t us = d.count();
  bool negative = us < 0;
  std::uint64_t a = negative ? static_cast<std::uint64_t>(-(us + 1)) + 1 : static_cast<std::uint64_t>(us);
  char buf[48];
  std::snprintf(buf, sizeof buf, "%s%llu:%02llu:%02llu.%06llu", negative ? "-" : "",
                static_cast<unsigned long long>(a / 3600000000ull), static_cast<unsigned long long>(a / 60000000ull % 60),
                static_cast<unsigned long long>(a / 1000000ull % 60), static_cast<unsigned long long>(a % 1000000ull));
  return buf;
}

}  // namespace korvel
