#pragma once

#include <cstddef>
#include <memory>

#include "platform/async/clock.h"

namespace korvel::testing {

// A clock that moves only when told to. now() starts at a fixed point. advance() and
// advanceTo() fire every timer that falls due on the way, in due-time order (ties in the
// order they were started), including timers started by those callbacks when they fall due
// within the span; microtasks are drained before the first timer and after each one, as the
// real event loop would. Timers with a zero or negative delay are due now and fire on the
// next advance, even advance(0). Timer subscriptions may outlive the clock.
class ManualClock final : public async::Clock {
 public:
  ManualClock();
  ~ManualClock() override;
  ManualClock(const ManualClock&) = delete;
  ManualClock& operator=(const ManualClock&) = delete;

  TimePoint now() const override;
  Subscription startTimer(Duration delay, std::function<void()> fn) override;

  void advance(Duration by);
  // A point before now() leaves time where it is (but still fires timers already due).
  void advanceTo(TimePoint target);

  std::size_t pendingTimerCount() const;
  // The timers fired since the clock was made: how often the code it drives woke.
  std::size_t firedTimerCount() const;

 private:
  struct State;
  std::shared_ptr<State> _state;
};

}  // namespace korvel::testing
