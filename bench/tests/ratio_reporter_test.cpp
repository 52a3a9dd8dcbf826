// The ratio lines judge a goal over the rounds, not by the median alone.

#include "bench/ratio_reporter.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <utility>
#include <string>
#include <vector>

namespace korvel::bench {
namespace {

using Run = benchmark::BenchmarkReporter::Run;

Run repetition(const std::string& name, double seconds, std::optional<double> ratio = std::nullopt) {
  Run run;
  run.run_name.function_name = name;
  run.run_type = Run::RT_Iteration;
  run.iterations = 1;
  run.time_unit = benchmark::kSecond;
  run.real_accumulated_time = seconds;
  run.cpu_accumulated_time = seconds;
  if (ratio) run.counters[kRatioCounter] = benchmark::Counter(*ratio);
  return run;
}

// A reporter whose table goes nowhere, fed the repetitions given.
struct Fed {
  explicit Fed(std::vector<Ratio> ratios) : reporter(std::move(ratios), {}) { reporter.SetOutputStream(&sink); }
  void feed(const std::vector<Run>& runs) {
    for (const Run& run : runs) reporter.ReportRuns({run});
  }
  std::ostringstream sink;
  RatioReporter reporter;
};

TEST(RatioReporter, CountsTheRoundsWithinTheGoalNotTheMedian) {
  struct Case {
    std::vector<double> ratios;
    std::string line;
  };
  const Case cases[] = {
      // The median is within 3, but three rounds of ten are over it.
      {{2.5, 2.6, 2.7, 2.8, 2.9, 2.95, 2.99, 3.2, 3.4, 3.6},
       "ratio 2.92 (min 2.50, max 3.60 over 10 rounds; 7 of 10 within 3, NOT met)"},
      {{2.5, 2.6, 2.7, 2.8, 2.9, 2.95, 2.99, 3.0, 3.4, 3.6},
       "ratio 2.92 (min 2.50, max 3.60 over 10 rounds; 8 of 10 within 3, met)"},
      {{3.1}, "ratio 3.10 (min 3.10, max 3.10 over 1 round; 0 of 1 within 3, NOT met)"},
      {{}, "no rounds"},
  };
  for (const Case& c : cases) EXPECT_EQ(roundsText(c.ratios, 3.0), c.line);
  EXPECT_EQ(roundsText({1.0, 2.0}, std::nullopt), "ratio 1.50 (min 1.00, max 2.00 over 2 rounds)");
  EXPECT_EQ(roundsText({1.4, 3.2, 1.5}, 3.0, "ms"), "ms 1.50 (min 1.40, max 3.20 over 3 rounds; 2 of 3 within 3, NOT met)");
}

TEST(RatioReporter, ReadsTheGoalItsLabelStates) {
  EXPECT_EQ(goalOf({.label = "a vs b (goal <= 1.5, endless)", .measured = "A"}), 1.5);
  EXPECT_EQ(goalOf({.label = "a vs b (at most 4)", .measured = "A"}), 4.0);
  EXPECT_EQ(goalOf({.label = "a vs b (goal <= 3)", .measured = "A", .goal = 2.0}), 2.0);
  EXPECT_EQ(goalOf({.label = "a vs b", .measured = "A"}), std::nullopt);
  EXPECT_TRUE(goalMet(8, 10));
  EXPECT_FALSE(goalMet(7, 10));
  EXPECT_TRUE(goalMet(6, 7));
  EXPECT_FALSE(goalMet(5, 7));
  EXPECT_FALSE(goalMet(0, 0));
}

TEST(RatioReporter, PairsTheTwoSidesRepetitionByRepetition) {
  Fed fed({});
  // The medians' ratio is 2; the rounds' ratios are 1, 4 and 2.
  fed.feed({repetition("Measured", 2), repetition("Floor", 2), repetition("Measured", 4), repetition("Floor", 1),
            repetition("Measured", 6), repetition("Floor", 3)});
  EXPECT_EQ(fed.reporter.rounds({.label = "m", .measured = "Measured", .baseline = "Floor"}),
            (std::vector<double>{1, 4, 2}));
}

TEST(RatioReporter, TakesEachRepetitionsOwnRatio) {
  Fed fed({});
  fed.feed({repetition("InTurn", 1, 2.9), repetition("InTurn", 1, 3.3), repetition("InTurn", 1, 2.8)});
  EXPECT_EQ(fed.reporter.rounds({.label = "m", .measured = "InTurn"}), (std::vector<double>{2.9, 3.3, 2.8}));
  EXPECT_EQ(fed.reporter.reportedRatio("InTurn"), 2.9);
}

TEST(RatioReporter, TakesTheRoundsOfTheCounterALineNames) {
  Fed fed({});
  std::vector<benchmark::BenchmarkReporter::Run> runs;
  for (const auto& [p50, p99] : {std::pair{1.4, 3.0}, std::pair{2.2, 4.0}}) {
    benchmark::BenchmarkReporter::Run run = repetition("Percentiles", 1);
    run.counters["p50 ratio"] = benchmark::Counter(p50);
    run.counters["p99 ratio"] = benchmark::Counter(p99);
    runs.push_back(run);
  }
  fed.feed(runs);
  EXPECT_EQ(fed.reporter.rounds({.label = "p50", .measured = "Percentiles", .counter = "p50 ratio"}),
            (std::vector<double>{1.4, 2.2}));
  EXPECT_EQ(fed.reporter.rounds({.label = "p99", .measured = "Percentiles", .counter = "p99 ratio"}),
            (std::vector<double>{3.0, 4.0}));
  EXPECT_TRUE(fed.reporter.rounds({.label = "none", .measured = "Percentiles"}).empty());
}

}  // namespace
}  // namespace korvel::bench
