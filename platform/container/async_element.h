#pragma once

// The element of the asynchronous kinds (future, stream, async notifier, stream notifier).
// Internal to the container.

#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

#include "platform/async/stream.h"
#include "platform/container/async_value.h"
#include "platform/container/element.h"

namespace korvel::container {
// Streams are the async layer's; providers build on them.
using async::Stream;
using async::StreamController;
}  // namespace korvel::container

namespace korvel::container::detail {

// What the untyped async element needs to do with its AsyncValue<T> states.
struct AsyncOps {
  // Loading, with the data and the error of `previous` (null: none).
  std::unique_ptr<StateBox> (*loading)(const StateBox* previous);
  // Failed with `error`, with the data of `previous` (null: none).
  std::unique_ptr<StateBox> (*failed)(std::exception_ptr error, const StateBox* previous);
};

template <class T>
struct AsyncOpsOf {
  static std::unique_ptr<StateBox> loading(const StateBox* previous) {
    auto value = AsyncValue<T>::loading();
    if (previous) value = value.copyWithPrevious(unbox<AsyncValue<T>>(*previous));
    return boxState(std::move(value));
  }
  static std::unique_ptr<StateBox> failed(std::exception_ptr error, const StateBox* previous) {
    auto value = AsyncValue<T>::error(std::move(error));
    if (previous) value = value.copyWithPrevious(unbox<AsyncValue<T>>(*previous));
    return boxState(std::move(value));
  }

  static constexpr AsyncOps kOps{&loading, &failed};
};

// Someone awaiting the data of the current build; `state` is the settled AsyncValue.
struct FutureWaiter {
  std::coroutine_handle<> handle;
  bool settled = false;
  std::unique_ptr<StateBox> state;
};

struct FutureWaiterAwaiter {
  std::shared_ptr<FutureWaiter> waiter;
  bool await_ready() const noexcept { return waiter->settled; }
  void await_suspend(std::coroutine_handle<> handle) noexcept { waiter->handle = handle; }
  void await_resume() const noexcept {}
};

template <class T>
QCoro::Task<T> awaitFutureWaiter(std::shared_ptr<FutureWaiter> waiter) {
  // A named awaiter: GCC 12 may destroy a temporary in a co_await expression twice.
  FutureWaiterAwaiter awaiter{waiter};
  co_await awaiter;
  const auto& settled = unbox<AsyncValue<T>>(*waiter->state);
  if (settled.hasError()) std::rethrow_exception(settled.error());
  co_return *settled.valueOrNull();
}

class AsyncElement;

// Where a build's results go: the element, while that build is still its current one.
struct SettleTarget {
  std::weak_ptr<ElementBase> element;
  std::uint64_t generation = 0;

  // `data` is an AsyncValue<T>::data box; without it, `error` failed the build.
  void settle(std::unique_ptr<StateBox> data, std::exception_ptr error) const;
  std::function<void(std::exception_ptr)> errorHandler() const;
  // The element, while alive and still on that build.
  std::shared_ptr<AsyncElement> current() const;
};

// Awaits a build's task without owning its result's consumer.
template <class T>
QCoro::Task<> observeTask(QCoro::Task<T> task, SettleTarget target) {
  std::unique_ptr<StateBox> data;
  std::exception_ptr error;
  try {
    T value = co_await task;
    data = boxState(AsyncValue<T>::data(std::move(value)));
  } catch (...) {
    error = std::current_exception();
  }
  target.settle(std::move(data), std::move(error));
}

// A build gives a task or a stream; its results count only while that build is the current
// one (a generation number), so a rebuild or a disposal drops late answers. A failed build
// keeps the last data in its error state and is retried under the provider's policy.
class AsyncElement final : public StateElement {
 public:
  AsyncElement(ProviderContainer& container, std::shared_ptr<const ProviderMeta> meta,
               std::shared_ptr<const Builder> build, std::shared_ptr<NotifierCore> notifier, const AsyncOps& ops);
  ~AsyncElement() override;

  // Changes with every build and every state set by a notifier: what `.future()` watchers follow.
  std::uint64_t futureGeneration() const { return _futureGeneration; }

  // The data once the current build (or a later one) settles; rethrows a failure.
  template <class T>
  QCoro::Task<T> future() {
    const bool settled = !requireState<AsyncValue<T>>().isLoading();
    return awaitFutureWaiter<T>(waiter(settled));
  }

  // A state set by an async or stream notifier.
  void setFromNotifier(std::unique_ptr<StateBox> next, bool loading);

  // The build's source.
  template <class T>
  void runSource(QCoro::Task<T> task) {
    SettleTarget target = settleTarget();
    observeTask(std::move(task), std::move(target));
  }
  template <class T>
  void runSource(const Stream<T>& stream) {
    typename Stream<T>::Handlers handlers;
    handlers.onData = [target = settleTarget()](T value) {
      target.settle(boxState(AsyncValue<T>::data(std::move(value))), nullptr);
    };
    handlers.onError = settleTarget().errorHandler();
    listenTo(stream.listen(std::move(handlers)));
  }

 protected:
  void performBuild(const Ref& ref) override;
  void onDisposed() override;

 private:
  friend struct SettleTarget;

  SettleTarget settleTarget();
  void listenTo(Subscription stream);
  // A waiter of the current build; `settledNow`: the state is settled, and it is served at once.
  std::shared_ptr<FutureWaiter> waiter(bool settledNow);
  void beginAsyncBuild();
  void settleData(std::unique_ptr<StateBox> next);
  void settleError(std::exception_ptr error);
  void wake(const StateBox& settled);
  void scheduleRetry(const std::exception_ptr& error);

  const AsyncOps* _ops;
  std::uint64_t _buildGeneration = 0;
  std::uint64_t _futureGeneration = 0;
  Subscription _stream;
  std::vector<std::shared_ptr<FutureWaiter>> _waiters;
  Subscription _retryTimer;
  int _retries = 0;
  bool _retrying = false;
};

// Hands a build's result to its element: the state, or (async kinds) the task or stream that
// settles it.
template <bool kAsync, class Result>
void deliverResult(StateElement& element, Result result) {
  if constexpr (kAsync) static_cast<AsyncElement&>(element).runSource(std::move(result));
  else element.storeBuilt(boxState(std::move(result)));
}

}  // namespace korvel::container::detail
