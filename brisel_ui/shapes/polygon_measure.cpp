#include "brisel_ui/shapes/polygon_measure.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

#include "brisel_ui/shapes/rounded_polygon.h"
#include "brisel_ui/shapes/shape_utils.h"

namespace brisel {

namespace {

struct ChordWalk {
  double parameter;
  double length;
};

// Walks the three chords of a cubic until `remaining` is used up.
ChordWalk walkChords(const Cubic& cubic, double remaining) {
  Point previous = cubic.start();
  double total = 0;
  for (int i = 1; i <= 3; ++i) {
    const Point next = cubic.pointAt(i / 3.0);
    const double d = (next - previous).length();
    if (remaining <= d) return {i / 3.0 - (1.0 - remaining / d) / 3.0, total + remaining};
    remaining -= d;
    total += d;
    previous = next;
  }
  return {1.0, total};
}

}  // namespace

double LengthMeasurer::lengthOf(const Cubic& cubic) const {
  return walkChords(cubic, std::numeric_limits<double>::infinity()).length;
}

double LengthMeasurer::progressAtLength(const Cubic& cubic, double length) const {
  return walkChords(cubic, length).parameter;
}

const LengthMeasurer& LengthMeasurer::instance() {
  static const LengthMeasurer measurer;
  return measurer;
}

MeasuredCubic::MeasuredCubic(const Measurer& measurer, Cubic cubic, double startOutlineProgress,
                             double endOutlineProgress)
    : _measurer(&measurer),
      _cubic(cubic),
      _measuredSize(measurer.lengthOf(cubic)),
      _start(startOutlineProgress),
      _end(endOutlineProgress) {}

std::pair<MeasuredCubic, MeasuredCubic> MeasuredCubic::cutAt(double progress) const {
  const double x = std::clamp(progress, _start, _end);
  const double t = _measurer->progressAtLength(_cubic, (x - _start) / (_end - _start) * _measuredSize);
  if (!(t >= 0 && t <= 1)) throw std::invalid_argument("Cubic cut point is expected to be between 0 and 1.");
  const auto [first, second] = _cubic.splitAt(t);
  return {MeasuredCubic(*_measurer, first, _start, x), MeasuredCubic(*_measurer, second, x, _end)};
}

MeasuredCubic MeasuredCubic::withEnd(double endOutlineProgress) const {
  if (endOutlineProgress < _start)
    throw std::invalid_argument("endOutlineProgress is expected to be equal or greater than startOutlineProgress");
  return MeasuredCubic(*_measurer, _cubic, _start, endOutlineProgress);
}

MeasuredPolygon::MeasuredPolygon(const Measurer& measurer, std::vector<ProgressableFeature> features,
                                 const std::vector<Cubic>& cubics, const std::vector<double>& outlineProgress)
    : _measurer(&measurer), _features(std::move(features)) {
  double start = 0;
  for (std::size_t i = 0; i < cubics.size(); ++i) {
    if (outlineProgress[i + 1] - outlineProgress[i] > kDistanceEpsilon) {
      _cubics.emplace_back(measurer, cubics[i], start, outlineProgress[i + 1]);
      start = outlineProgress[i + 1];
    }
  }
  if (!_cubics.empty()) _cubics.back() = _cubics.back().withEnd(1.0);
}

MeasuredPolygon MeasuredPolygon::measure(const Measurer& measurer, const RoundedPolygon& polygon) {
  std::vector<Cubic> cubics;
  std::vector<std::pair<FeaturePtr, std::size_t>> corners;
  for (const FeaturePtr& feature : polygon.features()) {
    const auto& curves = feature->curves();
    if (feature->isCorner()) corners.emplace_back(feature, cubics.size() + curves.size() / 2);
    cubics.insert(cubics.end(), curves.begin(), curves.end());
  }

  std::vector<double> sums{0.0};
  sums.reserve(cubics.size() + 1);
  for (const Cubic& c : cubics) {
    const double length = measurer.lengthOf(c);
    if (length < 0) throw StateError("Measured cubic is expected to be greater or equal to zero");
    sums.push_back(sums.back() + length);
  }
  const double total = sums.back();
  std::vector<double> progress;
  progress.reserve(sums.size());
  for (double s : sums) progress.push_back(s / total);

  std::vector<ProgressableFeature> features;
  features.reserve(corners.size());
  for (const auto& [feature, middle] : corners)
    features.push_back({wrapUnit((progress[middle] + progress[middle + 1]) / 2), feature});
  return MeasuredPolygon(measurer, std::move(features), cubics, progress);
}

std::optional<MeasuredCubic> MeasuredPolygon::pieceAt(std::size_t index) const {
  if (index >= _cubics.size()) return std::nullopt;
  return _cubics[index];
}

MeasuredPolygon MeasuredPolygon::shiftedTo(double x) const {
  if (x < 0 || x > 1) throw std::invalid_argument("Cutting point is expected to be between 0 and 1");
  const std::size_t n = _cubics.size();
  if (x < kDistanceEpsilon || n == 0) return *this;

  std::size_t t = 0;
  while (t < n && !(_cubics[t].startOutlineProgress() <= x && x <= _cubics[t].endOutlineProgress())) ++t;
  if (t == n) t = n - 1;  // cannot happen: the pieces cover 0..1 without gaps
  const auto [b1, b2] = _cubics[t].cutAt(x);

  std::vector<Cubic> cubics{b2.cubic()};
  for (std::size_t i = 1; i < n; ++i) cubics.push_back(_cubics[(t + i) % n].cubic());
  cubics.push_back(b1.cubic());

  std::vector<double> progress{0.0};
  for (std::size_t k = 1; k <= n; ++k) progress.push_back(wrapUnit(_cubics[(t + k - 1) % n].endOutlineProgress() - x));
  progress.push_back(1.0);

  std::vector<ProgressableFeature> features;
  features.reserve(_features.size());
  for (const ProgressableFeature& f : _features) features.push_back({wrapUnit(f.progress - x), f.feature});
  return MeasuredPolygon(*_measurer, std::move(features), cubics, progress);
}

}  // namespace brisel
