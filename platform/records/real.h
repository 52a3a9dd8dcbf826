#pragma once

// A floating field of a record. It reads and writes as a double; equality follows the value
// rule, so that a record's memberwise equality holds for its floating fields: equal numbers
// are equal (0.0 == -0.0) and so are the same bits (a NaN equals the same NaN).

#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <type_traits>

namespace korvel {

class Real {
 public:
  constexpr Real() = default;
  constexpr Real(double value) : _value(value) {}  // NOLINT: assigned like the plain double
  constexpr operator double() const { return _value; }  // NOLINT: read like the plain double

  friend constexpr bool operator==(Real a, Real b) {
    return a._value == b._value || std::bit_cast<std::uint64_t>(a._value) == std::bit_cast<std::uint64_t>(b._value);
  }
  // Against a plain number, so that `r == 1.5` picks one overload.
  template <class T>
    requires std::is_arithmetic_v<T>
  friend constexpr bool operator==(Real a, T b) {
    return a == Real(static_cast<double>(b));
  }

  // Agrees with ==: -0.0 hashes as 0.0.
  std::size_t contentHash() const {
    double d = _value == 0.0 ? 0.0 : _value;
    return std::hash<std::uint64_t>{}(std::bit_cast<std::uint64_t>(d));
  }

 private:
  double _value = 0;
};

}  // namespace korvel
