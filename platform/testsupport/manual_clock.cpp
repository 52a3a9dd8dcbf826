#include "platform/testsupport/manual_clock.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <utility>

#include "platform/async/microtask.h"

namespace korvel::testing {

struct ManualClock::State {
  // Ordered by due time, then by the order the timers were started.
  using Key = std::pair<TimePoint, std::uint64_t>;
  struct Timer {
    std::function<void()> fn;
    std::shared_ptr<bool> active;
  };

  TimePoint now = TimePoint{} + std::chrono::hours(1000);
  std::uint64_t nextSequence = 0;
  std::size_t fired = 0;
  std::map<Key, Timer> timers;
};

ManualClock::ManualClock() : _state(std::make_shared<State>()) {}

ManualClock::~ManualClock() {
  for (auto& [key, timer] : _state->timers) *timer.active = false;
}

async::Clock::TimePoint ManualClock::now() const { return _state->now; }

Subscription ManualClock::startTimer(Duration delay, std::function<void()> fn) {
  auto active = std::make_shared<bool>(true);
  State::Key key{_state->now + std::max(delay, Duration::zero()), _state->nextSequence++};
  _state->timers.emplace(key, State::Timer{std::move(fn), active});
  std::weak_ptr<State> weak = _state;
  return async::timerSubscription(std::move(active), [weak, key] {
    if (auto state = weak.lock()) state->timers.erase(key);
  });
}

void ManualClock::advance(Duration by) { advanceTo(_state->now + std::max(by, Duration::zero())); }

void ManualClock::advanceTo(TimePoint target) {
  // Keep the state alive even if a callback destroys the clock.
  auto state = _state;
  async::drainMicrotasks();
  while (!state->timers.empty() && state->timers.begin()->first.first <= target) {
    auto node = state->timers.extract(state->timers.begin());
    state->now = std::max(state->now, node.key().first);
    *node.mapped().active = false;
    ++state->fired;
    node.mapped().fn();
    async::drainMicrotasks();
  }
  state->now = std::max(state->now, target);
}

std::size_t ManualClock::pendingTimerCount() const { return _state->timers.size(); }

std::size_t ManualClock::firedTimerCount() const { return _state->fired; }

}  // namespace korvel::testing
