#include "brisel_ui/shapes/float_mapping.h"

#include <stdexcept>
#include <string>

#include "brisel_ui/shapes/shape_utils.h"
#include "platform/records/record.h"

namespace brisel {

namespace {

std::string listing(const std::vector<double>& values) {
  std::string out;
  for (double v : values) {
    if (!out.empty()) out += ", ";
    out += korvel::records::textOf(v);
  }
  return out;
}

void validateProgress(const std::vector<double>& values) {
  if (values.empty()) throw std::invalid_argument("List is empty.");
  double prev = values.back();
  int wraps = 0;
  for (double v : values) {
    if (v < 0 || v >= 1)
      throw std::invalid_argument("FloatMapping - Progress outside of range: " + listing(values));
    if (progressDistance(v, prev) <= kDistanceEpsilon)
      throw std::invalid_argument("FloatMapping - Progress repeats a value: " + listing(values));
    if (v < prev && ++wraps > 1)
      throw std::invalid_argument("FloatMapping - Progress wraps more than once: " + listing(values));
    prev = v;
  }
}

double linearMap(const std::vector<double>& xs, const std::vector<double>& ys, double x) {
  const std::size_t n = xs.size();
  std::size_t i = 0;
  while (i < n && !isProgressBetween(x, xs[i], xs[(i + 1) % n])) ++i;
  if (i == n) throw StateError("segmentStartIndex not found.");
  const std::size_t e = (i + 1) % n;
  const double sx = wrapUnit(xs[e] - xs[i]);
  const double sy = wrapUnit(ys[e] - ys[i]);
  const double position = sx < kRelaxedDistanceEpsilon ? 0.5 : wrapUnit(x - xs[i]) / sx;
  return wrapUnit(ys[i] + sy * position);
}

}  // namespace

DoubleMapper::DoubleMapper(const std::vector<std::pair<double, double>>& mappings) {
  _sourceValues.reserve(mappings.size());
  _targetValues.reserve(mappings.size());
  for (const auto& [source, target] : mappings) {
    _sourceValues.push_back(source);
    _targetValues.push_back(target);
  }
  validateProgress(_sourceValues);
  validateProgress(_targetValues);
}

double DoubleMapper::map(double x) const { return linearMap(_sourceValues, _targetValues, x); }

double DoubleMapper::unmap(double x) const { return linearMap(_targetValues, _sourceValues, x); }

}  // namespace brisel
