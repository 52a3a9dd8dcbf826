#include "brisel_ui/motion/animation_controller.h"

#include <algorithm>
#include <cmath>

namespace brisel {

AnimationController::AnimationController(TickerProvider& tickers, Duration duration, double value, double lowerBound,
                                         double upperBound)
    : _ticker(tickers.createTicker([this](TickerDuration elapsed) { tick(elapsed); })),
      _duration(duration),
      _lower(lowerBound),
      _upper(upperBound),
      _value(std::clamp(value, lowerBound, upperBound)),
      _status(_value == upperBound ? AnimationStatus::completed : AnimationStatus::dismissed) {}

AnimationController::~AnimationController() { _ticker.reset(); }

AnimationStatus AnimationController::restingStatus() const {
  if (_value == _upper) return AnimationStatus::completed;
  if (_value == _lower) return AnimationStatus::dismissed;
  return _forwards ? AnimationStatus::forward : AnimationStatus::reverse;
}

void AnimationController::setValue(double value) {
  _ticker->stop();
  _spring.reset();
  _value = std::clamp(value, _lower, _upper);
  notifyListeners();
  setStatus(restingStatus());
}

void AnimationController::setValue(double value, bool forwards) {
  _forwards = forwards;
  setValue(value);
}

void AnimationController::forward() {
  _forwards = true;
  animateTo(_upper);
}

void AnimationController::reverse() {
  _forwards = false;
  animateTo(_lower);
}

void AnimationController::animateTo(double target, std::optional<Duration> duration, const Curve& curve) {
  target = std::clamp(target, _lower, _upper);
  const bool forwards = target >= _value ? (target > _value || _forwards) : false;
  Duration runDuration{0};
  if (duration) {
    runDuration = *duration;
  } else {
    const Duration whole = forwards ? _duration : _reverseDuration.value_or(_duration);
    const double range = _upper - _lower;
    const double fraction = std::isfinite(range) && range > 0 ? std::abs(target - _value) / range : 1.0;
    runDuration = Duration(std::llround(double(whole.count()) * fraction));
  }
  run(target, runDuration, curve, forwards);
}

void AnimationController::run(double target, Duration duration, const Curve& curve, bool forwards) {
  _ticker->stop();
  _spring.reset();
  _elapsed = TickerDuration(0);
  _forwards = forwards;
  if (duration.count() <= 0 || target == _value) {
    const bool changed = _value != target;
    _value = target;
    if (changed) notifyListeners();
    setStatus(forwards ? AnimationStatus::completed : AnimationStatus::dismissed);
    return;
  }
  _from = _value;
  _to = target;
  _runDuration = duration;
  _curve = &curve;
  setStatus(forwards ? AnimationStatus::forward : AnimationStatus::reverse);
  _ticker->start();
}

void AnimationController::animateWith(const SpringDescription& spring, double target) {
  const double velocity = this->velocity();
  _ticker->stop();
  _spring.emplace(spring, _value, target, velocity);
  _forwards = target >= _value;
  _elapsed = TickerDuration(0);
  setStatus(_forwards ? AnimationStatus::forward : AnimationStatus::reverse);
  _ticker->start();
}

void AnimationController::stop() { _ticker->stop(); }

double AnimationController::velocity() const {
  if (!_ticker->isActive()) return 0;
  const double seconds = double(_elapsed.count()) / 1e6;
  if (_spring) return _spring->dx(seconds);
  const double whole = double(_runDuration.count()) / 1e6;
  if (whole <= 0) return 0;
  // The curve's slope, from a small step either side of where the run stands.
  constexpr double kStep = 1e-3;
  const double t = std::clamp(seconds / whole, 0.0, 1.0);
  const double a = std::max(t - kStep, 0.0);
  const double b = std::min(t + kStep, 1.0);
  const double slope = (_curve->transform(b) - _curve->transform(a)) / (b - a);
  return (_to - _from) * slope / whole;
}

void AnimationController::tick(TickerDuration elapsed) {
  _elapsed = elapsed;
  if (_spring) {
    const double seconds = double(elapsed.count()) / 1e6;
    const bool done = _spring->isDone(seconds);
    _value = std::clamp(done ? _spring->end() : _spring->x(seconds), _lower, _upper);
    if (done) {
      _ticker->stop();
      _spring.reset();
    }
    notifyListeners();
    if (done) setStatus(_forwards ? AnimationStatus::completed : AnimationStatus::dismissed);
    return;
  }
  const double t = std::min(1.0, double(elapsed.count()) / double(_runDuration.count()));
  _value = t >= 1 ? _to : _from + (_to - _from) * _curve->transform(t);
  if (t >= 1) _ticker->stop();
  notifyListeners();
  // A run ends completed going forward and dismissed going back, wherever it stops.
  if (t >= 1) setStatus(_forwards ? AnimationStatus::completed : AnimationStatus::dismissed);
}

void AnimationController::setStatus(AnimationStatus status) {
  if (_status == status) return;
  _status = status;
  _statusListeners.call(status);
}

CurvedAnimation::CurvedAnimation(AnimationController& parent, const Curve& curve, const Curve* reverseCurve)
    : _parent(&parent), _curve(&curve), _reverseCurve(reverseCurve) {
  updateDirection(parent.status());
  _statusHandle = parent.addStatusListener([this](AnimationStatus status) { updateDirection(status); });
}

void CurvedAnimation::updateDirection(AnimationStatus status) {
  switch (status) {
    case AnimationStatus::dismissed:
    case AnimationStatus::completed:
      _direction.reset();
      break;
    case AnimationStatus::forward:
    case AnimationStatus::reverse:
      if (!_direction) _direction = status;
      break;
  }
}

double CurvedAnimation::value() const {
  const bool reverse = _reverseCurve && _direction.value_or(_parent->status()) == AnimationStatus::reverse;
  return (reverse ? _reverseCurve : _curve)->transform(_parent->value());
}

}  // namespace brisel
