#include "brisel_ui/motion/stepped_clock.h"

#include <algorithm>

namespace brisel {

korvel::Subscription SteppedClock::startTimer(Duration delay, std::function<void()> fn) {
  auto active = std::make_shared<bool>(true);
  _timers.emplace(std::pair(_now + std::max(delay, Duration(0)), _sequence++), Timer{std::move(fn), active});
  return korvel::async::timerSubscription(std::move(active), nullptr);
}

void SteppedClock::advance(Duration by) {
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

}  // namespace brisel
