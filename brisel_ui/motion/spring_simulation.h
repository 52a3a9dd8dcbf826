#pragma once

// Damped springs: their descriptions, the simulation of one run from a value and a velocity
// to an end, and the forms the kit builds on it.

#include <chrono>

namespace brisel {

// Mass, stiffness and damping of a spring.
struct SpringDescription {
  double mass = 1;
  double stiffness = 0;
  double damping = 0;

  // A spring that settles in about `seconds`, overshooting by `bounce` (0 none, towards 1
  // more; negative bounces are slower than critical): mass 1, stiffness (2π / d)², damping
  // 2ζ√stiffness with ζ = 1 − bounce for bounce > 0, else 1 / (1 + bounce).
  static SpringDescription fromDuration(double seconds, double bounce = 0);

  // ζ = damping / (2√(stiffness × mass)).
  double dampingRatio() const;

  friend bool operator==(const SpringDescription&, const SpringDescription&) = default;
};

// When a simulation counts as finished: within `distance` of its end and slower than
// `velocity`. `time` is the precision callers sample it at.
struct Tolerance {
  double distance = 1e-3;
  double time = 1e-3;
  double velocity = 1e-3;
};

// One run of a spring from `start` with `velocity` towards `end`: under-, critically or
// over-damped as its description makes it. Times are seconds since the run began.
class SpringSimulation {
 public:
  SpringSimulation(const SpringDescription& spring, double start, double end, double velocity,
                   const Tolerance& tolerance = {}, bool snapToEnd = false);

  double x(double time) const;
  double dx(double time) const;
  bool isDone(double time) const;

  double end() const { return _end; }
  const Tolerance& tolerance() const { return _tolerance; }

 private:
  enum class Kind { critical, over, under };
  // Offset from the end and its derivative.
  double offset(double t) const;
  double offsetVelocity(double t) const;

  double _end;
  Tolerance _tolerance;
  bool _snapToEnd;
  Kind _kind;
  double _r1 = 0;
  double _r2 = 0;  // the second root (over-damped) or the angular frequency (under-damped)
  double _c1 = 0;
  double _c2 = 0;
};

// A spring run that ends the first time its value reaches or passes the target: the tail
// of small swings around the target is not played. Values and velocities are the spring's.
class ArrivingSimulation {
 public:
  ArrivingSimulation(const SpringSimulation& spring, double target);

  double x(double time) const { return _spring.x(time); }
  double dx(double time) const { return _spring.dx(time); }
  bool isDone(double time) const;
  const Tolerance& tolerance() const { return _spring.tolerance(); }

 private:
  SpringSimulation _spring;
  double _target;
  double _start;
};

// How long the spring takes from 0 to 1 starting at `velocity`: the first whole millisecond
// at which it is within 0.001 of 1 and slower than 0.01.
std::chrono::milliseconds settleTime(const SpringDescription& spring, double velocity = 0);

// A raw overshoot `d` pulled back towards a limit m > 0: m × (1 − 1 / (|d| × 0.55 / m + 1))
// with the sign of d. Grows like 0.55 × d near 0 and never reaches m.
double rubberBand(double d, double m);

}  // namespace brisel
