#pragma once

#include <utility>
#include <vector>

#include "brisel_ui/shapes/cubic.h"

class QPainterPath;

namespace brisel {

class RoundedPolygon;

// Turns one rounded polygon into another: both outlines are measured, their corners matched
// and both cut into the same number of corresponding pieces once; every progress value then
// interpolates the pieces. Build once per pair of shapes and keep it.
class Morph {
 public:
  // Passes on the errors of measuring, matching and cutting.
  Morph(const RoundedPolygon& start, const RoundedPolygon& end);

  static std::vector<std::pair<Cubic, Cubic>> matchCubics(const RoundedPolygon& start, const RoundedPolygon& end);

  const std::vector<std::pair<Cubic, Cubic>>& matches() const { return _matches; }

  // The closed outline at a progress (0 = start shape, 1 = end shape; not clamped).
  std::vector<Cubic> curvesAt(double progress) const;
  QPainterPath pathAt(double progress) const;

 private:
  std::vector<std::pair<Cubic, Cubic>> _matches;
};

}  // namespace brisel
