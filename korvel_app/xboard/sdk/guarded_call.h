#pragma once

// The facade's guarded call: runs a panel operation's body and answers its result, never an
// exception. Library failures become domain errors by a fixed table; anything else is sent to
// crash reporting under "api:<operation>" and becomes an unexpected failure.

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>

#include <qcoro/qcorotask.h>

#include "korvel_app/xboard/models/xb_domain_error.h"
#include "korvel_app/xboard/models/xb_result.h"

namespace korvel::xboard {

// The domain error of what a guarded body threw, in this order: AuthException, then
// EndpointException, RequestNotDispatchedException and other NetworkExceptions, then
// ApiException, then anything else (reported first).
std::shared_ptr<const XbDomainError> guardedFailure(const std::exception_ptr& error, const std::string& operation);

template <class T>
QCoro::Task<XbResult<T>> guardedCall(std::string operation, std::function<QCoro::Task<T>()> body) {
  std::exception_ptr error;
  try {
    auto running = body();
    if constexpr (std::is_void_v<T>) {
      co_await std::move(running);
      co_return XbResult<T>(XbSuccess<void>{});
    } else {
      // Awaited in a statement of its own: GCC 12 destroys an aggregate built around a co_await twice.
      T value = co_await std::move(running);
      co_return XbResult<T>(XbSuccess<T>{std::move(value)});
    }
  } catch (...) {
    error = std::current_exception();
  }
  co_return XbResult<T>(XbFailure{guardedFailure(error, operation)});
}

// An order answer that fails a strict check: an unconfirmed answer (status 200), so that
// callers verify instead of repeating.
[[noreturn]] void throwOrderUnconfirmed();

}  // namespace korvel::xboard
