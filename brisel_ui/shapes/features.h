#pragma once

#include <memory>
#include <vector>

#include "brisel_ui/shapes/cubic.h"

namespace brisel {

// A piece of an outline: the side between two corners, or the curves that replace a
// vertex. Only corners take part in matching two shapes.
class Feature {
 public:
  explicit Feature(std::vector<Cubic> curves) : _curves(std::move(curves)) {}
  virtual ~Feature() = default;

  const std::vector<Cubic>& curves() const { return _curves; }
  virtual bool isCorner() const = 0;
  // The same kind of feature with every curve mapped.
  virtual std::shared_ptr<const Feature> mapped(const PointTransform& transform) const = 0;

 protected:
  std::vector<Cubic> mappedCurves(const PointTransform& transform) const;

 private:
  std::vector<Cubic> _curves;
};

using FeaturePtr = std::shared_ptr<const Feature>;

class EdgeFeature final : public Feature {
 public:
  using Feature::Feature;
  bool isCorner() const override { return false; }
  FeaturePtr mapped(const PointTransform& transform) const override;
};

class CornerFeature final : public Feature {
 public:
  CornerFeature(std::vector<Cubic> curves, bool isConvex) : Feature(std::move(curves)), _isConvex(isConvex) {}
  bool isCorner() const override { return true; }
  // Whether the outline turns at this vertex in the positive sense of the cross product.
  bool isConvex() const { return _isConvex; }
  // A mapped corner keeps its convexity, even through a mirroring transform.
  FeaturePtr mapped(const PointTransform& transform) const override;

 private:
  bool _isConvex;
};

}  // namespace brisel
