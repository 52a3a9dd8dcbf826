// Compiled once for all benches rather than inline in each of them.
#include "bench/ratio_reporter.h"

namespace korvel::bench {
namespace {

std::optional<double> medianOf(std::vector<double> values) {
  if (values.empty()) return std::nullopt;
  const std::size_t mid = values.size() / 2;
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(mid), values.end());
  if (values.size() % 2 == 1) return values[mid];
  const double upper = values[mid];
  return (upper + *std::max_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(mid))) / 2;
}

}  // namespace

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
      if (auto ratio = run.counters.find(kRatioCounter); ratio != run.counters.end())
        times.ratios.push_back(ratio->second.value);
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
    if (r.baseline.empty()) {
      if (const auto ratio = reportedRatio(r.measured))
        std::printf("%s: ratio %.2f\n", r.label.c_str(), *ratio);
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
    if (*base <= 0) {
      // A floor that took no measurable time (a window at rest) gives no ratio; the figure stands alone.
      std::printf("%s: no ratio (%s took no time); %s took %.3g s\n", r.label.c_str(), r.baseline.c_str(),
                  r.measured.c_str(), *time);
      continue;
    }
    std::printf("%s: ratio %.2f\n", r.label.c_str(), *time / *base);
  }
}

std::optional<double> RatioReporter::median(const std::string& name) const {
  auto it = _times.find(name);
  if (it == _times.end()) return std::nullopt;
  if (it->second.median) return it->second.median;
  return medianOf(it->second.repetitions);
}

std::optional<double> RatioReporter::reportedRatio(const std::string& name) const {
  auto it = _times.find(name);
  if (it == _times.end()) return std::nullopt;
  return medianOf(it->second.ratios);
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
