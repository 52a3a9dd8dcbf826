#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

#include <QObject>

#include <qcoro/qcorotask.h>

namespace korvel::async {

namespace detail {

template <typename T>
inline constexpr bool kIsPlainData =
    !std::is_pointer_v<std::decay_t<T>> && !std::is_base_of_v<QObject, std::remove_pointer_t<std::decay_t<T>>>;

// The untyped part of a background call: the pool, the awaiting and the way back to the
// event loop are compiled once; a job only says what runs on the worker and keeps its result.
class BackgroundJob {
 public:
  virtual ~BackgroundJob() = default;

  // On the worker: what the work throws is kept, as it was thrown, for the awaiter.
  void execute() noexcept;

  std::exception_ptr error;

 private:
  virtual void run() = 0;
};

// Runs job on Qt's global thread pool; ends on the calling thread once the job is done and
// the caller's current work has ended. The worker shares the job, so an awaiter that goes
// away early leaves it nothing dangling.
QCoro::Task<> awaitBackgroundJob(std::shared_ptr<BackgroundJob> job);
// The same on the compute lane (runOnComputeLane).
QCoro::Task<> awaitComputeLaneJob(std::shared_ptr<BackgroundJob> job);

using JobAwaiter = QCoro::Task<> (*)(std::shared_ptr<BackgroundJob>);

template <typename Fn, typename Value, typename R>
class TypedBackgroundJob final : public BackgroundJob {
 public:
  TypedBackgroundJob(Fn fn, Value value) : _work(std::in_place, std::move(fn), std::move(value)) {}

  std::optional<std::conditional_t<std::is_void_v<R>, std::monostate, R>> result;

 private:
  struct Work {
    Fn fn;
    Value value;
  };

  void run() override {
    // fn and value end on the worker, whether or not the work throws.
    struct Release {
      std::optional<Work>& work;
      ~Release() { work.reset(); }
    } release{_work};
    if constexpr (std::is_void_v<R>) {
      std::invoke(_work->fn, std::move(_work->value));
      result.emplace();
    } else {
      result.emplace(std::invoke(_work->fn, std::move(_work->value)));
    }
  }

  std::optional<Work> _work;
};

template <typename Fn, typename Value>
auto runJob(JobAwaiter awaiter, Fn fn, Value value) -> QCoro::Task<std::invoke_result_t<Fn&, Value&&>> {
  using R = std::invoke_result_t<Fn&, Value&&>;
  static_assert(kIsPlainData<Value>, "a background job takes plain data, not pointers or QObjects");
  static_assert(kIsPlainData<R>, "a background job returns plain data, not pointers or QObjects");
  using Job = TypedBackgroundJob<Fn, Value, R>;

  auto* typed = new Job(std::move(fn), std::move(value));
  // Owned through the base, so that every job shares one control block type.
  std::shared_ptr<BackgroundJob> job{std::unique_ptr<BackgroundJob>(typed)};
  co_await awaiter(job);
  if (job->error) std::rethrow_exception(job->error);
  if constexpr (!std::is_void_v<R>) co_return std::move(*typed->result);
}

}  // namespace detail

// Runs fn(value) on Qt's global thread pool and resumes the awaiter on the calling
// (event-loop) thread with the result, never before the caller's current work has ended.
// An exception thrown by fn reaches the awaiter with its own type. fn and value move to the
// worker: give it plain data, nothing it would share with the event loop. Call from the
// event-loop thread.
template <typename Fn, typename Value>
auto runInBackground(Fn fn, Value value) -> QCoro::Task<std::invoke_result_t<Fn&, Value&&>> {
  return detail::runJob(&detail::awaitBackgroundJob, std::move(fn), std::move(value));
}

// As runInBackground, on the compute lane: one long-lived thread of the process that runs its
// jobs one at a time, in order. For short computations repeated as the user types: the lane's
// thread stays warm on its core, where a pool job pays for a cold start and a longer way back
// (about a tenth of a check of a few milliseconds). A long job holds up the ones behind it.
template <typename Fn, typename Value>
auto runOnComputeLane(Fn fn, Value value) -> QCoro::Task<std::invoke_result_t<Fn&, Value&&>> {
  return detail::runJob(&detail::awaitComputeLaneJob, std::move(fn), std::move(value));
}

}  // namespace korvel::async
