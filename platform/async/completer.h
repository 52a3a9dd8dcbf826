#pragma once

#include <coroutine>
#include <exception>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include <qcoro/qcorotask.h>

#include "platform/async/microtask.h"
#include "platform/base/soft_assert.h"

namespace korvel::async {

// The failure of a completer whose every producer went away without a result: its awaiters
// would otherwise wait for ever.
class BrokenPromise : public std::logic_error {
 public:
  BrokenPromise() : std::logic_error("the producer of a result went away without one") {}
};

namespace detail {

// One suspended awaiter. Its awaiter clears `handle` when it goes away, so a resume
// already queued for a destroyed coroutine does nothing.
struct CompleterWaiter {
  std::coroutine_handle<> handle;
};

template <typename T>
class CompleterState {
 public:
  using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

  bool isCompleted() const { return _outcome.index() != 0; }

  template <typename... Args>
  bool setValue(Args&&... args) {
    if (isCompleted()) return false;
    _outcome.template emplace<1>(std::forward<Args>(args)...);
    wakeAll();
    return true;
  }

  bool setError(std::exception_ptr error) {
    if (isCompleted()) return false;
    if (!KORVEL_SOFT_ASSERT(error)) {
      // Rethrowing a null exception_ptr is undefined; hand awaiters a real error instead.
      error = std::make_exception_ptr(std::invalid_argument("completed with an empty error"));
    }
    _outcome.template emplace<2>(std::move(error));
    wakeAll();
    return true;
  }

  void addWaiter(std::shared_ptr<CompleterWaiter> waiter) { _waiters.push_back(std::move(waiter)); }

  // The value (a copy per awaiter), or the stored error rethrown.
  T result() const {
    if (auto* error = std::get_if<2>(&_outcome)) std::rethrow_exception(*error);
    if constexpr (!std::is_void_v<T>) return std::get<1>(_outcome);
  }

 private:
  void wakeAll() {
    // Resumed through the microtask queue so that completing never re-enters the caller.
    for (auto& waiter : std::exchange(_waiters, {})) {
      scheduleMicrotask([waiter = std::move(waiter)] {
        if (auto handle = std::exchange(waiter->handle, nullptr)) handle.resume();
      });
    }
  }

  std::variant<std::monostate, Stored, std::exception_ptr> _outcome;
  std::vector<std::shared_ptr<CompleterWaiter>> _waiters;
};

template <typename T>
class CompleterAwaiter {
 public:
  explicit CompleterAwaiter(std::shared_ptr<CompleterState<T>> state) : _state(std::move(state)) {}
  CompleterAwaiter(CompleterAwaiter&& other) noexcept
      : _state(std::move(other._state)), _waiter(std::move(other._waiter)) {}
  CompleterAwaiter(const CompleterAwaiter&) = delete;
  CompleterAwaiter& operator=(const CompleterAwaiter&) = delete;
  CompleterAwaiter& operator=(CompleterAwaiter&&) = delete;
  ~CompleterAwaiter() {
    if (_waiter) _waiter->handle = nullptr;
  }

  bool await_ready() const noexcept { return _state->isCompleted(); }
  void await_suspend(std::coroutine_handle<> handle) {
    _waiter = std::make_shared<CompleterWaiter>(CompleterWaiter{handle});
    _state->addWaiter(_waiter);
  }
  T await_resume() const { return _state->result(); }

 private:
  std::shared_ptr<CompleterState<T>> _state;
  std::shared_ptr<CompleterWaiter> _waiter;
};

template <typename T>
QCoro::Task<T> awaitCompleter(std::shared_ptr<CompleterState<T>> state) {
  if constexpr (std::is_void_v<T>) {
    co_await CompleterAwaiter<T>(std::move(state));
  } else {
    co_return co_await CompleterAwaiter<T>(std::move(state));
  }
}

template <typename T>
class CompleterBase {
 public:
  // Completes with an error. False (and ignored) when already completed.
  bool completeError(std::exception_ptr error) { return state().setError(std::move(error)); }
  bool isCompleted() const { return state().isCompleted(); }

  // A task that ends with the result; any number may be taken, before or after completion.
  // It does not keep the result's producers: it fails with BrokenPromise when they go.
  QCoro::Task<T> future() const { return awaitCompleter<T>(_producer->state); }
  CompleterAwaiter<T> operator co_await() const { return CompleterAwaiter<T>(_producer->state); }

 protected:
  CompleterState<T>& state() const { return *_producer->state; }

 private:
  // Shared by every copy of one completer; awaiters hold the state alone.
  struct Producer {
    std::shared_ptr<CompleterState<T>> state = std::make_shared<CompleterState<T>>();
    Producer() = default;
    Producer(const Producer&) = delete;
    Producer& operator=(const Producer&) = delete;
    ~Producer() {
      if (!state->isCompleted()) state->setError(std::make_exception_ptr(BrokenPromise()));
    }
  };

  std::shared_ptr<Producer> _producer = std::make_shared<Producer>();
};

}  // namespace detail

// A result set once by its producer and awaited by any number of consumers. Copies share
// one result. Awaiters are resumed through the microtask queue, never inside complete();
// awaiting a completed completer returns at once. A second completion is ignored and
// reported by a false return, so racing producers (a result against a time-out) are fine.
// Each awaiter receives its own copy of the value. Every copy counts as a producer: when the
// last one goes without a result, the awaiters fail with BrokenPromise (a coroutine that
// awaits through a copy of its own keeps the promise alive). Event-loop thread only.
template <typename T>
class Completer : public detail::CompleterBase<T> {
 public:
  bool complete(T value) { return this->state().setValue(std::move(value)); }
};

// Gives a new completer to `start`, which hands it to the producer, and awaits its result. The
// awaiting coroutine keeps no copy of its own, so a producer that goes without a result (a
// dialog closed with its window) ends the wait with BrokenPromise instead of leaving it
// suspended for ever.
template <typename T, typename Start>
QCoro::Task<T> awaitProduced(Start start) {
  QCoro::Task<T> waiting = [&start] {
    Completer<T> completer;
    start(completer);
    return completer.future();
  }();
  co_return co_await std::move(waiting);
}

template <>
class Completer<void> : public detail::CompleterBase<void> {
 public:
  bool complete() { return state().setValue(); }
};

}  // namespace korvel::async
