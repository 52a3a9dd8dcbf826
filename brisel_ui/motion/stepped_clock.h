#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>

#include "platform/async/clock.h"

namespace brisel {

// Time that moves only when told: advance() fires the timers that fall due on the way, in
// due order (ties in the order they were started), timers they start included. For tools
// and benchmarks that drive the frame clock by hand.
class SteppedClock final : public korvel::async::Clock {
 public:
  explicit SteppedClock(TimePoint start = {}) : _now(start) {}

  TimePoint now() const override { return _now; }
  korvel::Subscription startTimer(Duration delay, std::function<void()> fn) override;
  void advance(Duration by);

 private:
  struct Timer {
    std::function<void()> fn;
    std::shared_ptr<bool> active;
  };
  TimePoint _now;
  std::uint64_t _sequence = 0;
  std::map<std::pair<TimePoint, std::uint64_t>, Timer> _timers;
};

}  // namespace brisel
