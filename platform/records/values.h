#pragma once

// Value equality and hashing shared by every record field: one rule for scalars, optionals,
// collections and nested records, so that hashes always agree with equality.

#include <chrono>
#include <cmath>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>

#include "platform/records/real.h"

namespace korvel::records {

inline constexpr std::size_t kAbsentHash = 0x2545F491u;
inline constexpr std::size_t kEmptyListHash = 0x1b873593u;
inline constexpr std::size_t kEmptySetHash = 0x85ebca6bu;
inline constexpr std::size_t kEmptyMapHash = 0xc2b2ae35u;

// Order-sensitive combination.
constexpr std::size_t hashCombine(std::size_t seed, std::size_t v) {
  return seed ^ (v + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2));
}

// Scrambles one element's hash before an order-insensitive sum, so that sums of related
// values don't collide trivially.
constexpr std::size_t mixHash(std::size_t h) {
  std::uint64_t x = h;
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdull;
  x ^= x >> 33;
  x *= 0xc4ceb9fe1a85ec53ull;
  x ^= x >> 33;
  return static_cast<std::size_t>(x);
}

template <class T>
concept RecordType = requires { T::kRecordName; };

template <class T>
concept HasContentHash = requires(const T& v) {
  { v.contentHash() } -> std::convertible_to<std::size_t>;
};

template <class T>
inline constexpr bool isOptional = false;
template <class T>
inline constexpr bool isOptional<std::optional<T>> = true;

template <class T>
inline constexpr bool isDuration = false;
template <class Rep, class Period>
inline constexpr bool isDuration<std::chrono::duration<Rep, Period>> = true;

template <RecordType R>
std::size_t recordHash(const R& r);

// Equality by value: NaN equals a NaN with the same bits, 0.0 equals -0.0, absent equals
// only absent; everything else by its own operator==.
template <class T>
bool valueEquals(const T& a, const T& b) {
  if constexpr (std::is_floating_point_v<T>) {
    return Real(a) == Real(b);
  } else if constexpr (isOptional<T>) {
    if (a.has_value() != b.has_value()) return false;
    return !a.has_value() || valueEquals(*a, *b);
  } else {
    return a == b;
  }
}

template <class T>
std::size_t hashOf(const T& v) {
  if constexpr (std::is_floating_point_v<T>) {
    return Real(v).contentHash();
  } else if constexpr (isOptional<T>) {
    return v.has_value() ? hashOf(*v) : kAbsentHash;
  } else if constexpr (RecordType<T>) {
    return recordHash(v);
  } else if constexpr (HasContentHash<T>) {
    return v.contentHash();
  } else if constexpr (isDuration<T>) {
    return std::hash<typename T::rep>{}(v.count());
  } else if constexpr (std::is_enum_v<T>) {
    return std::hash<std::underlying_type_t<T>>{}(static_cast<std::underlying_type_t<T>>(v));
  } else {
    return std::hash<T>{}(v);
  }
}

}  // namespace korvel::records
