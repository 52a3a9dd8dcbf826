#include "brisel_ui/shapes/features.h"

namespace brisel {

std::vector<Cubic> Feature::mappedCurves(const PointTransform& transform) const {
  std::vector<Cubic> out;
  out.reserve(_curves.size());
  for (const Cubic& c : _curves) out.push_back(c.mapped(transform));
  return out;
}

FeaturePtr EdgeFeature::mapped(const PointTransform& transform) const {
  return std::make_shared<const EdgeFeature>(mappedCurves(transform));
}

FeaturePtr CornerFeature::mapped(const PointTransform& transform) const {
  return std::make_shared<const CornerFeature>(mappedCurves(transform), _isConvex);
}

}  // namespace brisel
