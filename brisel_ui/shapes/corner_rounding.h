#pragma once

namespace brisel {

// How a polygon corner is rounded: the radius of the arc that replaces it, and how far
// (0 = a pure arc, 1 = fully) the rounding stretches into the sides with smooth flanks.
struct CornerRounding {
  double radius = 0;
  double smoothing = 0;

  static constexpr CornerRounding unrounded() { return {0, 0}; }

  friend constexpr bool operator==(CornerRounding a, CornerRounding b) {
    return a.radius == b.radius && a.smoothing == b.smoothing;
  }
};

}  // namespace brisel
