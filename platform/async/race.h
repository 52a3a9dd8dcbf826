#pragma once

// The waits that combine others: a task's outcome kept as a result ("settled"), the first of
// several results to end ("whichever ends first") and the next turn of the event loop.

#include <cstddef>
#include <optional>
#include <type_traits>
#include <utility>

#include <qcoro/qcorotask.h>

#include "platform/async/clock.h"
#include "platform/async/completer.h"
#include "platform/async/delay.h"

namespace korvel::async {

namespace detail {

// Awaits `task` and settles `done` with its outcome. Started and dropped: its frame lives on
// its own until the task ends, so a late outcome lands in the shared state, never in a
// coroutine that is gone.
template <typename T>
QCoro::Task<> settleFrom(QCoro::Task<T> task, Completer<T> done) {
  try {
    if constexpr (std::is_void_v<T>) {
      co_await std::move(task);
      done.complete();
    } else {
      auto value = co_await std::move(task);
      done.complete(std::move(value));
    }
  } catch (...) {
    done.completeError(std::current_exception());
  }
}

// Tells `winner` the position of a source once that source has ended, however it ended.
template <typename T>
QCoro::Task<> reportEnd(QCoro::Task<T> source, Completer<std::size_t> winner, std::size_t position) {
  try {
    co_await std::move(source);
  } catch (...) {
  }
  winner.complete(position);
}

}  // namespace detail

// Starts `task` and gives its outcome as a completer: awaitable any number of times, and
// testable with isCompleted() without waiting.
template <typename T>
Completer<T> settled(QCoro::Task<T> task) {
  Completer<T> done;
  detail::settleFrom(std::move(task), done);
  return done;
}

// The position (from 0) of whichever of `sources` ends first, with a value or a failure; of
// several that have ended already, the first listed. It waits for as long as none ends, and
// keeps none of their producers, so a source whose producers go ends as a BrokenPromise.
template <typename... T>
QCoro::Task<std::size_t> firstSettled(const Completer<T>&... sources) {
  static_assert(sizeof...(T) >= 2, "a race takes two sources or more");
  Completer<std::size_t> winner;
  std::optional<std::size_t> ended;
  std::size_t position = 0;
  ((!ended && sources.isCompleted() ? void(ended = position) : void(), ++position), ...);
  if (ended) {
    winner.complete(*ended);
  } else {
    position = 0;
    (void(detail::reportEnd(sources.future(), winner, position++)), ...);
  }
  return winner.future();
}

// Ends on the next turn of the event loop, after the events already waiting, as `clock` counts
// turns (a ManualClock: at its next advance, even by zero).
inline QCoro::Task<> nextTurn(Clock& clock = Clock::system()) { return delay(Clock::Duration::zero(), clock); }

}  // namespace korvel::async
