#pragma once

// The element of the asynchronous kinds (future, stream, async notifier, stream notifier).
// Internal to the container.

#include <coroutine>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

#include "platform/async/clock.h"
#include "platform/async/microtask.h"
#include "platform/async/stream.h"
#include "platform/container/async_value.h"
#include "platform/container/container.h"
#include "platform/container/element.h"

namespace korvel::container {
// Streams are the async layer's; providers build on them.
using async::Stream;
using async::StreamController;
}  // namespace korvel::container

namespace korvel::container::detail {

template <class T>
struct FutureWaiter {
  std::coroutine_handle<> handle;
  bool settled = false;
  std::optional<T> value;
  std::exception_ptr error;
};

template <class T>
struct FutureWaiterAwaiter {
  std::shared_ptr<FutureWaiter<T>> waiter;
  bool await_ready() const noexcept { return waiter->settled; }
  void await_suspend(std::coroutine_handle<> handle) noexcept { waiter->handle = handle; }
  void await_resume() const noexcept {}
};

template <class T>
QCoro::Task<T> awaitFutureWaiter(std::shared_ptr<FutureWaiter<T>> waiter) {
  // A named awaiter: GCC 12 may destroy a temporary in a co_await expression twice.
  FutureWaiterAwaiter<T> awaiter{waiter};
  co_await awaiter;
  if (waiter->error) std::rethrow_exception(waiter->error);
  co_return std::move(*waiter->value);
}

template <class T>
QCoro::Task<T> settledTask(std::optional<T> value, std::exception_ptr error) {
  if (error) std::rethrow_exception(error);
  co_return std::move(*value);
}

// Awaits a build's task without owning its result's consumer: `done` decides what to keep.
template <class T, class Done>
QCoro::Task<> observeTask(QCoro::Task<T> task, Done done) {
  std::optional<T> value;
  std::exception_ptr error;
  try {
    value.emplace(co_await task);
  } catch (...) {
    error = std::current_exception();
  }
  done(std::move(value), std::move(error));
}

// A build gives a task or a stream; its results count only while that build is the current
// one (a generation number), so a rebuild or a disposal drops late answers. A failed build
// keeps the last data in its error state and is retried under the provider's policy.
template <class T>
class AsyncElement : public StateElement<AsyncValue<T>> {
 public:
  using StateElement<AsyncValue<T>>::StateElement;

  // Changes with every build and every state set by a notifier: what `.future()` watchers follow.
  std::uint64_t futureGeneration() const { return _futureGeneration; }

  // The data once the current build (or a later one) settles; rethrows a failure.
  QCoro::Task<T> future() {
    const AsyncValue<T>& state = this->requireState();
    if (!state.isLoading()) {
      if (state.hasError()) return settledTask<T>(std::nullopt, state.error());
      return settledTask<T>(*state.valueOrNull(), nullptr);
    }
    auto waiter = std::make_shared<FutureWaiter<T>>();
    _waiters.push_back(waiter);
    return awaitFutureWaiter<T>(std::move(waiter));
  }

  // A state set by an async or stream notifier.
  void setFromNotifier(AsyncValue<T> next) {
    ++_futureGeneration;
    if (!next.isLoading()) wake(next);
    this->setState(std::move(next));
  }

 protected:
  void beginAsyncBuild() {
    this->beginBuild();
    ++_buildGeneration;
    ++_futureGeneration;
    _stream.cancel();
    if (!_retrying) _retries = 0;
    _retrying = false;
    _retryTimer.cancel();
    auto loading = AsyncValue<T>::loading();
    if (const auto& previous = this->previousState()) loading = loading.copyWithPrevious(*previous);
    this->stateSlot() = std::move(loading);
  }

  void runSource(QCoro::Task<T> task) {
    auto weak = this->weak_from_this();
    const auto generation = _buildGeneration;
    observeTask(std::move(task), [weak, generation](std::optional<T> value, std::exception_ptr error) {
      auto self = current(weak, generation);
      if (!self) return;
      if (error) self->settleError(std::move(error));
      else self->settleData(std::move(*value));
    });
  }

  void runSource(const Stream<T>& stream) {
    auto weak = this->weak_from_this();
    const auto generation = _buildGeneration;
    typename Stream<T>::Handlers handlers;
    handlers.onData = [weak, generation](T value) {
      if (auto self = current(weak, generation)) self->settleData(std::move(value));
    };
    handlers.onError = [weak, generation](std::exception_ptr error) {
      if (auto self = current(weak, generation)) self->settleError(std::move(error));
    };
    _stream = stream.listen(std::move(handlers));
  }

  void settleError(std::exception_ptr error) {
    auto next = AsyncValue<T>::error(error);
    if (this->hasState()) next = next.copyWithPrevious(this->requireState());
    wake(next);
    this->setState(std::move(next));
    scheduleRetry(error);
  }

  void onDisposed() override {
    ++_buildGeneration;
    _stream.cancel();
    _retryTimer.cancel();
    auto error = std::make_exception_ptr(StateError(this->describe() + " was disposed before its value was ready"));
    wake(AsyncValue<T>::error(error));
  }

 private:
  static std::shared_ptr<AsyncElement> current(const std::weak_ptr<ElementBase>& weak, std::uint64_t generation) {
    auto self = std::static_pointer_cast<AsyncElement>(weak.lock());
    if (!self || self->isDisposed() || self->_buildGeneration != generation) return nullptr;
    return self;
  }

  void settleData(T value) {
    _retries = 0;
    _retryTimer.cancel();
    auto next = AsyncValue<T>::data(std::move(value));
    wake(next);
    this->setState(std::move(next));
  }

  // Waiters resume from the microtask queue, never inside the store that settled them.
  void wake(const AsyncValue<T>& settled) {
    for (auto& waiter : std::exchange(_waiters, {})) {
      waiter->settled = true;
      if (settled.hasError()) waiter->error = settled.error();
      else waiter->value = *settled.valueOrNull();
      async::scheduleMicrotask([waiter] {
        if (auto handle = std::exchange(waiter->handle, nullptr)) handle.resume();
      });
    }
  }

  void scheduleRetry(const std::exception_ptr& error) {
    const RetryPolicy& policy = this->meta().retry() ? this->meta().retry() : fallbackRetryPolicy();
    const auto delay = policy(_retries, error);
    if (!delay) return;
    auto weak = this->weak_from_this();
    const auto generation = _buildGeneration;
    _retryTimer = this->container().clock().startTimer(*delay, [weak, generation] {
      auto self = current(weak, generation);
      if (!self) return;
      ++self->_retries;
      self->_retrying = true;
      self->invalidate();
    });
  }

  std::uint64_t _buildGeneration = 0;
  std::uint64_t _futureGeneration = 0;
  Subscription _stream;
  std::vector<std::shared_ptr<FutureWaiter<T>>> _waiters;
  Subscription _retryTimer;
  int _retries = 0;
  bool _retrying = false;
};

}  // namespace korvel::container::detail
