#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <qcoro/qcorotask.h>

#include "korvel_app/common/print.h"
#include "platform/async/background.h"

namespace korvel::common {

// Runs `compute` on the compute lane (async::runOnComputeLane) on the newest input it was
// given, one run at a time, and hands a result to `onResult` only when no newer input was
// submitted and cancel() was not called since that run took its input. A failed run, or a result callback
// that throws, is logged as "Background compute failed: …" and the runner goes on with the
// next input. `compute` must be a plain function of plain data.
// Event-loop thread only; destroying the runner drops any result still to come.
template <class Input, class Output>
class LatestCompute {
 public:
  using Compute = Output (*)(const Input&);
  using OnResult = std::function<void(Output)>;

  LatestCompute(Compute compute, OnResult onResult)
      : _state(std::make_shared<State>(State{.compute = compute, .onResult = std::move(onResult)})) {}
  ~LatestCompute() {
    cancel();
    _state->onResult = nullptr;
  }
  LatestCompute(const LatestCompute&) = delete;
  LatestCompute& operator=(const LatestCompute&) = delete;

  // Replaces any input still waiting; starts the run loop unless it runs.
  void submit(Input input) {
    ++_state->generation;
    _state->pending = std::move(input);
    if (!_state->running) run(_state);
  }

  // Drops the waiting input and the result of the run in flight.
  void cancel() {
    ++_state->generation;
    _state->pending.reset();
  }

  bool running() const { return _state->running; }

 private:
  struct State {
    Compute compute = nullptr;
    OnResult onResult;
    std::optional<Input> pending;
    bool running = false;
    std::int64_t generation = 0;
  };

  // Holds the state, not the runner: the runner may be gone when a run ends. Nothing escapes
  // it: a throwing compute or result callback is logged, and the loop goes on, so it never
  // stays marked as running with nobody running.
  static QCoro::Task<> run(std::shared_ptr<State> state) {
    state->running = true;
    while (state->pending) {
      Input input = std::move(*state->pending);
      state->pending.reset();
      const std::int64_t generation = state->generation;
      std::optional<Output> result;
      try {
        // Named: GCC 12 destroys a capture of a co_await expression's temporary twice.
        auto computing = async::runOnComputeLane([compute = state->compute](Input in) { return compute(in); },
                                                 std::move(input));
        result = co_await std::move(computing);
      } catch (...) {
        commonPrint().log("Background compute failed: " + describeError(std::current_exception()),
                          LogLevel::warning);
      }
      if (!result || generation != state->generation || !state->onResult) continue;
      try {
        state->onResult(std::move(*result));
      } catch (...) {
        commonPrint().log("Background compute failed: " + describeError(std::current_exception()),
                          LogLevel::warning);
      }
    }
    state->running = false;
  }

  std::shared_ptr<State> _state;
};

}  // namespace korvel::common
