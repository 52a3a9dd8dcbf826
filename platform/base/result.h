#pragma once

#include <concepts>
#include <iosfwd>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

namespace korvel {

// One family of error codes: the prefix of their text and the names of the values, in the
// order of the enum. A domain is an `enum class` plus an `errorDomain(E)` found by
// argument-dependent lookup that returns one object for the whole process.
struct ErrorDomain {
  std::string_view name;
  std::span<const std::string_view> valueNames;
};

template <class E>
concept ErrorCodeEnum = std::is_enum_v<E> && requires(E value) {
  { errorDomain(value) } -> std::same_as<const ErrorDomain&>;
};

// The code of an Error: a value of some domain's enum, compared by domain and value.
class ErrorCode {
 public:
  ErrorCode() = default;
  template <ErrorCodeEnum E>
  ErrorCode(E value) : _domain(&errorDomain(value)), _value(static_cast<int>(value)) {}  // NOLINT: implicit by design

  bool operator==(const ErrorCode&) const = default;

  // "<domain>.<value>", e.g. "prefs.write_failed"; "unknown" for a default code.
  std::string toString() const;

 private:
  const ErrorDomain* _domain = nullptr;
  int _value = 0;
};

std::ostream& operator<<(std::ostream& out, const ErrorCode& code);

// A failure that callers are expected to handle: a stable code, a message for people and
// optional context (what was being done, which file or key).
struct Error {
  ErrorCode code;
  std::string message;
  std::string context;

  bool operator==(const Error&) const = default;
  std::string toString() const {
    const std::string head = code.toString() + ": " + message;
    return context.empty() ? head : head + " (" + context + ")";
  }
};

class BadResultAccess : public std::logic_error {
 public:
  explicit BadResultAccess(const Error& e) : std::logic_error("value of a failed result: " + e.toString()) {}
};

// A value or an Error.
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : _state(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit by design
  Result(Error error) : _state(std::in_place_index<1>, std::move(error)) {}  // NOLINT

  static Result failure(ErrorCode code, std::string message, std::string context = {}) {
    return Result(Error{.code = code, .message = std::move(message), .context = std::move(context)});
  }

  bool ok() const { return _state.index() == 0; }
  explicit operator bool() const { return ok(); }

  const T& value() const& {
    if (!ok()) throw BadResultAccess(error());
    return std::get<0>(_state);
  }
  T&& value() && {
    if (!ok()) throw BadResultAccess(error());
    return std::get<0>(std::move(_state));
  }
  const T& operator*() const& { return value(); }
  const T* operator->() const { return &value(); }
  T valueOr(T fallback) const& { return ok() ? std::get<0>(_state) : std::move(fallback); }
  const Error& error() const { return std::get<1>(_state); }

  bool operator==(const Result&) const = default;

 private:
  std::variant<T, Error> _state;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : _error(std::move(error)) {}  // NOLINT

  static Result failure(ErrorCode code, std::string message, std::string context = {}) {
    return Result(Error{.code = code, .message = std::move(message), .context = std::move(context)});
  }
  bool ok() const { return !_error.has_value(); }
  explicit operator bool() const { return ok(); }
  const Error& error() const { return *_error; }
  bool operator==(const Result&) const = default;

 private:
  std::optional<Error> _error;
};

}  // namespace korvel
