#pragma once

// Prints, after the usual table, each measured benchmark's time as a ratio of a baseline
// measured in the same run.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <map>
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
    for (const auto& run : runs)
      if (run.run_type == Run::RT_Iteration) _nanos[run.benchmark_name()] = run.GetAdjustedRealTime();
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n");
    if (_header) _header();
    for (const auto& r : _ratios) {
      const double base = _nanos[r.baseline];
      const double time = _nanos[r.measured];
      if (base > 0 && time > 0) std::printf("%s: ratio %.2f\n", r.label.c_str(), time / base);
    }
  }

 private:
  std::vector<Ratio> _ratios;
  std::function<void()> _header;
  std::map<std::string, double> _nanos;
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
