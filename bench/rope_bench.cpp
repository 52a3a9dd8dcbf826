// Typing in the middle of a large document against the same in a small one, through the
// bindings as the editor calls them. A rope's edit copies only the path to one leaf, so the
// 50 MB document should cost less than twice the 50 KB one.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "bench/entry.h"
#include "bench/native_library.h"
#include "bench/ratio_reporter.h"
#include "tarn_api/rope_bridge.h"

namespace rope_bench {

using korvel::tarn::RopeBridge;

// A configuration-like text of `bytes` bytes: short lines, some indented.
std::string documentOf(std::size_t bytes) {
  static const std::string kLines = "proxies:\n  - name: hk-01\n    type: ss\n    server: 203.0.113.7\n    port: 8388\n";
  std::string text;
  text.reserve(bytes + kLines.size());
  while (text.size() < bytes) text += kLines;
  text.resize(bytes);
  return text;
}

// One character typed per iteration; every 1024 the typed run is taken out again, untimed, so
// that the document keeps its size.
void RopeInsertMiddle(benchmark::State& state) {
  const auto rope = RopeBridge::fromText(documentOf(static_cast<std::size_t>(state.range(0))));
  const std::uint64_t middle = rope->lenChars() / 2;
  std::uint64_t typed = 0;
  for (auto _ : state) {
    rope->insert(middle + typed, "x");
    if (++typed == 1024) {
      state.PauseTiming();
      rope->remove(middle, middle + typed);
      typed = 0;
      state.ResumeTiming();
    }
  }
  state.SetLabel(std::to_string(rope->lenLines()) + " lines");
}

int run(int argc, char** argv) {
  KORVEL_BENCHMARK(RopeInsertMiddle)->Arg(50'000)->Arg(50'000'000);
  QCoreApplication app(argc, argv);
  if (!korvel::bench::loadNativeLibrary()) return 1;
  benchmark::Initialize(&argc, argv);
  korvel::bench::RatioReporter reporter(
      {{"50 MB / 50 KB", "RopeInsertMiddle/50000000", "RopeInsertMiddle/50000"}},
      [] { std::printf("an insert in the middle of the document (limit: 2)\n"); });
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

KORVEL_BENCH_ENTRY(rope_bench, run);

}  // namespace rope_bench
