#include "brisel_ui/shapes/feature_mapping.h"

#include <algorithm>
#include <cmath>

#include "brisel_ui/shapes/shape_utils.h"

namespace brisel {

namespace {

const CornerFeature* asCorner(const ProgressableFeature& f) {
  return f.feature->isCorner() ? static_cast<const CornerFeature*>(f.feature.get()) : nullptr;
}

// The midpoint between where a feature starts and where it ends.
Point representativePoint(const Feature& feature) {
  const Point a = feature.curves().front().start();
  const Point b = feature.curves().back().end();
  return (a + b) / 2;
}

// Accepted pairs, sorted by source progress; each corner on either side is used once.
class MappingHelper {
 public:
  void tryAdd(const ProgressableFeature& a, std::size_t aIndex, const ProgressableFeature& b, std::size_t bIndex) {
    if (_usedSource[aIndex] || _usedTarget[bIndex]) return;

    const auto it = std::lower_bound(_pairs.begin(), _pairs.end(), a.progress,
                                     [](const auto& pair, double value) { return pair.first < value; });
    if (it != _pairs.end() && it->first == a.progress)
      throw StateError("There can't be two features with the same progress.");
    const std::size_t k = std::size_t(it - _pairs.begin());

    const std::size_t n = _pairs.size();
    if (n > 0) {
      const auto& before = _pairs[(k + n - 1) % n];
      const auto& after = _pairs[k % n];
      if (progressDistance(a.progress, before.first) < kDistanceEpsilon ||
          progressDistance(a.progress, after.first) < kDistanceEpsilon ||
          progressDistance(b.progress, before.second) < kDistanceEpsilon ||
          progressDistance(b.progress, after.second) < kDistanceEpsilon)
        return;
      // The targets must stay in the same cyclic order as the sources.
      if (n > 1 && !isProgressBetween(b.progress, before.second, after.second)) return;
    }

    _pairs.insert(_pairs.begin() + std::ptrdiff_t(k), {a.progress, b.progress});
    _usedSource[aIndex] = true;
    _usedTarget[bIndex] = true;
  }

  MappingHelper(std::size_t sources, std::size_t targets) : _usedSource(sources), _usedTarget(targets) {}
  const std::vector<std::pair<double, double>>& pairs() const { return _pairs; }

 private:
  std::vector<std::pair<double, double>> _pairs;
  std::vector<bool> _usedSource;
  std::vector<bool> _usedTarget;
};

// A single matched pair and the pair half-way round both outlines.
DoubleMapper withAntipode(double a, double b) {
  return DoubleMapper({{a, b}, {std::fmod(a + 0.5, 1.0), std::fmod(b + 0.5, 1.0)}});
}

}  // namespace

DoubleMapper matchFeatures(const std::vector<ProgressableFeature>& features1,
                           const std::vector<ProgressableFeature>& features2) {
  std::vector<ProgressableFeature> corners1;
  std::vector<ProgressableFeature> corners2;
  for (const auto& f : features1)
    if (asCorner(f)) corners1.push_back(f);
  for (const auto& f : features2)
    if (asCorner(f)) corners2.push_back(f);

  struct Candidate {
    DistanceVertex vertex;
    std::size_t firstIndex;
    std::size_t secondIndex;
  };
  std::vector<Candidate> candidates;
  for (std::size_t i = 0; i < corners1.size(); ++i) {
    for (std::size_t j = 0; j < corners2.size(); ++j) {
      if (asCorner(corners1[i])->isConvex() != asCorner(corners2[j])->isConvex()) continue;
      const Point d = representativePoint(*corners1[i].feature) - representativePoint(*corners2[j].feature);
      candidates.push_back({{d.dot(d), corners1[i], corners2[j]}, i, j});
    }
  }
  std::sort(candidates.begin(), candidates.end(),
            [](const Candidate& a, const Candidate& b) { return a.vertex.distance < b.vertex.distance; });

  if (candidates.empty()) return DoubleMapper({{0.0, 0.0}, {0.5, 0.5}});
  if (candidates.size() == 1)
    return withAntipode(candidates[0].vertex.first.progress, candidates[0].vertex.second.progress);

  MappingHelper helper(corners1.size(), corners2.size());
  for (const Candidate& c : candidates)
    helper.tryAdd(c.vertex.first, c.firstIndex, c.vertex.second, c.secondIndex);
  // Several candidates may all share one corner (a shape with a single corner of one kind):
  // one pair alone is no valid mapping, so it gets its antipode like a lone candidate.
  if (helper.pairs().size() == 1) return withAntipode(helper.pairs()[0].first, helper.pairs()[0].second);
  return DoubleMapper(helper.pairs());
}

}  // namespace brisel
