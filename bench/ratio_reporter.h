#pragma once

// Prints, after the usual table, each measured benchmark's time as a ratio of a baseline
// measured in the same run. Both sides are the median over the repetitions
// (--benchmark_repetitions), in the same unit whatever unit each benchmark reports in.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace korvel::bench {

struct Ratio {
  std::string label;     // what the line says
  std::string measured;  // benchmark name
  std::string baseline;  // benchmark name
};

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter(std::vector<Ratio> ratios, std::function<void()> header)
      : _ratios(std::move(ratios)), _header(std::move(header)) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& run : runs) {
      if (run.error_occurred) continue;
      // Keyed by the name without the aggregate's suffix, so that a benchmark's repetitions
      // and its median meet under one name.
      Times& times = _times[run.run_name.str()];
      const double seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
      if (run.run_type == Run::RT_Iteration) {
        times.repetitions.push_back(seconds);
      } else if (run.aggregate_name == "median" && run.aggregate_unit == benchmark::kTime) {
        times.median = seconds;
      }
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n");
    if (_header) _header();
    for (const auto& r : _ratios) {
      const auto base = median(r.baseline);
      const auto time = median(r.measured);
      if (!base || !time || *base <= 0) {
        std::printf("%s: no ratio (%s or %s did not run)\n", r.label.c_str(), r.measured.c_str(), r.baseline.c_str());
        continue;
      }
      std::printf("%s: ratio %.2f\n", r.label.c_str(), *time / *base);
    }
  }

  // The median time of a benchmark in seconds: the library's own median when it computed
  // one (several repetitions), else the median of the repetitions it reported.
  std::optional<double> median(const std::string& name) const {
    auto it = _times.find(name);
    if (it == _times.end()) return std::nullopt;
    if (it->second.median) return it->second.median;
    std::vector<double> values = it->second.repetitions;
    if (values.empty()) return std::nullopt;
    const std::size_t mid = values.size() / 2;
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(mid), values.end());
    if (values.size() % 2 == 1) return values[mid];
    const double upper = values[mid];
    return (upper + *std::max_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(mid))) / 2;
  }

 private:
  struct Times {
    std::vector<double> repetitions;
    std::optional<double> median;
  };

  std::vector<Ratio> _ratios;
  std::function<void()> _header;
  std::map<std::string, Times> _times;
};

// The main of a benchmark executable that reports ratios.
inline int runWithRatios(int argc, char** argv, std::vector<Ratio> ratios, std::function<void()> header = {}) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter(std::move(ratios), std::move(header));
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

}  // namespace korvel::bench
