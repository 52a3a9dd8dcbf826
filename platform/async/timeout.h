#pragma once

#include <stdexcept>
#include <type_traits>
#include <utility>

#include <qcoro/qcorotask.h>

#include "platform/async/clock.h"
#include "platform/async/completer.h"
#include "platform/async/race.h"

namespace korvel::async {

// The failure of a task that did not end within its time limit.
class TimeoutError : public std::runtime_error {
 public:
  explicit TimeoutError(Clock::Duration limit);
  Clock::Duration limit() const { return _limit; }

 private:
  Clock::Duration _limit;
};

// The result or failure of `task` if it ends within `limit` on `clock`, else TimeoutError.
// The task is not cancelled: it may go on running, and its late outcome is dropped.
template <typename T>
QCoro::Task<T> withTimeout(QCoro::Task<T> task, Clock::Duration limit, Clock& clock = Clock::system()) {
  Completer<T> done = settled(std::move(task));
  Subscription timer;
  // `clock` is used only before the first suspension; the subscription ends the timer when
  // this coroutine ends.
  if (!done.isCompleted()) {
    timer = clock.startTimer(limit, [done, limit]() mutable {
      done.completeError(std::make_exception_ptr(TimeoutError(limit)));
    });
  }
  if constexpr (std::is_void_v<T>) {
    co_await done;
  } else {
    co_return co_await done;
  }
}

}  // namespace korvel::async
