#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <type_traits>
#include <utility>

#include <qcoro/qcorotask.h>

#include "platform/async/completer.h"

namespace korvel::common {

namespace detail {
template <typename Task>
struct PoolTaskValue;
template <typename T>
struct PoolTaskValue<QCoro::Task<T>> {
  using type = T;
};
}  // namespace detail

// Limits how many asynchronous jobs run at the same time. Jobs beyond the limit wait and
// get their slots in arrival order: an ending job (whether it succeeded or failed) hands
// its slot straight to the oldest waiting one. Use it from the event-loop thread only; it
// must outlive the jobs it runs.
class TaskPool {
 public:
  explicit TaskPool(int maxConcurrent);
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  // Runs `job` (a callable returning QCoro::Task<T>) once a slot is free; the result is the
  // job's value or its failure, passed on after the slot has been released.
  template <typename Job>
  auto run(Job job) -> std::invoke_result_t<Job&> {
    using T = typename detail::PoolTaskValue<std::invoke_result_t<Job&>>::type;
    return runJob<T>(std::move(job));
  }

  int maxConcurrent() const { return _maxConcurrent; }
  int running() const { return _running; }
  std::size_t waiting() const { return _waiting.size(); }

 private:
  // Held by a job while it runs; gives the slot up however the job ends.
  class Slot {
   public:
    explicit Slot(TaskPool& pool) : _pool(pool) {}
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;
    ~Slot() { _pool.releaseSlot(); }

   private:
    TaskPool& _pool;
  };

  // The job is kept in this frame until its task ends, so a capturing lambda coroutine
  // stays alive while its body runs.
  template <typename T, typename Job>
  QCoro::Task<T> runJob(Job job) {
    if (!takeFreeSlot()) co_await queueForSlot();
    Slot slot(*this);
    if constexpr (std::is_void_v<T>) {
      co_await std::invoke(job);
    } else {
      co_return co_await std::invoke(job);
    }
  }

  bool takeFreeSlot();
  // A signal given when a slot has been handed over to the caller.
  async::Completer<void> queueForSlot();
  void releaseSlot();

  int _maxConcurrent;
  int _running = 0;
  std::deque<async::Completer<void>> _waiting;
};

}  // namespace korvel::common
