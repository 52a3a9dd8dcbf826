#pragma once

#include <utility>
#include <vector>

namespace brisel {

// A monotone piecewise-linear map between two loops of progress: source value i
// corresponds to target value i. Each list runs forward around the loop with at most one
// wrap past 1; anything else raises std::invalid_argument.
class DoubleMapper {
 public:
  explicit DoubleMapper(const std::vector<std::pair<double, double>>& mappings);

  double map(double x) const;
  double unmap(double x) const;

  const std::vector<double>& sourceValues() const { return _sourceValues; }
  const std::vector<double>& targetValues() const { return _targetValues; }

 private:
  std::vector<double> _sourceValues;
  std::vector<double> _targetValues;
};

}  // namespace brisel
