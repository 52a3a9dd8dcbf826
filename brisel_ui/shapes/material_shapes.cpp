#include "brisel_ui/shapes/material_shapes.h"

#include <cmath>
#include <numbers>

namespace brisel {

namespace {

// Turns the star's first outer point, at angle 0, to the top of the shape.
RoundedPolygon rotatedToTop(const RoundedPolygon& polygon) {
  const double a = -std::numbers::pi / 2;
  const double c = std::cos(a);
  const double s = std::sin(a);
  return polygon.mapped([c, s](double x, double y) { return Point{x * c - y * s, x * s + y * c}; });
}

}  // namespace

const RoundedPolygon& MaterialShapes::circle() {
  static const RoundedPolygon shape = circlePolygon();
  return shape;
}

const RoundedPolygon& MaterialShapes::cookie6Sided() {
  static const RoundedPolygon shape =
      repeatedPolygon({{{0.723, 0.884}, {0.394, 0}}, {{0.5, 1.099}, {0.398, 0}}}, 6).fitToUnitSquare();
  return shape;
}

const RoundedPolygon& MaterialShapes::cookie9Sided() {
  static const RoundedPolygon shape = rotatedToTop(starPolygon(9)).fitToUnitSquare();
  return shape;
}

const RoundedPolygon& MaterialShapes::cookie12Sided() {
  static const RoundedPolygon shape = rotatedToTop(starPolygon(12)).fitToUnitSquare();
  return shape;
}

const RoundedPolygon& MaterialShapes::clover4Leaf() {
  static const RoundedPolygon shape =
      repeatedPolygon({{{0.5, 0.074}, {0, 0}}, {{0.725, -0.099}, {0.476, 0}}}, 4, true).fitToUnitSquare();
  return shape;
}

}  // namespace brisel
