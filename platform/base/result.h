#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>

namespace korvel {

// A failure that callers are expected to handle: a stable code, a message for people and
// optional context (what was being done, which file or key).
struct Error {
  std::string code;
  std::string message;
  std::string context;

  bool operator==(const Error&) const = default;
  std::string toString() const {
    return context.empty() ? code + ": " + message : code + ": " + message + " (" + context + ")";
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

  static Result failure(std::string code, std::string message, std::string context = {}) {
    return Result(Error{std::move(code), std::move(message), std::move(context)});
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

  static Result failure(std::string code, std::string message, std::string context = {}) {
    return Result(Error{std::move(code), std::move(message), std::move(context)});
  }
  bool ok() const { return !_error.has_value(); }
  explicit operator bool() const { return ok(); }
  const Error& error() const { return *_error; }
  bool operator==(const Result&) const = default;

 private:
  std::optional<Error> _error;
};

}  // namespace korvel
