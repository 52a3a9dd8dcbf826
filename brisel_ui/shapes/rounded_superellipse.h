#pragma once

// The kit's continuous-corner rectangle ("rounded superellipse"): each side bulges into a
// superellipse that flows into a circular arc at the corner, so the curvature grows
// gradually instead of jumping where a plain rounded rectangle's arc starts. Every kit shape
// of that kind (cards, pills, panes, buttons) is drawn with this one builder.

#include <QPainterPath>
#include <QRectF>

#include "brisel_ui/shapes/point.h"

namespace brisel {

// Circular corner radii in the order top-left, top-right, bottom-right, bottom-left.
struct CornerRadii {
  double topLeft = 0;
  double topRight = 0;
  double bottomRight = 0;
  double bottomLeft = 0;

  static constexpr CornerRadii circular(double r) { return {r, r, r, r}; }
  friend constexpr bool operator==(const CornerRadii&, const CornerRadii&) = default;
};

// The closed outline over `rect`, clockwise from the middle of the top side. Each radius is
// clamped to [0, half the shorter side], so 1000 gives a pill; a radius that is no number is
// 0. The sides stay within 0.05 units of the exact curve. An empty rect, or one that is not
// finite, gives an empty path; callers keep the paths they paint every frame.
QPainterPath roundedSuperellipsePath(const QRectF& rect, const CornerRadii& radii);
QPainterPath roundedSuperellipsePath(const QRectF& rect, double radius);

namespace detail {

// One eighth of a corner: from the middle of a side whose half-length is a, a superellipse
// of exponent `n` up to `joint`, then a circular arc of `radius` about `center` to the
// corner's diagonal. Coordinates have the side's middle at (0, a) and the corner at (a, a).
struct SuperellipseOctant {
  Point center;
  Point joint;
  double n = 0;
  double radius = 0;
};

struct OctantShape {
  double n;
  double jointFactor;
};

// Exponent and joint position for a side-to-radius ratio, from the kit's tuned table.
OctantShape superellipseOctantShape(double ratio);
// The octant of a corner of radius r on a side of half-length a; all zero when r ≤ 0.001.
SuperellipseOctant superellipseOctant(double a, double r);

}  // namespace detail

}  // namespace brisel
