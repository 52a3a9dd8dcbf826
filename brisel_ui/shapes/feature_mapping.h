#pragma once

#include <vector>

#include "brisel_ui/shapes/float_mapping.h"
#include "brisel_ui/shapes/polygon_measure.h"

namespace brisel {

// A candidate pair of corners for matching, by squared distance.
struct DistanceVertex {
  double distance;
  ProgressableFeature first;
  ProgressableFeature second;
};

// Matches the corners of two measured outlines, closest first, each used once, keeping the
// cyclic order; the result maps progress on the first outline to progress on the second.
DoubleMapper matchFeatures(const std::vector<ProgressableFeature>& features1,
                           const std::vector<ProgressableFeature>& features2);

}  // namespace brisel
