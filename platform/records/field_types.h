#pragma once

// Field wrappers with a special value rule: secrets that never print, fields that never
// hold anything but their default, and callbacks compared by identity.

#include <cstddef>
#include <functional>
#include <memory>
#include <utility>

#include "platform/records/values.h"

namespace korvel {

// A secret (password, token, key). Compares and hashes by value; every text form prints
// "***" in its place.
template <class T>
class Secret {
 public:
  Secret() = default;
  Secret(T value) : _value(std::move(value)) {}  // NOLINT: assigned like the plain value
  template <class U>
    requires std::constructible_from<T, U&&> && (!std::same_as<std::remove_cvref_t<U>, Secret>)
  Secret(U&& value) : _value(std::forward<U>(value)) {}  // NOLINT

  const T& reveal() const { return _value; }
  bool empty() const { return _value.empty(); }
  friend bool operator==(const Secret& a, const Secret& b) { return records::valueEquals(a._value, b._value); }
  std::size_t contentHash() const { return records::hashOf(_value); }

 private:
  T _value{};
};

// A field that no part of the system ever sets: it always reads as T{}. It prints and
// hashes as that value and can never make two records unequal.
template <class T>
class Constant {
 public:
  const T& get() const {
    static const T value{};
    return value;
  }
  operator const T&() const { return get(); }  // NOLINT
  friend bool operator==(const Constant&, const Constant&) { return true; }
  std::size_t contentHash() const { return records::hashOf(get()); }
};

// A callback field. Two callbacks are equal only when they are the same callback object.
template <class Sig>
class Callback {
 public:
  Callback() = default;
  template <class F>
    requires std::constructible_from<std::function<Sig>, F&&> && (!std::same_as<std::remove_cvref_t<F>, Callback>)
  Callback(F&& f) : _fn(std::make_shared<const std::function<Sig>>(std::forward<F>(f))) {}  // NOLINT

  explicit operator bool() const { return _fn && *_fn; }
  template <class... A>
  decltype(auto) operator()(A&&... args) const {
    return (*_fn)(std::forward<A>(args)...);
  }
  friend bool operator==(const Callback& a, const Callback& b) { return a._fn == b._fn; }
  std::size_t contentHash() const { return std::hash<const void*>{}(_fn.get()); }

 private:
  std::shared_ptr<const std::function<Sig>> _fn;
};

namespace records {
template <class T>
inline constexpr bool isSecret = false;
template <class T>
inline constexpr bool isSecret<Secret<T>> = true;
template <class T>
inline constexpr bool isConstant = false;
template <class T>
inline constexpr bool isConstant<Constant<T>> = true;
template <class T>
inline constexpr bool isCallback = false;
template <class S>
inline constexpr bool isCallback<Callback<S>> = true;
}  // namespace records

}  // namespace korvel
