#include "brisel_ui/motion/spring_simulation.h"

#include <cmath>
#include <numbers>

#include "brisel_ui/motion/interpolation.h"

namespace brisel {

SpringDescription SpringDescription::fromDuration(double seconds, double bounce) {
  const double stiffness = std::pow(2 * std::numbers::pi / seconds, 2);
  const double ratio = bounce > 0 ? 1 - bounce : 1 / (1 + bounce);
  return {1, stiffness, 2 * ratio * std::sqrt(stiffness)};
}

double SpringDescription::dampingRatio() const { return damping / (2 * std::sqrt(stiffness * mass)); }

SpringSimulation::SpringSimulation(const SpringDescription& spring, double start, double end, double velocity,
                                   const Tolerance& tolerance, bool snapToEnd)
    : _end(end), _tolerance(tolerance), _snapToEnd(snapToEnd) {
  const double m = spring.mass;
  const double k = spring.stiffness;
  const double c = spring.damping;
  const double distance = start - end;
  const double cmk = c * c - 4 * m * k;
  // Rounding leaves a spring built as critically damped a hair off; the critical form is the
  // exact limit of both others there and stays accurate where they would cancel.
  if (std::abs(cmk) <= 1e-12 * std::max(c * c, 4 * m * k)) {
    _kind = Kind::critical;
    _r1 = -c / (2 * m);
    _c1 = distance;
    _c2 = velocity - _r1 * distance;
  } else if (cmk > 0) {
    _kind = Kind::over;
    _r1 = (-c - std::sqrt(cmk)) / (2 * m);
    _r2 = (-c + std::sqrt(cmk)) / (2 * m);
    _c2 = (velocity - _r1 * distance) / (_r2 - _r1);
    _c1 = distance - _c2;
  } else {
    _kind = Kind::under;
    _r1 = -c / (2 * m);
    _r2 = std::sqrt(4 * m * k - c * c) / (2 * m);
    _c1 = distance;
    _c2 = (velocity - _r1 * distance) / _r2;
  }
}

double SpringSimulation::offset(double t) const {
  switch (_kind) {
    case Kind::critical:
      return (_c1 + _c2 * t) * std::exp(_r1 * t);
    case Kind::over:
      return _c1 * std::exp(_r1 * t) + _c2 * std::exp(_r2 * t);
    case Kind::under:
      return std::exp(_r1 * t) * (_c1 * std::cos(_r2 * t) + _c2 * std::sin(_r2 * t));
  }
  return 0;
}

double SpringSimulation::offsetVelocity(double t) const {
  switch (_kind) {
    case Kind::critical: {
      const double power = std::exp(_r1 * t);
      return _r1 * (_c1 + _c2 * t) * power + _c2 * power;
    }
    case Kind::over:
      return _c1 * _r1 * std::exp(_r1 * t) + _c2 * _r2 * std::exp(_r2 * t);
    case Kind::under: {
      const double power = std::exp(_r1 * t);
      const double cosine = std::cos(_r2 * t);
      const double sine = std::sin(_r2 * t);
      return power * (_c2 * _r2 * cosine - _c1 * _r2 * sine) + _r1 * power * (_c2 * sine + _c1 * cosine);
    }
  }
  return 0;
}

double SpringSimulation::x(double time) const {
  if (_snapToEnd && isDone(time)) return _end;
  return _end + offset(time);
}

double SpringSimulation::dx(double time) const {
  if (_snapToEnd && isDone(time)) return 0;
  return offsetVelocity(time);
}

bool SpringSimulation::isDone(double time) const {
  return nearZero(offset(time), _tolerance.distance) && nearZero(offsetVelocity(time), _tolerance.velocity);
}

ArrivingSimulation::ArrivingSimulation(const SpringSimulation& spring, double target)
    : _spring(spring), _target(target), _start(spring.x(0)) {}

bool ArrivingSimulation::isDone(double time) const {
  if (_spring.isDone(time)) return true;
  return _start != _target && (_spring.x(time) - _target) * (_start - _target) <= 0;
}

std::chrono::milliseconds settleTime(const SpringDescription& spring, double velocity) {
  const SpringSimulation simulation(spring, 0, 1, velocity, {.distance = 0.001, .time = 0.001, .velocity = 0.01});
  // Any damped kit spring settles within minutes; the bound only guards against an undamped one.
  constexpr int kLimitMs = 600'000;
  for (int ms = 0; ms < kLimitMs; ++ms) {
    const double t = ms / 1000.0;
    const double distance = std::abs(simulation.x(t) - 1);
    const double speed = std::abs(simulation.dx(t));
    if ((distance < 0.001 || distance == 0) && (speed < 0.01 || speed == 0)) return std::chrono::milliseconds(ms);
  }
  return std::chrono::milliseconds(kLimitMs);
}

double rubberBand(double d, double m) {
  if (d == 0) return 0;
  const double magnitude = m * (1 - 1 / (std::abs(d) * 0.55 / m + 1));
  return d < 0 ? -magnitude : magnitude;
}

}  // namespace brisel
