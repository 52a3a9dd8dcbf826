// One frame of the kit's springs: the frame clock ticking 200 running springs, each telling a
// listener (as a widget's update() would), against the 16.7 ms budget of a 60 Hz frame.
// The baseline is the bare spring maths for the same springs, so the ratio shows what the
// clock, the tickers and the listeners add.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "bench/entry.h"
#include "brisel_ui/motion/frame_clock.h"
#include "brisel_ui/motion/motion.h"
#include "brisel_ui/motion/spring.h"
#include "brisel_ui/motion/spring_simulation.h"
#include "brisel_ui/motion/stepped_clock.h"
#include "platform/base/subscription_group.h"

namespace kit_springs_bench {

using brisel::SteppedClock;
using korvel::async::Clock;

constexpr std::chrono::microseconds kFrame{16'667};
constexpr double kFrameSeconds = 1.0 / 60;

const brisel::SpringDescription* springOf(std::size_t i) {
  static const brisel::SpringDescription* kinds[] = {&brisel::travelSpring(), &brisel::hoverSpring(),
                                                     &brisel::settleSpring(), &brisel::jellySpring(),
                                                     &brisel::pressSpring()};
  return kinds[i % std::size(kinds)];
}

void BM_SpringMathsBaseline(benchmark::State& state) {
  const auto count = std::size_t(state.range(0));
  std::vector<brisel::SpringSimulation> runs;
  for (std::size_t i = 0; i < count; ++i) runs.emplace_back(*springOf(i), 0, 100.0 + double(i), 0);
  double t = 0;
  for (auto _ : state) {
    t += kFrameSeconds;
    if (t > 0.5) t = 0;
    for (const auto& run : runs) {
      benchmark::DoNotOptimize(run.isDone(t));
      benchmark::DoNotOptimize(run.x(t));
    }
  }
  state.SetItemsProcessed(state.iterations() * std::int64_t(count));
}

void BM_SpringFrame(benchmark::State& state) {
  const auto count = std::size_t(state.range(0));
  SteppedClock clock;
  brisel::FrameClock frames(clock, kFrame);
  std::vector<std::unique_ptr<brisel::Spring>> springs;
  korvel::SubscriptionGroup listeners;
  long repaints = 0;
  for (std::size_t i = 0; i < count; ++i) {
    springs.push_back(std::make_unique<brisel::Spring>(frames));
    listeners += springs.back()->addListener([&repaints] { ++repaints; });
  }
  // Springs that arrive set off again, so every frame steps all of them.
  const auto keepRunning = [&] {
    for (std::size_t i = 0; i < count; ++i)
      if (!springs[i]->isRunning()) springs[i]->animateTo(*springOf(i), springs[i]->value() > 50 ? 0 : 100);
  };
  keepRunning();
  clock.advance(Clock::Duration(0));

  const auto started = std::chrono::steady_clock::now();
  for (auto _ : state) {
    keepRunning();
    clock.advance(kFrame);
  }
  const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - started;
  benchmark::DoNotOptimize(repaints);
  state.SetItemsProcessed(state.iterations() * std::int64_t(count));
  // The share of a 60 Hz frame that stepping these springs takes.
  state.counters["frame_budget_share"] = spent.count() / double(state.iterations()) / kFrameSeconds;
}

int run(int argc, char** argv) {
  KORVEL_BENCHMARK(BM_SpringMathsBaseline)->Arg(200);
  KORVEL_BENCHMARK(BM_SpringFrame)->Arg(200)->Arg(2000);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

KORVEL_BENCH_ENTRY(kit_springs_bench, run);

}  // namespace kit_springs_bench
