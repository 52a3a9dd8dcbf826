#pragma once

#include <exception>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

#include <QObject>

#include "platform/async/completer.h"
#include "platform/async/microtask.h"
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

namespace korvel::async {

namespace detail {

template <typename T>
inline constexpr bool kIsPlainData =
    !std::is_pointer_v<std::decay_t<T>> && !std::is_base_of_v<QObject, std::remove_pointer_t<std::decay_t<T>>>;

// What crosses back from the worker: the value or the exception, as it was thrown.
template <typename R>
struct BackgroundOutcome {
  std::optional<std::conditional_t<std::is_void_v<R>, std::monostate, R>> value;
  std::exception_ptr error;
};

}  // namespace detail

// Runs fn(value) on Qt's global thread pool and resumes the awaiter on the calling
// (event-loop) thread with the result, never before the caller's current work has ended.
// An exception thrown by fn reaches the awaiter with
// its own type. fn and value move to the worker: give it plain data, nothing it would share
// with the event loop. Call from the event-loop thread.
template <typename Fn, typename Value>
auto runInBackground(Fn fn, Value value) -> QCoro::Task<std::invoke_result_t<Fn&, Value&&>> {
  using R = std::invoke_result_t<Fn&, Value&&>;
  static_assert(detail::kIsPlainData<Value>, "runInBackground takes plain data, not pointers or QObjects");
  static_assert(detail::kIsPlainData<R>, "runInBackground returns plain data, not pointers or QObjects");
  using Outcome = detail::BackgroundOutcome<R>;

  QFuture<Outcome> future = QtConcurrent::run([fn = std::move(fn), value = std::move(value)]() mutable {
    Outcome outcome;
    try {
      if constexpr (std::is_void_v<R>) {
        std::invoke(fn, std::move(value));
        outcome.value.emplace();
      } else {
        outcome.value.emplace(std::invoke(fn, std::move(value)));
      }
    } catch (...) {
      outcome.error = std::current_exception();
    }
    return outcome;
  });
  Outcome outcome = co_await future;
  // A worker that finished before the await would resume us synchronously, inside the
  // caller's own call; the result always arrives after the current work instead.
  Completer<void> hop;
  scheduleMicrotask([hop]() mutable { hop.complete(); });
  co_await hop;
  if (outcome.error) std::rethrow_exception(outcome.error);
  if constexpr (!std::is_void_v<R>) co_return std::move(*outcome.value);
}

}  // namespace korvel::async
