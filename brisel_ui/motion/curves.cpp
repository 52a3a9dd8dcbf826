#include "brisel_ui/motion/curves.h"

#include <algorithm>
#include <cmath>

namespace brisel {

double Curve::transform(double t) const {
  if (t == 0 || t == 1) return t;
  return transformInternal(t);
}

namespace {

double evaluateCubic(double a, double b, double m) {
  return 3 * a * (1 - m) * (1 - m) * m + 3 * b * (1 - m) * m * m + m * m * m;
}

}  // namespace

double CubicCurve::transformInternal(double t) const {
  // Bisection on the x polynomial; 0.001 is finer than a pixel of any kit motion.
  constexpr double kErrorBound = 0.001;
  double start = 0;
  double end = 1;
  for (int i = 0; i < 64; ++i) {
    const double midpoint = (start + end) / 2;
    const double estimate = evaluateCubic(_a, _c, midpoint);
    if (std::abs(t - estimate) < kErrorBound) return evaluateCubic(_b, _d, midpoint);
    if (estimate < t) start = midpoint;
    else end = midpoint;
  }
  return evaluateCubic(_b, _d, (start + end) / 2);
}

Interval::Interval(double begin, double end, const Curve& curve) : _begin(begin), _end(end), _curve(&curve) {}

double Interval::transformInternal(double t) const {
  const double local = std::clamp((t - _begin) / (_end - _begin), 0.0, 1.0);
  return _curve->transform(local);
}

SpringCurve::SpringCurve(const SpringDescription& spring, double span)
    : _simulation(spring, 0, 1, 0), _span(span), _residual(1 - _simulation.x(span)) {}

double SpringCurve::transformInternal(double t) const { return _simulation.x(_span * t) + _residual * t; }

}  // namespace brisel

namespace brisel {

double ElasticOutCurve::transformInternal(double t) const {
  const double s = _period / 4;
  return std::pow(2.0, -10 * t) * std::sin((t - s) * (2 * M_PI) / _period) + 1;
}

}  // namespace brisel
