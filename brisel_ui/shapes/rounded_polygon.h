#pragma once

#include <array>
#include <optional>
#include <vector>

#include "brisel_ui/shapes/corner_rounding.h"
#include "brisel_ui/shapes/features.h"

class QPainterPath;

namespace brisel {

// A closed outline from a list of vertices whose corners may be replaced by circular arcs
// with optional smooth flanks. Holds the outline as features (corner of vertex 0, side to
// vertex 1, corner of vertex 1, ...) for matching, and as one closed chain of cubics for
// drawing. Immutable once built, so presets and morph inputs are shared freely.
class RoundedPolygon {
 public:
  // Assembles the outline from features (at least two; std::invalid_argument otherwise).
  RoundedPolygon(std::vector<FeaturePtr> features, Point center);

  // `vertices` is x0, y0, x1, y1, ...; an entry of `perVertexRounding` that is absent falls
  // back to `rounding`; the centre defaults to the mean of the vertices. Bad input raises
  // std::invalid_argument.
  static RoundedPolygon fromVertices(const std::vector<double>& vertices, CornerRounding rounding = {},
                                     const std::optional<std::vector<std::optional<CornerRounding>>>&
                                         perVertexRounding = std::nullopt,
                                     std::optional<Point> center = std::nullopt);

  const std::vector<FeaturePtr>& features() const { return _features; }
  const std::vector<Cubic>& curves() const { return _curves; }
  Point center() const { return _center; }
  double centerX() const { return _center.x; }
  double centerY() const { return _center.y; }

  // (min x, min y, max x, max y) of the outline's cubics, control points included.
  std::array<double, 4> bounds() const;
  // Scaled and moved so that the longer extent fills 0..1 and the shorter one is centred.
  RoundedPolygon fitToUnitSquare() const;
  RoundedPolygon mapped(const PointTransform& transform) const;
  QPainterPath toPath() const;

 private:
  std::vector<FeaturePtr> _features;
  Point _center;
  std::vector<Cubic> _curves;
};

namespace detail {
// One entry of a repeated polygon: a point and the rounding of its corner.
struct PointNRound {
  Point point;
  CornerRounding rounding;
};
}  // namespace detail

// A star of `n` outer points about the origin, every vertex rounded alike.
RoundedPolygon starPolygon(int n, double radius = 1.0, double innerRadius = 0.8,
                           CornerRounding rounding = {0.5, 0.0});
// The circle of radius 0.5 about (0.5, 0.5), from ten rounded vertices.
RoundedPolygon circlePolygon();
// The entries repeated `reps` times around (0.5, 0.5); with mirroring every other section
// is the mirror image of the one before it.
RoundedPolygon repeatedPolygon(const std::vector<detail::PointNRound>& points, int reps, bool mirroring = false);

}  // namespace brisel
