#pragma once

// What an adapter operation that never throws answers: its value, or the classified failure.

#include <utility>
#include <variant>

#include "panelkit/src/core/exceptions/sdk_error.h"

namespace korvel::panelkit {

template <class T>
class SdkResult {
 public:
  static SdkResult success(T value) { return SdkResult(std::in_place_index<0>, std::move(value)); }
  static SdkResult failure(SdkError error) { return SdkResult(std::in_place_index<1>, std::move(error)); }

  bool isSuccess() const { return _outcome.index() == 0; }
  // Only on a success, resp. a failure.
  const T& value() const { return std::get<0>(_outcome); }
  const SdkError& error() const { return std::get<1>(_outcome); }

 private:
  template <std::size_t I, class V>
  SdkResult(std::in_place_index_t<I> index, V&& v) : _outcome(index, std::forward<V>(v)) {}
  std::variant<T, SdkError> _outcome;
};

}  // namespace korvel::panelkit
