#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <utility>

namespace korvel::async {

class Clock;

// A one-shot timer scheduled on a Clock. Destroying or cancelling it stops it.
class TimerHandle {
 public:
  TimerHandle() = default;
  TimerHandle(TimerHandle&& other) noexcept
      : _cancel(std::exchange(other._cancel, nullptr)), _active(std::move(other._active)) {}
  // Replacing a handle cancels the timer it held.
  TimerHandle& operator=(TimerHandle&& other) noexcept {
    if (this != &other) {
      cancel();
      _cancel = std::exchange(other._cancel, nullptr);
      _active = std::move(other._active);
    }
    return *this;
  }
  ~TimerHandle() { cancel(); }

  void cancel() {
    if (_cancel) std::exchange(_cancel, nullptr)();
  }
  // True until the timer fired or was cancelled.
  bool isActive() const { return _active && *_active; }

  // For Clock implementations.
  TimerHandle(std::function<void()> cancel, std::shared_ptr<bool> active)
      : _cancel(std::move(cancel)), _active(std::move(active)) {}

 private:
  std::function<void()> _cancel;
  std::shared_ptr<bool> _active;
};

// Time source and one-shot timers. Code that waits or measures takes a Clock so that
// tests can drive time by hand (testsupport's ManualClock).
class Clock {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  using Duration = std::chrono::microseconds;

  virtual ~Clock() = default;
  virtual TimePoint now() const = 0;
  // Calls fn once on the event loop after `delay` (zero or negative: on the next turn).
  virtual TimerHandle startTimer(Duration delay, std::function<void()> fn) = 0;

  // The real clock: steady time, QTimer-backed timers (precise).
  static Clock& system();
};

// Measures elapsed time on a clock; restartable.
class Stopwatch {
 public:
  explicit Stopwatch(const Clock& clock = Clock::system()) : _clock(&clock), _start(clock.now()) {}
  Clock::Duration elapsed() const {
    return std::chrono::duration_cast<Clock::Duration>(_clock->now() - _start);
  }
  void restart() { _start = _clock->now(); }

 private:
  const Clock* _clock;
  Clock::TimePoint _start;
};

}  // namespace korvel::async
