#pragma once

// Prints, after the usual table, each measured benchmark's time as a ratio of a baseline
// measured in the same run, round by round: a round is one repetition
// (--benchmark_repetitions), and its ratio is the measured side's time in that repetition over
// the baseline's in the same one, in the same unit whatever unit each benchmark reports in. A
// benchmark that measures both sides itself, in turn, reports their ratio as its counter
// kRatioCounter (or a counter the line names), a round's ratio each repetition. Each line gives the median, the least and
// the most of the rounds' ratios and, where the ratio has a goal, how many rounds were within
// it: a goal is met when at least 8 rounds in 10 are, not by the median alone.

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
  // The most the ratio may be. When none is given, the one the label states as "(goal <= x"
  // or "(at most x".
  std::optional<double> goal = std::nullopt;
  // The counter that holds a round's ratio when `baseline` is none.
  std::string counter = kRatioCounter;
  // What the line calls its figure: a counter read against a goal of its own (a share of a
  // core, a frame's milliseconds) is not a ratio.
  std::string quantity = "ratio";
};

// The goal of a ratio: its own, else the one its label states.
std::optional<double> goalOf(const Ratio& ratio);
// Whether `within` rounds of `rounds` meet a goal: at least 8 in 10.
bool goalMet(std::size_t within, std::size_t rounds);
// "ratio <median> (min <a>, max <b> over <n> rounds; <k> of <n> within <goal>, met)", for the
// rounds' ratios; without a goal, without its part. Rounds of no ratio give "no rounds".
// `quantity` takes the place of "ratio".
std::string roundsText(std::vector<double> ratios, std::optional<double> goal, const std::string& quantity = "ratio");
// The median of some values.
std::optional<double> medianOf(std::vector<double> values);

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
  // A benchmark's kRatioCounter (or another counter) in each of its repetitions, in their order.
  std::vector<double> reportedRatios(const std::string& name, const std::string& counter = kRatioCounter) const;
  // A benchmark's time in seconds in each of its repetitions, in their order.
  std::vector<double> repetitions(const std::string& name) const;
  // The rounds' ratios of a line: its kRatioCounter in each repetition, or the measured side's
  // time over the baseline's repetition by repetition (rounds of a baseline that took no time
  // give none).
  std::vector<double> rounds(const Ratio& ratio) const;

 private:
  struct Times {
    std::vector<double> repetitions;
    std::optional<double> median;
    std::map<std::string, std::vector<double>> counters;
  };

  std::vector<Ratio> _ratios;
  std::function<void()> _header;
  std::map<std::string, Times> _times;
};

// Runs `measured` and `baseline` once per iteration, their order alternating so that a busy
// machine slows both alike, and answers the seconds each took in all. `untimed` runs first in
// every iteration, outside both clocks: the preparing and the releasing that neither side
// counts.
template <typename Measured, typename Baseline, typename Untimed>
std::pair<double, double> timeInTurn(benchmark::State& state, Measured&& measured, Baseline&& baseline,
                                     Untimed&& untimed) {
  using Clock = std::chrono::steady_clock;
  const auto timed = [](auto&& run) {
    const auto start = Clock::now();
    run();
    return std::chrono::duration<double>(Clock::now() - start).count();
  };
  double measuredSeconds = 0, baselineSeconds = 0;
  bool measuredFirst = true;
  for (auto _ : state) {
    untimed();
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

template <typename Measured, typename Baseline>
std::pair<double, double> timeInTurn(benchmark::State& state, Measured&& measured, Baseline&& baseline) {
  return timeInTurn(state, measured, baseline, [] {});
}

// The main of a benchmark executable that reports ratios.
int runWithRatios(int argc, char** argv, std::vector<Ratio> ratios, std::function<void()> header = {});
// The same for benchmarks that take turns, repetition by repetition, so that the load of the
// machine weighs on all alike; options given on the command line come after these and win.
int runInTurns(int argc, char** argv, int repetitions, std::vector<Ratio> ratios, std::function<void()> header = {});

}  // namespace korvel::bench
