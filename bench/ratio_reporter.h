#pragma once

// Prints, after the usual table, each measured benchmark's time as a ratio of a baseline
// measured in the same run. Both sides are the median over the repetitions
// (--benchmark_repetitions), in the same unit whatever unit each benchmark reports in. A
// benchmark that measures both sides itself, in turn, reports their ratio as its counter
// kRatioCounter; its line is the median of that counter.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace korvel::bench {

inline constexpr const char* kRatioCounter = "ratio";

struct Ratio {
  std::string label;     // what the line says
  std::string measured;  // benchmark name
  std::string baseline;  // benchmark name; none when `measured` reports kRatioCounter
};

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter(std::vector<Ratio> ratios, std::function<void()> header);

  void ReportRuns(const std::vector<Run>& runs) override;
  void Finalize() override;

  // The median time of a benchmark in seconds: the library's own median when it computed
  // one (several repetitions), else the median of the repetitions it reported.
  std::optional<double> median(const std::string& name) const;
  // The median of a benchmark's kRatioCounter over its repetitions.
  std::optional<double> reportedRatio(const std::string& name) const;

 private:
  struct Times {
    std::vector<double> repetitions;
    std::optional<double> median;
    std::vector<double> ratios;
  };

  std::vector<Ratio> _ratios;
  std::function<void()> _header;
  std::map<std::string, Times> _times;
};

// Runs `measured` and `baseline` once per iteration, their order alternating so that a busy
// machine slows both alike, and answers the seconds each took in all.
template <typename Measured, typename Baseline>
std::pair<double, double> timeInTurn(benchmark::State& state, Measured&& measured, Baseline&& baseline) {
  using Clock = std::chrono::steady_clock;
  const auto timed = [](auto&& run) {
    const auto start = Clock::now();
    run();
    return std::chrono::duration<double>(Clock::now() - start).count();
  };
  double measuredSeconds = 0, baselineSeconds = 0;
  bool measuredFirst = true;
  for (auto _ : state) {
    if (measuredFirst) {
      measuredSeconds += timed(measured);
      baselineSeconds += timed(baseline);
    } else {
      baselineSeconds += timed(baseline);
      measuredSeconds += timed(measured);
    }
    measuredFirst = !measuredFirst;
  }
  return {measuredSeconds, baselineSeconds};
}

// The main of a benchmark executable that reports ratios.
int runWithRatios(int argc, char** argv, std::vector<Ratio> ratios, std::function<void()> header = {});
// The same for benchmarks that take turns, repetition by repetition, so that the load of the
// machine weighs on all alike; options given on the command line come after these and win.
int runInTurns(int argc, char** argv, int repetitions, std::vector<Ratio> ratios, std::function<void()> header = {});

}  // namespace korvel::bench
