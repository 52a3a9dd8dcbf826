#pragma once
// A dragged thing's position chasing the finger: two springs (x and y) from where it stands
// towards a target, restarted at every new target with the velocity it has. The owner steps it
// on its own frame ticks with the time in seconds.

#include <QPointF>
#include <deque>
#include <functional>
#include <optional>
#include <utility>

#include "brisel_ui/motion/spring_simulation.h"

namespace brisel {

// A pointer's release velocity: its positions over the last 0.1 s (times in seconds).
class VelocityTracker {
 public:
  void clear() { _samples.clear(); }
  void add(double time, QPointF position) {
    _samples.emplace_back(time, position);
    while (_samples.size() > 2 && time - _samples.front().first > 0.1) _samples.pop_front();
  }
  // Pixels per second; zero without two samples apart in time.
  QPointF velocity() const {
    if (_samples.size() < 2) return {};
    const double dt = _samples.back().first - _samples.front().first;
    return dt > 0 ? (_samples.back().second - _samples.front().second) / dt : QPointF();
  }

 private:
  std::deque<std::pair<double, QPointF>> _samples;
};

class DragFollower {
 public:
  QPointF position() const { return _position; }
  QPointF velocity() const { return _velocity; }
  bool isAnimating() const { return _x.has_value(); }

  // Springs from the current position to `target`, starting at `now`, with `velocity` (the
  // current one by default). With `endsOnArrival` it comes to rest the moment x reaches the
  // target's x. `onRest` runs when it comes to rest (see step()).
  void animateTo(QPointF target, const SpringDescription& spring, double now,
                 std::optional<QPointF> velocity = std::nullopt, bool endsOnArrival = false,
                 std::function<void()> onRest = {});
  // Moves to time `now`; true when it came to rest at this step (the rest callback is then
  // for the caller to take and run, after it used the final position).
  bool step(double now);
  std::function<void()> takeOnRest() { return std::exchange(_onRest, nullptr); }
  // Drops the springs where it stands (and the rest callback).
  void stop();
  // Stops and returns to the origin at rest.
  void reset();

 private:
  QPointF _position;
  QPointF _velocity;
  std::optional<SpringSimulation> _x;
  std::optional<SpringSimulation> _y;
  std::optional<double> _arrivalX;
  double _start = 0;
  std::function<void()> _onRest;
};

}  // namespace brisel
