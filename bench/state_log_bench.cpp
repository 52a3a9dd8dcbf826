// Log lines into the application's logs buffer, through the one log sink.
//
// BM_SinkBurst/N logs N lines through the sink of a bootstrapped global state into the
// 5,000-entry logs buffer, which is full before the burst starts, so every line also drops the
// oldest one; one listener follows the buffer, as the logs view does. The cost per line must
// not grow with the burst: the per-line times of the bursts of 1,000, 10,000 and 100,000 lines
// are printed after the runs with their ratio to the smallest. BM_StoreAppend hands the same
// lines straight to the logs notifier (the store's own share of the cost); BM_BufferAppend,
// the baseline, appends them to a bare FixedList. Both ratios to the baseline are printed.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/entry.h"
#include "korvel_app/common/print.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/global_state.h"
#include "platform/container/fixed_list.h"

namespace state_log_bench {

using namespace korvel;

const std::string kLine(80, 'x');

void BM_SinkBurst(benchmark::State& state) {
  const auto burst = static_cast<int>(state.range(0));
  common::CommonPrint sink([](common::LogLevel, std::string_view) {});
  providers::GlobalState global(sink);
  global.setContainer(std::make_unique<container::ProviderContainer>());
  container::ProviderContainer& store = global.container();
  long long heard = 0;
  auto following = store.listen(providers::logsProvider, [&heard](const auto&) { ++heard; });
  global.setBootstrapped();
  for (std::size_t i = 0; i < providers::kLogsCapacity; ++i) sink.log(kLine);

  for (auto _ : state) {
    for (int i = 0; i < burst; ++i) sink.log(kLine);
  }
  const auto logs = store.read(providers::logsProvider);
  if (logs.size() != providers::kLogsCapacity) state.SkipWithError("the buffer did not keep its bound");
  if (heard != static_cast<long long>(providers::kLogsCapacity) + static_cast<long long>(burst) * state.iterations())
    state.SkipWithError("the listener missed a line");
  state.SetItemsProcessed(state.iterations() * burst);
}

// The store's own share: the same lines handed straight to the logs notifier, as the sink's
// consumer does, without the sink's console line and date-time text.
void BM_StoreAppend(benchmark::State& state) {
  const auto burst = static_cast<int>(state.range(0));
  container::ProviderContainer store;
  long long heard = 0;
  auto following = store.listen(providers::logsProvider, [&heard](const auto&) { ++heard; });
  const models::Log line{.payload = "[APP] " + kLine, .dateTime = "2024-01-01 00:00:00"};
  for (std::size_t i = 0; i < providers::kLogsCapacity; ++i) store.read(providers::logsProvider.notifier())->add(line);
  for (auto _ : state) {
    for (int i = 0; i < burst; ++i) store.read(providers::logsProvider.notifier())->add(line);
  }
  if (store.read(providers::logsProvider).size() != providers::kLogsCapacity)
    state.SkipWithError("the buffer did not keep its bound");
  benchmark::DoNotOptimize(heard);
  state.SetItemsProcessed(state.iterations() * burst);
}

void BM_BufferAppend(benchmark::State& state) {
  const auto burst = static_cast<int>(state.range(0));
  container::FixedList<models::Log> list(providers::kLogsCapacity);
  for (std::size_t i = 0; i < providers::kLogsCapacity; ++i) list = list.copyWithAdded({.payload = "[APP] " + kLine});
  for (auto _ : state) {
    for (int i = 0; i < burst; ++i)
      list = list.copyWithAdded({.payload = "[APP] " + kLine, .dateTime = "2024-01-01 00:00:00"});
    benchmark::DoNotOptimize(list);
  }
  state.SetItemsProcessed(state.iterations() * burst);
}

// Prints the median time per line of each case and the ratios.
class PerLineReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& run : runs) {
      if (run.run_type != Run::RT_Aggregate || run.aggregate_name != "median") continue;
      const double burst = std::stod(run.run_name.args);
      _perLine[run.run_name.function_name + "/" + run.run_name.args] = run.GetAdjustedRealTime() / burst;
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    const double small = _perLine["BM_SinkBurst/1000"];
    if (small <= 0) return;
    std::printf("\nper line through the sink into the full 5,000-entry buffer:\n");
    for (const char* burst : {"1000", "10000", "100000"}) {
      const double perLine = _perLine[std::string("BM_SinkBurst/") + burst];
      std::printf("  burst of %6s: %7.1f ns per line (ratio to the burst of 1000: %.2f)\n", burst, perLine,
                  perLine / small);
    }
    const double store = _perLine["BM_StoreAppend/10000"];
    const double baseline = _perLine["BM_BufferAppend/10000"];
    if (store > 0 && baseline > 0) {
      std::printf("  straight into the logs notifier: %7.1f ns per line (the rest is the sink's own work)\n", store);
      std::printf("  bare FixedList append: %7.1f ns per line; notifier / bare: %.2f, sink / bare: %.2f\n", baseline,
                  store / baseline, _perLine["BM_SinkBurst/10000"] / baseline);
    }
  }

 private:
  std::map<std::string, double> _perLine;
};

int run(int argc, char** argv) {
  KORVEL_BENCHMARK(BM_SinkBurst)->Arg(1000)->Arg(10000)->Arg(100000)->Repetitions(5)->ReportAggregatesOnly(true);
  KORVEL_BENCHMARK(BM_StoreAppend)->Arg(10000)->Repetitions(5)->ReportAggregatesOnly(true);
  KORVEL_BENCHMARK(BM_BufferAppend)->Arg(10000)->Repetitions(5)->ReportAggregatesOnly(true);
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  PerLineReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

KORVEL_BENCH_ENTRY(state_log_bench, run);

}  // namespace state_log_bench
