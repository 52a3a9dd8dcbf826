#pragma once

#include "brisel_ui/shapes/rounded_polygon.h"

namespace brisel {

// The kit's preset shapes in the unit square, each built on first read and shared for the
// life of the process.
class MaterialShapes {
 public:
  static const RoundedPolygon& circle();
  static const RoundedPolygon& cookie6Sided();
  static const RoundedPolygon& cookie9Sided();
  static const RoundedPolygon& cookie12Sided();
  static const RoundedPolygon& clover4Leaf();
};

}  // namespace brisel
