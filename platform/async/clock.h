#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <utility>

#include "platform/base/subscription.h"

namespace korvel::async {

// For Clock implementations: the subscription of one timer. `pending` is true until the timer
// fired or was cancelled; `stop` runs when it is cancelled while still pending.
Subscription timerSubscription(std::shared_ptr<bool> pending, std::function<void()> stop);

// Time source and one-shot timers. Code that waits or measures takes a Clock so that
// tests can drive time by hand (testsupport's ManualClock).
class Clock {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  using Duration = std::chrono::microseconds;

  virtual ~Clock() = default;
  virtual TimePoint now() const = 0;
  // Calls fn once on the event loop after `delay` (zero or negative: on the next turn),
  // unless the subscription ends first. It is active until the timer fired or was cancelled.
  virtual Subscription startTimer(Duration delay, std::function<void()> fn) = 0;

  // The real clock: steady time, precise timers reused from a pool of the calling thread.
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
