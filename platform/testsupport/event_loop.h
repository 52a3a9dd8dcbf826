#pragma once

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

#include <qcoro/qcorotask.h>

namespace korvel::testing {

// Long enough for any honest test on a loaded machine; only a hang reaches it.
inline constexpr std::chrono::milliseconds kSafetyTimeout{30'000};

// Runs the Qt event loop until pred() holds or `timeout` passes; returns pred()'s last answer.
bool processEventsUntil(std::function<bool()> pred, std::chrono::milliseconds timeout);

namespace detail {

template <typename T>
struct TaskOutcome {
  bool done = false;
  std::optional<std::conditional_t<std::is_void_v<T>, std::monostate, T>> value;
  std::exception_ptr error;
};

template <typename T>
QCoro::Task<> collect(QCoro::Task<T> task, std::shared_ptr<TaskOutcome<T>> outcome) {
  try {
    if constexpr (std::is_void_v<T>) {
      co_await task;
      outcome->value.emplace();
    } else {
      outcome->value.emplace(co_await task);
    }
  } catch (...) {
    outcome->error = std::current_exception();
  }
  outcome->done = true;
}

// Fails the running test and throws, so a hung task cannot hang the suite.
[[noreturn]] void failSafetyTimeout(std::chrono::milliseconds timeout);

}  // namespace detail

// Starts a task and records how it ended, so a test can drive time by hand and look at the
// outcome between steps without running the event loop.
template <typename T>
class TaskProbe {
 public:
  explicit TaskProbe(QCoro::Task<T> task) : _outcome(std::make_shared<detail::TaskOutcome<T>>()) {
    detail::collect(std::move(task), _outcome);
  }

  bool done() const { return _outcome->done; }
  // The value, or the failure rethrown.
  auto get() const {
    if (_outcome->error) std::rethrow_exception(_outcome->error);
    if constexpr (!std::is_void_v<T>) return *_outcome->value;
  }

 private:
  std::shared_ptr<detail::TaskOutcome<T>> _outcome;
};

// Runs the event loop until `task` ends; returns its value or rethrows its failure. A task
// still running after `safetyTimeout` fails the test.
template <typename T>
T runUntilComplete(QCoro::Task<T> task, std::chrono::milliseconds safetyTimeout = kSafetyTimeout) {
  auto outcome = std::make_shared<detail::TaskOutcome<T>>();
  detail::collect(std::move(task), outcome);
  if (!processEventsUntil([outcome] { return outcome->done; }, safetyTimeout)) {
    detail::failSafetyTimeout(safetyTimeout);
  }
  if (outcome->error) std::rethrow_exception(outcome->error);
  if constexpr (!std::is_void_v<T>) return std::move(*outcome->value);
}

}  // namespace korvel::testing
