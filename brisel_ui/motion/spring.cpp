#include "brisel_ui/motion/spring.h"

#include <cmath>

namespace brisel {

Spring::Spring(TickerProvider& tickers, double value, double rest)
    : _rest(rest), _ticker(tickers.createTicker([this](TickerDuration elapsed) { tick(elapsed); })), _value(value) {}

Spring::~Spring() {
  // The ticker goes first, then the listeners (with the notifier).
  _ticker.reset();
}

double Spring::velocity() const { return _simulation ? _simulation->dx(_elapsed - _start) : 0; }

double Spring::acceleration() const {
  if (!_simulation || !_description) return 0;
  return (_description->stiffness * (_target - _value) - _description->damping * velocity()) / _description->mass;
}

void Spring::animateTo(const SpringDescription& description, double target) {
  const double from = _value;
  const double speed = velocity();
  const Tolerance tolerance{.distance = _rest,
                            .time = 0.001,
                            .velocity = std::sqrt(description.stiffness / description.mass) * _rest};
  _simulation.emplace(description, from, target, speed, tolerance);
  _description = description;
  _target = target;
  if (!_ticker->isActive()) {
    _start = 0;
    _elapsed = 0;
    _ticker->start();
  } else {
    _start = _elapsed;
  }
}

void Spring::jumpTo(double value) {
  _simulation.reset();
  _ticker->stop();
  _value = value;
  notifyListeners();
}

void Spring::tick(TickerDuration elapsed) {
  _elapsed = double(elapsed.count()) / 1e6;
  const double t = _elapsed - _start;
  if (_simulation->isDone(t)) {
    _value = _target;
    _simulation.reset();
    _ticker->stop();
  } else {
    _value = _simulation->x(t);
  }
  notifyListeners();
}

}  // namespace brisel
