#pragma once

// The outcome of every panel operation of the application: a success with its value or a
// failure with its domain error. The error object is shared between results, never copied.

#include <memory>
#include <type_traits>
#include <utility>
#include <variant>

#include "korvel_app/xboard/models/xb_domain_error.h"
#include "panelkit/src/core/exceptions/sdk_error.h"

namespace korvel::xboard {

template <class T>
struct XbSuccess {
  T value;
};
template <>
struct XbSuccess<void> {};

struct XbFailure {
  std::shared_ptr<const XbDomainError> error;
};

template <class T>
class XbResult {
 public:
  XbResult(XbSuccess<T> success) : _outcome(std::move(success)) {}
  XbResult(XbFailure failure) : _outcome(std::move(failure)) {}

  bool isSuccess() const { return _outcome.index() == 0; }
  // Only for a success.
  template <class U = T>
    requires(!std::is_void_v<U>)
  const U& value() const {
    return std::get<0>(_outcome).value;
  }
  // Only for a failure.
  const XbFailure& failure() const { return std::get<1>(_outcome); }
  const XbDomainError& error() const { return *failure().error; }

  // This failure as a result of another value type, sharing the error.
  template <class U>
  XbResult<U> failureAs() const {
    return XbResult<U>(failure());
  }

 private:
  std::variant<XbSuccess<T>, XbFailure> _outcome;
};

// A library result (its value or its classified failure) as an application result: the value
// through `mapper`, the failure through toDomainError.
template <class T, class S, class Mapper>
XbResult<T> mapSdkResult(const std::variant<S, panelkit::SdkError>& result, Mapper mapper) {
  if (const auto* error = std::get_if<panelkit::SdkError>(&result)) return XbFailure{toDomainError(*error)};
  if constexpr (std::is_void_v<T>) {
    mapper(std::get<0>(result));
    return XbSuccess<void>{};
  } else {
    return XbSuccess<T>{mapper(std::get<0>(result))};
  }
}

}  // namespace korvel::xboard
