#pragma once

// A clock for benchmarks of the kit's frame clock: time moves only when the benchmark moves
// it, firing the timers that fall due on the way.

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <utility>

#include "platform/async/clock.h"

namespace korvel::bench {

// Time that moves only when the benchmark moves it.
class SteppedClock final : public korvel::async::Clock {
 public:
  TimePoint now() const override { return _now; }
  korvel::Subscription startTimer(Duration delay, std::function<void()> fn) override {
    auto active = std::make_shared<bool>(true);
    _timers.emplace(std::pair(_now + std::max(delay, Duration(0)), _sequence++), Timer{std::move(fn), active});
    return korvel::async::timerSubscription(std::move(active), nullptr);
  }
  void advance(Duration by) {
    const TimePoint target = _now + by;
    while (!_timers.empty() && _timers.begin()->first.first <= target) {
      auto node = _timers.extract(_timers.begin());
      _now = std::max(_now, node.key().first);
      if (*node.mapped().active) {
        *node.mapped().active = false;
        node.mapped().fn();
      }
    }
    _now = target;
  }

 private:
  struct Timer {
    std::function<void()> fn;
    std::shared_ptr<bool> active;
  };
  TimePoint _now{};
  long _sequence = 0;
  std::map<std::pair<TimePoint, long>, Timer> _timers;
};

}  // namespace korvel::bench
