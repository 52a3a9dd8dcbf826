#include "brisel_ui/shapes/cubic.h"

#include <algorithm>
#include <cmath>

#include "brisel_ui/motion/interpolation.h"
#include "brisel_ui/shapes/shape_utils.h"

namespace brisel {

Cubic Cubic::line(double x0, double y0, double x1, double y1) {
  return Cubic(Coordinates{x0, y0, lerp(x0, x1, 1.0 / 3.0), lerp(y0, y1, 1.0 / 3.0), lerp(x0, x1, 2.0 / 3.0),
                           lerp(y0, y1, 2.0 / 3.0), x1, y1});
}

Cubic Cubic::arc(double centerX, double centerY, double x1, double y1, double x2, double y2) {
  const Point c{centerX, centerY};
  const Point p1{x1, y1};
  const Point p2{x2, y2};
  const Point u1 = (p1 - c).direction();
  const Point u2 = (p2 - c).direction();
  const Point r1 = u1.rotate90();
  const Point r2 = u2.rotate90();
  const double cosine = u1.dot(u2);
  if (cosine > kArcStraightCosine) return line(x1, y1, x2, y2);
  const double sign = (p2 - c).dot(r1) >= 0 ? 1.0 : -1.0;
  const double k = (p1 - c).length() * 4.0 / 3.0 *
                   (std::sqrt(2.0 * (1.0 - cosine)) - std::sqrt(1.0 - cosine * cosine)) / (1.0 - cosine) * sign;
  return Cubic(p1, p1 + r1 * k, p2 - r2 * k, p2);
}

Point Cubic::pointAt(double t) const {
  const double u = 1 - t;
  const double a = u * u * u;
  const double b = 3 * t * u * u;
  const double c = 3 * t * t * u;
  const double d = t * t * t;
  return {_c[0] * a + _c[2] * b + _c[4] * c + _c[6] * d, _c[1] * a + _c[3] * b + _c[5] * c + _c[7] * d};
}

std::pair<Cubic, Cubic> Cubic::splitAt(double t) const {
  const double u = 1 - t;
  const Point p0 = start();
  const Point p1 = control1();
  const Point p2 = control2();
  const Point p3 = end();
  const Point mid = pointAt(t);
  const Cubic first(p0, p0 * u + p1 * t, p0 * (u * u) + p1 * (2 * u * t) + p2 * (t * t), mid);
  const Cubic second(mid, p1 * (u * u) + p2 * (2 * u * t) + p3 * (t * t), p2 * u + p3 * t, p3);
  return {first, second};
}

bool Cubic::isDegenerate() const {
  return std::abs(_c[0] - _c[6]) < kDistanceEpsilon && std::abs(_c[1] - _c[7]) < kDistanceEpsilon;
}

std::array<double, 4> Cubic::bounds() const {
  if (isDegenerate()) return {_c[0], _c[1], _c[0], _c[1]};
  return {std::min({_c[0], _c[2], _c[4], _c[6]}), std::min({_c[1], _c[3], _c[5], _c[7]}),
          std::max({_c[0], _c[2], _c[4], _c[6]}), std::max({_c[1], _c[3], _c[5], _c[7]})};
}

Cubic Cubic::mapped(const PointTransform& transform) const {
  Coordinates out = _c;
  for (std::size_t i = 0; i < 8; i += 2) {
    const Point p = transform(out[i], out[i + 1]);
    out[i] = p.x;
    out[i + 1] = p.y;
  }
  return Cubic(out);
}

}  // namespace brisel
