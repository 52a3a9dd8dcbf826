#pragma once

// Easing curves: maps of the unit interval that keep 0 and 1 in place.

#include "brisel_ui/motion/spring_simulation.h"

namespace brisel {

class Curve {
 public:
  virtual ~Curve() = default;
  // 0 and 1 map to themselves; other inputs go through the curve.
  double transform(double t) const;

 protected:
  virtual double transformInternal(double t) const = 0;
};

class LinearCurve final : public Curve {
 protected:
  double transformInternal(double t) const override { return t; }
};

// A cubic Bézier from (0, 0) to (1, 1) with control points (a, b) and (c, d).
class CubicCurve final : public Curve {
 public:
  constexpr CubicCurve(double a, double b, double c, double d) : _a(a), _b(b), _c(c), _d(d) {}

 protected:
  double transformInternal(double t) const override;

 private:
  double _a, _b, _c, _d;
};

// The curve run inside [begin, end] of the input, clamped outside it.
class Interval final : public Curve {
 public:
  Interval(double begin, double end, const Curve& curve);

 protected:
  double transformInternal(double t) const override;

 private:
  double _begin, _end;
  const Curve* _curve;
};

// The curve played backwards and upside down: t ↦ 1 − curve(1 − t).
class FlippedCurve final : public Curve {
 public:
  explicit FlippedCurve(const Curve& curve) : _curve(&curve) {}

 protected:
  double transformInternal(double t) const override { return 1 - _curve->transform(1 - t); }

 private:
  const Curve* _curve;
};

// A spring from rest at 0 towards 1, sampled over `span` seconds of its run and corrected
// linearly so that it ends exactly at 1; it may overshoot on the way.
class SpringCurve final : public Curve {
 public:
  SpringCurve(const SpringDescription& spring, double span);

 protected:
  double transformInternal(double t) const override;

 private:
  SpringSimulation _simulation;
  double _span;
  double _residual;
};

// An oscillation that overshoots 1 and settles on it: 2^(−10t)·sin((t − period/4)·2π/period) + 1.
class ElasticOutCurve final : public Curve {
 public:
  explicit constexpr ElasticOutCurve(double period = 0.4) : _period(period) {}

 protected:
  double transformInternal(double t) const override;

 private:
  double _period;
};

namespace curves {

inline const LinearCurve kLinear;
inline const CubicCurve kEase(0.25, 0.1, 0.25, 1);
inline const CubicCurve kEaseIn(0.42, 0, 1, 1);
inline const CubicCurve kEaseOut(0, 0, 0.58, 1);
inline const CubicCurve kEaseInOut(0.42, 0, 0.58, 1);
inline const CubicCurve kEaseInCubic(0.55, 0.055, 0.675, 0.19);
inline const CubicCurve kEaseOutCubic(0.215, 0.61, 0.355, 1);
inline const CubicCurve kEaseInOutCubic(0.645, 0.045, 0.355, 1);
inline const CubicCurve kEaseInBack(0.6, -0.28, 0.735, 0.045);
inline const CubicCurve kEaseOutBack(0.175, 0.885, 0.32, 1.275);
inline const CubicCurve kDecelerate(0, 0, 0.2, 1);
inline const CubicCurve kAccelerate(0.4, 0, 1, 1);
inline const CubicCurve kStandardDecelerate(0, 0, 0, 1);
inline const CubicCurve kStandardAccelerate(0.3, 0, 1, 1);
inline const CubicCurve kEmphasizedDecelerate(0.05, 0.7, 0.1, 1);
// The older standard easing that some kit pieces keep.
inline const CubicCurve kLegacy(0.4, 0, 0.2, 1);

}  // namespace curves

}  // namespace brisel
