// Compiled once for all benches rather than inline in each of them.
#include "bench/ratio_reporter.h"

#include <cstdlib>
#include <cstring>

namespace korvel::bench {

std::optional<double> medianOf(std::vector<double> values) {
  if (values.empty()) return std::nullopt;
  const std::size_t mid = values.size() / 2;
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(mid), values.end());
  if (values.size() % 2 == 1) return values[mid];
  const double upper = values[mid];
  return (upper + *std::max_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(mid))) / 2;
}

std::optional<double> goalOf(const Ratio& ratio) {
  if (ratio.goal) return ratio.goal;
  for (const char* stated : {"(goal <= ", "(at most "}) {
    const char* at = std::strstr(ratio.label.c_str(), stated);
    if (!at) continue;
    const char* number = at + std::strlen(stated);
    char* end = nullptr;
    const double goal = std::strtod(number, &end);
    if (end != number) return goal;
  }
  return std::nullopt;
}

bool goalMet(std::size_t within, std::size_t rounds) { return rounds > 0 && within * 10 >= rounds * 8; }

std::string roundsText(std::vector<double> ratios, std::optional<double> goal, const std::string& quantity) {
  if (ratios.empty()) return "no rounds";
  const auto [least, most] = std::minmax_element(ratios.begin(), ratios.end());
  char text[256];
  int n = std::snprintf(text, sizeof text, "%s %.2f (min %.2f, max %.2f over %zu round%s", quantity.c_str(), *medianOf(ratios), *least,
                        *most, ratios.size(), ratios.size() == 1 ? "" : "s");
  if (goal) {
    const auto within = static_cast<std::size_t>(
        std::count_if(ratios.begin(), ratios.end(), [&](double ratio) { return ratio <= *goal; }));
    n += std::snprintf(text + n, sizeof text - static_cast<std::size_t>(n), "; %zu of %zu within %g, %s", within,
                       ratios.size(), *goal, goalMet(within, ratios.size()) ? "met" : "NOT met");
  }
  std::snprintf(text + n, sizeof text - static_cast<std::size_t>(n), ")");
  return text;
}

RatioReporter::RatioReporter(std::vector<Ratio> ratios, std::function<void()> header)
    : _ratios(std::move(ratios)), _header(std::move(header)) {}

void RatioReporter::ReportRuns(const std::vector<Run>& runs) {
  ConsoleReporter::ReportRuns(runs);
  for (const auto& run : runs) {
    if (run.error_occurred) continue;
    // Keyed by the name without the aggregate's suffix, so that a benchmark's repetitions
    // and its median meet under one name; and without how long and how often it ran, which
    // say nothing of what it measures.
    benchmark::BenchmarkName key = run.run_name;
    key.min_time.clear();
    key.repetitions.clear();
    Times& times = _times[key.str()];
    const double seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
    if (run.run_type == Run::RT_Iteration) {
      times.repetitions.push_back(seconds);
      for (const auto& [counter, value] : run.counters) times.counters[counter].push_back(value.value);
    } else if (run.aggregate_name == "median" && run.aggregate_unit == benchmark::kTime) {
      times.median = seconds;
    }
  }
}

void RatioReporter::Finalize() {
  ConsoleReporter::Finalize();
  std::printf("\n");
  if (_header) _header();
  for (const auto& r : _ratios) {
    const auto goal = goalOf(r);
    if (r.baseline.empty()) {
      const auto ratios = reportedRatios(r.measured, r.counter);
      if (!ratios.empty())
        std::printf("%s: %s\n", r.label.c_str(), roundsText(ratios, goal, r.quantity).c_str());
      else
        std::printf("%s: no ratio (%s did not run)\n", r.label.c_str(), r.measured.c_str());
      continue;
    }
    const auto base = median(r.baseline);
    const auto time = median(r.measured);
    if (!base || !time) {
      std::printf("%s: no ratio (%s or %s did not run)\n", r.label.c_str(), r.measured.c_str(), r.baseline.c_str());
      continue;
    }
    if (const auto ratios = rounds(r); !ratios.empty()) {
      std::printf("%s: %s\n", r.label.c_str(), roundsText(ratios, goal).c_str());
      continue;
    }
    if (*base <= 0) {
      // A floor that took no measurable time (a window at rest) gives no ratio; the figure stands alone.
      std::printf("%s: no ratio (%s took no time); %s took %.3g s\n", r.label.c_str(), r.baseline.c_str(),
                  r.measured.c_str(), *time);
      continue;
    }
    // Only the aggregates were reported: no rounds to count.
    std::printf("%s: ratio %.2f (of the medians alone; no rounds reported)\n", r.label.c_str(), *time / *base);
  }
}

std::optional<double> RatioReporter::median(const std::string& name) const {
  auto it = _times.find(name);
  if (it == _times.end()) return std::nullopt;
  if (it->second.median) return it->second.median;
  return medianOf(it->second.repetitions);
}

std::optional<double> RatioReporter::reportedRatio(const std::string& name) const {
  return medianOf(reportedRatios(name));
}

std::vector<double> RatioReporter::reportedRatios(const std::string& name, const std::string& counter) const {
  auto it = _times.find(name);
  if (it == _times.end()) return {};
  const auto values = it->second.counters.find(counter);
  if (values == it->second.counters.end()) return {};
  return values->second;
}

std::vector<double> RatioReporter::repetitions(const std::string& name) const {
  auto it = _times.find(name);
  if (it == _times.end()) return {};
  return it->second.repetitions;
}

std::vector<double> RatioReporter::rounds(const Ratio& ratio) const {
  if (ratio.baseline.empty()) return reportedRatios(ratio.measured, ratio.counter);
  const auto measured = repetitions(ratio.measured);
  const auto baseline = repetitions(ratio.baseline);
  std::vector<double> out;
  for (std::size_t i = 0; i < std::min(measured.size(), baseline.size()); ++i)
    if (baseline[i] > 0) out.push_back(measured[i] / baseline[i]);
  return out;
}

int runWithRatios(int argc, char** argv, std::vector<Ratio> ratios, std::function<void()> header) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter(std::move(ratios), std::move(header));
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

int runInTurns(int argc, char** argv, int repetitions, std::vector<Ratio> ratios, std::function<void()> header) {
  std::vector<char*> arguments(argv, argv + argc);
  std::string repeated = "--benchmark_repetitions=" + std::to_string(repetitions);
  std::string interleaved = "--benchmark_enable_random_interleaving=true";
  arguments.insert(arguments.begin() + 1, {repeated.data(), interleaved.data()});
  return runWithRatios(static_cast<int>(arguments.size()), arguments.data(), std::move(ratios), std::move(header));
}

}  // namespace korvel::bench
