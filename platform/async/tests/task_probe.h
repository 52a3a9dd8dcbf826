#pragma once

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

#include <qcoro/qcorotask.h>

namespace korvel::async::test {

// Starts a task and records how it ended, so a test can drive time by hand and look at the
// outcome between steps without running the event loop.
template <typename T>
class TaskProbe {
 public:
  explicit TaskProbe(QCoro::Task<T> task) : _outcome(std::make_shared<Outcome>()) {
    collect(std::move(task), _outcome);
  }

  bool done() const { return _outcome->done; }
  // The value, or the failure rethrown.
  auto get() const {
    if (_outcome->error) std::rethrow_exception(_outcome->error);
    if constexpr (!std::is_void_v<T>) return *_outcome->value;
  }

 private:
  struct Outcome {
    bool done = false;
    std::optional<std::conditional_t<std::is_void_v<T>, std::monostate, T>> value;
    std::exception_ptr error;
  };

  static QCoro::Task<> collect(QCoro::Task<T> task, std::shared_ptr<Outcome> outcome) {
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

  std::shared_ptr<Outcome> _outcome;
};

}  // namespace korvel::async::test
