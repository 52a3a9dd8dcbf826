#include "brisel_ui/shapes/shape_utils.h"

#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "brisel_ui/shapes/cubic.h"

namespace brisel {

namespace {

double positiveModulo(double x, double divisor) {
  const double r = std::fmod(x, divisor);
  return r < 0 ? r + divisor : r;
}

}  // namespace

double wrapUnit(double x) { return positiveModulo(positiveModulo(x, 1.0) + 1.0, 1.0); }

double progressDistance(double a, double b) {
  const double d = std::abs(a - b);
  return std::min(d, 1.0 - d);
}

bool isProgressBetween(double x, double from, double to) {
  if (from <= to) return from <= x && x <= to;
  return x >= from || x <= to;
}

QPainterPath curvesToPath(const std::vector<Cubic>& curves) {
  if (curves.empty()) throw std::invalid_argument("An outline needs at least one curve.");
  QPainterPath path;
  path.moveTo(curves.front().start().x, curves.front().start().y);
  for (const Cubic& c : curves)
    path.cubicTo(c.control1().x, c.control1().y, c.control2().x, c.control2().y, c.end().x, c.end().y);
  path.closeSubpath();
  return path;
}

}  // namespace brisel
