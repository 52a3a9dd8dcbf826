// The peak resident memory of reading a YAML alias bomb until the reader refuses it, against
// reading its twin of the same size without aliases (or anchors), each in a fresh child
// process. The peaks are the children's own, counted from the fork; the ratio is bomb / twin
// (goal <= 2). What each grew by after the fork is shown beside it.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/entry.h"
#include "bench/ratio_reporter.h"
#include "korvel_app/models/yaml_read.h"
#include "platform/testsupport/alias_bombs.h"
#include "platform/testsupport/peak_memory.h"

namespace yaml_alias_bench {

using korvel::testing::AliasBomb;

std::string readAnswer(const std::string& text) {
  try {
    (void)korvel::models::readYaml(text);
    return "read";
  } catch (const korvel::models::YamlLimitError&) {
    return "refused";
  }
}

void measure(benchmark::State& state, const AliasBomb& bomb) {
  constexpr double kMb = 1024.0 * 1024.0;
  double peak = 0, twinPeak = 0, grown = 0, twinGrown = 0;
  for (auto _ : state) {
    const auto refused = korvel::testing::runMeasured([&] { return readAnswer(bomb.text); });
    const auto twin = korvel::testing::runMeasured([&] { return readAnswer(bomb.plainTwin); });
    if (!refused || !twin || refused->answer != "refused" || twin->answer != "read") {
      state.SkipWithError("the bomb was read, or its twin refused");
      return;
    }
    peak = static_cast<double>(refused->peakBytes) / kMb;
    twinPeak = static_cast<double>(twin->peakBytes) / kMb;
    grown = static_cast<double>(refused->grownBytes()) / kMb;
    twinGrown = static_cast<double>(twin->grownBytes()) / kMb;
  }
  state.counters["peak MB"] = peak;
  state.counters["twin peak MB"] = twinPeak;
  state.counters["grown MB"] = grown;
  state.counters["twin grown MB"] = twinGrown;
  state.counters[korvel::bench::kRatioCounter] = peak / twinPeak;
}

void LargeScalarAliased(benchmark::State& state) { measure(state, korvel::testing::largeScalarBomb()); }
void ChainedMappings(benchmark::State& state) { measure(state, korvel::testing::chainedMappingBomb()); }
void NestedAnchors(benchmark::State& state) { measure(state, korvel::testing::nestedAnchorsBomb()); }

int run(int argc, char** argv) {
  for (auto* b : {KORVEL_BENCHMARK(LargeScalarAliased), KORVEL_BENCHMARK(ChainedMappings), KORVEL_BENCHMARK(NestedAnchors)})
    b->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond);
  return korvel::bench::runWithRatios(
      argc, argv,
      {{"peak memory of a 1 MB scalar aliased 2,000 times vs its twin without aliases (goal <= 2)", "LargeScalarAliased/iterations:1", ""},
       {"peak memory of chained mappings of aliases vs the twin (goal <= 2)", "ChainedMappings/iterations:1", ""},
       {"peak memory of 200 anchors nested around a 1 MB scalar vs the twin (goal <= 2)", "NestedAnchors/iterations:1", ""}});
}

KORVEL_BENCH_ENTRY(yaml_alias_bench, run);

}  // namespace yaml_alias_bench
