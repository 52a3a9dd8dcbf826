#include "brisel_ui/shapes/morph.h"

#include <QPainterPath>
#include <algorithm>
#include <optional>

#include "brisel_ui/shapes/feature_mapping.h"
#include "brisel_ui/shapes/polygon_measure.h"
#include "brisel_ui/shapes/rounded_polygon.h"
#include "brisel_ui/shapes/shape_utils.h"

namespace brisel {

Morph::Morph(const RoundedPolygon& start, const RoundedPolygon& end) : _matches(matchCubics(start, end)) {}

std::vector<std::pair<Cubic, Cubic>> Morph::matchCubics(const RoundedPolygon& start, const RoundedPolygon& end) {
  const Measurer& measurer = LengthMeasurer::instance();
  const MeasuredPolygon m1 = MeasuredPolygon::measure(measurer, start);
  const MeasuredPolygon m2 = MeasuredPolygon::measure(measurer, end);
  const DoubleMapper mapper = matchFeatures(m1.features(), m2.features());
  const double cut = mapper.map(0);
  const MeasuredPolygon m2s = m2.shiftedTo(cut);

  std::vector<std::pair<Cubic, Cubic>> out;
  std::size_t i1 = 1;
  std::size_t i2 = 1;
  std::optional<MeasuredCubic> b1 = m1.pieceAt(0);
  std::optional<MeasuredCubic> b2 = m2s.pieceAt(0);
  while (b1 && b2) {
    const double e1 = i1 == m1.size() ? 1.0 : b1->endOutlineProgress();
    const double e2 = i2 == m2s.size() ? 1.0 : mapper.unmap(wrapUnit(b2->endOutlineProgress() + cut));
    const double m = std::min(e1, e2);

    // The piece that reaches further is cut at the nearer end; the other is used whole.
    std::optional<MeasuredCubic> piece1;
    if (e1 > m + kCutEpsilon) {
      auto [head, rest] = b1->cutAt(m);
      piece1 = head;
      b1 = rest;
    } else {
      piece1 = b1;
      b1 = m1.pieceAt(i1++);
    }
    std::optional<MeasuredCubic> piece2;
    if (e2 > m + kCutEpsilon) {
      auto [head, rest] = b2->cutAt(wrapUnit(mapper.map(m) - cut));
      piece2 = head;
      b2 = rest;
    } else {
      piece2 = b2;
      b2 = m2s.pieceAt(i2++);
    }
    out.emplace_back(piece1->cubic(), piece2->cubic());
  }
  return out;
}

std::vector<Cubic> Morph::curvesAt(double progress) const {
  std::vector<Cubic> out;
  out.reserve(_matches.size());
  for (const auto& [a, b] : _matches) {
    Cubic::Coordinates c{};
    for (std::size_t k = 0; k < 8; ++k)
      c[k] = a.coordinates()[k] * (1 - progress) + b.coordinates()[k] * progress;
    out.emplace_back(c);
  }
  // Closed exactly, whatever rounding did to the last end.
  if (!out.empty()) out.back() = out.back().withEnd(out.front().start());
  return out;
}

QPainterPath Morph::pathAt(double progress) const { return curvesToPath(curvesAt(progress)); }

}  // namespace brisel
