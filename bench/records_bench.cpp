// Copying and comparing a record that holds 50,000 rules. A record's list shares its
// storage, so the floor is copying one shared pointer to the same rules; a deep copy of them
// in a plain vector is measured beside it for scale. After the runs the ratios to the
// pointer copy are printed.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/entry.h"
#include "bench/ratio_reporter.h"
#include "platform/records/record.h"

namespace records_bench {

struct RuleEntry {
  std::string id;
  std::string value;
  bool enabled = true;
  KORVEL_RECORD(RuleEntry, id, value, enabled)
};
KORVEL_RECORD_IMPL(RuleEntry)

struct RuleBook {
  std::string label;
  korvel::List<RuleEntry> rules;
  KORVEL_RECORD(RuleBook, label, rules)
};
KORVEL_RECORD_IMPL(RuleBook)

std::vector<RuleEntry> makeRules() {
  std::vector<RuleEntry> rules;
  rules.reserve(50'000);
  for (int i = 0; i < 50'000; ++i)
    rules.push_back({.id = std::to_string(i), .value = "DOMAIN-SUFFIX,example" + std::to_string(i) + ".com,Proxy"});
  return rules;
}

void RecordCopyAndCompare(benchmark::State& state) {
  RuleBook book{.label = "profile", .rules = makeRules()};
  for (auto _ : state) {
    RuleBook copy = book;
    benchmark::DoNotOptimize(copy);
    bool same = copy == book;
    benchmark::DoNotOptimize(same);
  }
}

void RecordCopyWithChangedLabel(benchmark::State& state) {
  RuleBook book{.label = "profile", .rules = makeRules()};
  for (auto _ : state) {
    RuleBook copy = book.with(&RuleBook::label, std::string("other"));
    benchmark::DoNotOptimize(copy);
  }
}

void PointerCopy(benchmark::State& state) {
  auto p = std::make_shared<const std::vector<RuleEntry>>(makeRules());
  for (auto _ : state) {
    auto copy = p;
    benchmark::DoNotOptimize(copy);
  }
}

void DeepVectorCopy(benchmark::State& state) {
  auto rules = makeRules();
  for (auto _ : state) {
    auto copy = rules;
    benchmark::DoNotOptimize(copy);
  }
}

int run(int argc, char** argv) {
  KORVEL_BENCHMARK(RecordCopyAndCompare);
  KORVEL_BENCHMARK(RecordCopyWithChangedLabel);
  KORVEL_BENCHMARK(PointerCopy);
  KORVEL_BENCHMARK(DeepVectorCopy)->Unit(benchmark::kMicrosecond);
  return korvel::bench::runWithRatios(
      argc, argv,
      {{"record copy and compare vs pointer copy", "RecordCopyAndCompare", "PointerCopy"},
       {"record copy with a changed label vs pointer copy", "RecordCopyWithChangedLabel", "PointerCopy"},
       {"deep vector copy vs pointer copy", "DeepVectorCopy", "PointerCopy"}});
}

KORVEL_BENCH_ENTRY(records_bench, run);

}  // namespace records_bench
