#pragma once

#include <array>
#include <utility>

#include "brisel_ui/shapes/point.h"

namespace brisel {

// One cubic Bézier segment as eight numbers: start, first control, second control, end.
class Cubic {
 public:
  using Coordinates = std::array<double, 8>;

  Cubic() = default;
  explicit Cubic(const Coordinates& coordinates) : _c(coordinates) {}
  Cubic(Point start, Point control1, Point control2, Point end)
      : _c{start.x, start.y, control1.x, control1.y, control2.x, control2.y, end.x, end.y} {}

  static Cubic line(double x0, double y0, double x1, double y1);
  static Cubic line(Point from, Point to) { return line(from.x, from.y, to.x, to.y); }
  // The shorter circular arc about the centre from point 1 to point 2; a straight segment
  // when the two lie at almost the same angle.
  static Cubic arc(double centerX, double centerY, double x1, double y1, double x2, double y2);

  const Coordinates& coordinates() const { return _c; }
  Point start() const { return {_c[0], _c[1]}; }
  Point control1() const { return {_c[2], _c[3]}; }
  Point control2() const { return {_c[4], _c[5]}; }
  Point end() const { return {_c[6], _c[7]}; }

  Point pointAt(double t) const;
  std::pair<Cubic, Cubic> splitAt(double t) const;
  Cubic reversed() const { return Cubic(end(), control2(), control1(), start()); }
  // Only the end points count: control points may lie anywhere.
  bool isDegenerate() const;
  // (min x, min y, max x, max y) of the four points; the start point when degenerate.
  std::array<double, 4> bounds() const;
  Cubic mapped(const PointTransform& transform) const;

  Cubic withEnd(Point end) const { return Cubic(start(), control1(), control2(), end); }

  friend bool operator==(const Cubic& a, const Cubic& b) { return a._c == b._c; }

 private:
  Coordinates _c{};
};

}  // namespace brisel
