#pragma once

#include <functional>
#include <type_traits>
#include <utility>

#include <qcoro/qcorotask.h>

#include "platform/async/completer.h"

namespace korvel::async {

namespace detail {

template <typename Task>
struct TaskValue {
  static_assert(sizeof(Task) == 0, "a queued job must return QCoro::Task<T>");
};
template <typename T>
struct TaskValue<QCoro::Task<T>> {
  using type = T;
};

// Opens the queue for the next job however this one ends (value, error or unwinding).
class ReleaseOnExit {
 public:
  explicit ReleaseOnExit(Completer<void> done) : _done(std::move(done)) {}
  ReleaseOnExit(const ReleaseOnExit&) = delete;
  ReleaseOnExit& operator=(const ReleaseOnExit&) = delete;
  ~ReleaseOnExit() { _done.complete(); }

 private:
  Completer<void> _done;
};

// The job is kept in this frame until its task ends, so a capturing lambda coroutine
// stays alive for as long as its body runs.
template <typename T, typename Job>
QCoro::Task<T> runAfter(Completer<void> previous, Completer<void> done, Job job) {
  ReleaseOnExit release(std::move(done));
  co_await previous;
  if constexpr (std::is_void_v<T>) {
    co_await std::invoke(job);
  } else {
    co_return co_await std::invoke(job);
  }
}

}  // namespace detail

// Runs asynchronous jobs one at a time in the order they were enqueued: each job starts only
// after the previous one has ended, whether it succeeded or failed. A job's failure goes to
// the awaiter of that job's task and does not stop the queue. On an idle queue a job starts
// at once (QCoro tasks are eager); behind a running job it waits for its turn.
//
// Awaiting, from inside a queued job, another job enqueued on the same queue deadlocks: that
// job cannot start before the awaiting one ends. This is not detected.
class SerialQueue {
 public:
  SerialQueue() { _tail.complete(); }
  SerialQueue(const SerialQueue&) = delete;
  SerialQueue& operator=(const SerialQueue&) = delete;

  // `job` is a callable returning QCoro::Task<T>; the result is that task's outcome.
  template <typename Job>
  auto enqueue(Job job) -> std::invoke_result_t<Job&> {
    using T = typename detail::TaskValue<std::invoke_result_t<Job&>>::type;
    Completer<void> previous = std::exchange(_tail, Completer<void>{});
    return detail::runAfter<T>(std::move(previous), _tail, std::move(job));
  }

 private:
  // Completes when the last enqueued job has ended.
  Completer<void> _tail;
};

}  // namespace korvel::async
