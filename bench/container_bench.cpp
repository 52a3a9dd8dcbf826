// Propagation through the provider container, and FixedList appends at the bound.
//
// The propagation cases change one notifier at the head of a chain of 100 functional
// providers (each watches the previous one) and let the change reach the listeners of the
// last one. With 1 and with 1,000 listeners, the difference of the medians divided by 999 is
// the cost of one notified listener; it is printed after the runs, with the ratio of the two.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/entry.h"
#include "platform/async/microtask.h"
#include "platform/container/fixed_list.h"
#include "platform/container/providers.h"

namespace container_bench {

using namespace korvel::container;
using korvel::Subscription;

constexpr int kChainLength = 100;

class Head : public Notifier<int> {
 public:
  int build() override { return 0; }
};
const auto headProvider = NotifierProvider<Head>("headProvider");

std::vector<Provider<int>> makeChain() {
  std::vector<Provider<int>> chain;
  chain.reserve(kChainLength);
  for (int i = 0; i < kChainLength; ++i) {
    const std::string name = "link" + std::to_string(i) + "Provider";
    if (i == 0) {
      chain.emplace_back(name, [](Ref ref) { return ref.watch(headProvider) + 1; });
    } else {
      const Provider<int> previous = chain.back();
      chain.emplace_back(name, [previous](Ref ref) { return ref.watch(previous) + 1; });
    }
  }
  return chain;
}

void BM_ChainPropagation(benchmark::State& state) {
  const auto listeners = static_cast<int>(state.range(0));
  const auto chain = makeChain();
  ProviderContainer container;
  long long heard = 0;
  std::vector<Subscription> subscriptions;
  subscriptions.reserve(listeners);
  for (int i = 0; i < listeners; ++i)
    subscriptions.push_back(container.listen(chain.back(), [&heard](const int& v) { heard += v; }));
  auto head = container.read(headProvider.notifier());
  int value = 0;
  for (auto _ : state) {
    head->setState(++value);
    korvel::async::drainMicrotasks();
  }
  benchmark::DoNotOptimize(heard);
  if (heard != static_cast<long long>(listeners) * (static_cast<long long>(value) * (value + 1) / 2 +
                                                      static_cast<long long>(kChainLength) * value))
    state.SkipWithError("listeners missed a change");
  state.counters["listeners"] = listeners;
}

void BM_FixedListAppendAtBound(benchmark::State& state) {
  const auto bound = static_cast<std::size_t>(state.range(0));
  FixedList<std::string> list(bound);
  for (std::size_t i = 0; i < bound; ++i) list = list.copyWithAdded("line " + std::to_string(i));
  const std::string line(80, 'x');
  for (auto _ : state) {
    list = list.copyWithAdded(line);
    benchmark::DoNotOptimize(list);
  }
  if (list.size() != bound) state.SkipWithError("bound not kept");
}

// Remembers the median time per iteration of each case to print the derived figures at the end.
class DerivingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& run : runs)
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
        _nanos[run.run_name.function_name + "/" + run.run_name.args] = run.GetAdjustedRealTime();
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    const double one = _nanos["BM_ChainPropagation/1"];
    const double thousand = _nanos["BM_ChainPropagation/1000"];
    if (one > 0 && thousand > 0) {
      std::printf("\nchain of %d, one change: %.0f ns with 1 listener, %.0f ns with 1000 (ratio %.2f)\n",
                  kChainLength, one, thousand, thousand / one);
      std::printf("cost per notified listener: %.1f ns\n", (thousand - one) / 999.0);
    }
    const double small = _nanos["BM_FixedListAppendAtBound/30"];
    const double large = _nanos["BM_FixedListAppendAtBound/5000"];
    if (small > 0 && large > 0)
      std::printf("FixedList append at the bound: 5000 vs 30 entries, ratio %.2f\n", large / small);
  }

 private:
  std::map<std::string, double> _nanos;
};

int run(int argc, char** argv) {
  KORVEL_BENCHMARK(BM_ChainPropagation)->Arg(1)->Arg(1000)->Repetitions(5)->ReportAggregatesOnly(true);
  KORVEL_BENCHMARK(BM_FixedListAppendAtBound)->Arg(30)->Arg(5000)->Repetitions(5)->ReportAggregatesOnly(true);
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  DerivingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

KORVEL_BENCH_ENTRY(container_bench, run);

}  // namespace container_bench
