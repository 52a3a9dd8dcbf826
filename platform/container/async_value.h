#pragma once

#include <concepts>
#include <exception>
#include <optional>
#include <utility>

#include "platform/container/state_error.h"

namespace korvel::container {

// The state of an asynchronous provider: loading, data or error. A reload (loading) and a
// failure may still carry the last data, so that views keep showing it; a loading value that
// follows an error keeps that error too. Equal when phase, value (==) and error object match.
template <class T>
class AsyncValue {
 public:
  using ValueType = T;

  static AsyncValue loading() { return AsyncValue(Phase::loading, std::nullopt, nullptr); }
  static AsyncValue data(T value) { return AsyncValue(Phase::data, std::move(value), nullptr); }
  static AsyncValue error(std::exception_ptr error) { return AsyncValue(Phase::error, std::nullopt, std::move(error)); }

  bool isLoading() const { return _phase == Phase::loading; }
  // Settled with a value and no error.
  bool isData() const { return _phase == Phase::data; }
  bool hasValue() const { return _value.has_value(); }
  bool hasError() const { return static_cast<bool>(_error); }

  // The current or last data, or null.
  const T* valueOrNull() const { return _value ? &*_value : nullptr; }
  // The current or last data; without one, the error is rethrown (or a StateError while loading).
  const T& requireValue() const {
    if (_value) return *_value;
    if (_error) std::rethrow_exception(_error);
    throw StateError("the value is still loading");
  }
  const std::exception_ptr& error() const { return _error; }

  // This loading or error value with the data of `previous` (and, for loading, its error).
  // Data values are returned unchanged.
  AsyncValue copyWithPrevious(const AsyncValue& previous) const {
    AsyncValue out = *this;
    if (_phase == Phase::data) return out;
    if (!out._value && previous._value) out._value = previous._value;
    if (_phase == Phase::loading && !out._error) out._error = previous._error;
    return out;
  }

  friend bool operator==(const AsyncValue& a, const AsyncValue& b)
    requires std::equality_comparable<T>
  {
    return a._phase == b._phase && a._error == b._error && a._value == b._value;
  }

 private:
  enum class Phase { loading, data, error };

  AsyncValue(Phase phase, std::optional<T> value, std::exception_ptr error)
      : _phase(phase), _value(std::move(value)), _error(std::move(error)) {}

  Phase _phase;
  std::optional<T> _value;
  std::exception_ptr _error;
};

}  // namespace korvel::container
