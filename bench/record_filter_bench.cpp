// The record filter's options over a connection list: the five facets of the connections page
// counted and ranked over 5,000 connections against 500. The work is one pass over the records
// per facet, so 5,000 should cost about ten times 500.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/entry.h"
#include "bench/ratio_reporter.h"
#include "korvel_app/models/connection.h"
#include "korvel_app/screens/components/record/record_filter.h"

namespace record_filter_bench {

using namespace korvel;
using models::TrackerInfo;

// Connections as a busy machine has them: two networks, 30 rules, chains of one to three of
// 40 proxies, 200 apps, a tenth inspected.
std::vector<TrackerInfo> connections(int count) {
  std::vector<TrackerInfo> records;
  records.reserve(std::size_t(count));
  for (int i = 0; i < count; ++i) {
    TrackerInfo record;
    record.id = std::to_string(i);
    record.metadata.network = i % 3 == 0 ? "udp" : "tcp";
    record.metadata.process = "App " + std::to_string((i * 7) % 200);
    record.metadata.host = "host" + std::to_string(i % 500) + ".example.com";
    record.metadata.mitm = i % 10 == 0;
    record.rule = "Rule " + std::to_string((i * 13) % 30);
    std::vector<std::string> chain;
    for (int hop = 0; hop <= i % 3; ++hop) chain.push_back("Proxy " + std::to_string((i + hop * 11) % 40));
    record.chains = List<std::string>(std::move(chain));
    records.push_back(std::move(record));
  }
  return records;
}

std::vector<screens::RecordFacet<TrackerInfo>> connectionFacets() {
  using screens::RecordFacetKind;
  return {
      {.kind = RecordFacetKind::network,
       .valuesOf = [](const TrackerInfo& r) { return std::vector<std::string>{r.metadata.network}; },
       .suggested = true,
       .presets = {"tcp", "udp"}},
      {.kind = RecordFacetKind::rule,
       .valuesOf = [](const TrackerInfo& r) { return std::vector<std::string>{r.rule}; },
       .suggested = true},
      {.kind = RecordFacetKind::mitm,
       .valuesOf = [](const TrackerInfo& r) { return std::vector<std::string>{r.metadata.mitm ? "mitm" : ""}; },
       .suggested = true},
      {.kind = RecordFacetKind::app,
       .valuesOf = [](const TrackerInfo& r) { return std::vector<std::string>{r.metadata.process}; }},
      {.kind = RecordFacetKind::proxy, .valuesOf = [](const TrackerInfo& r) { return r.chains.toVector(); }},
  };
}

void BM_UpdateFacetOptions(benchmark::State& state) {
  const std::vector<TrackerInfo> records = connections(int(state.range(0)));
  screens::RecordFilterController<TrackerInfo> controller(connectionFacets());
  controller.add({screens::RecordFacetKind::rule, "Rule 7"});
  for (auto _ : state) {
    controller.updateOptions(records);
    benchmark::DoNotOptimize(controller.facetOptions->value().size());
  }
}

int run(int argc, char** argv) {
  KORVEL_BENCHMARK(BM_UpdateFacetOptions)->Arg(500)->Arg(5000)->Unit(benchmark::kMicrosecond);
  return korvel::bench::runWithRatios(
      argc, argv, {{"5,000 records / 500", "BM_UpdateFacetOptions/5000", "BM_UpdateFacetOptions/500"}},
      [] { std::printf("target: the options of 5,000 records within 12x of 500\n"); });
}

KORVEL_BENCH_ENTRY(record_filter_bench, run);

}  // namespace record_filter_bench
