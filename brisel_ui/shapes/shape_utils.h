#pragma once

#include <stdexcept>
#include <vector>

class QPainterPath;

namespace brisel {

class Cubic;

// Tolerances of the shape library.
inline constexpr double kDistanceEpsilon = 1e-5;
// How far a piece must reach past the common end before a morph cuts it.
inline constexpr double kCutEpsilon = 1e-6;
// Smallest sine of a corner angle that is rounded; smallest mapper segment interpolated.
inline constexpr double kRelaxedDistanceEpsilon = 0.001;
// Cosine above which an arc is drawn as a straight segment.
inline constexpr double kArcStraightCosine = 0.999;

// A call made in a state where it cannot work; invalid input raises std::invalid_argument.
class StateError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

// x taken into [0, 1); a tiny negative x whose remainder rounds up to 1 comes out as 0.
double wrapUnit(double x);
// Distance between two positions on a loop of length 1.
double progressDistance(double a, double b);
// Whether x lies in [from, to] on the loop; the range may wrap past 1.
bool isProgressBetween(double x, double from, double to);

// Move to the first start, one cubic segment per curve, close. The list must not be empty.
QPainterPath curvesToPath(const std::vector<Cubic>& curves);

}  // namespace brisel
