#pragma once

// The benches of an area share one executable, so that their headers compile once. Each bench
// keeps its own main, enlisted under its name; the executable runs the bench that it is called
// as (a link named after the bench) or the one that its first argument names. A bench registers
// its benchmarks in its main, so that it runs only its own.

#include <benchmark/benchmark.h>

namespace korvel::bench {

using BenchMain = int (*)(int argc, char** argv);

// Returns true, so that it can initialise a constant at namespace scope.
bool enlist(const char* name, BenchMain main);

}  // namespace korvel::bench

// Enlists `main` as the bench `name` (the stem of its source).
#define KORVEL_BENCH_ENTRY(name, main) [[maybe_unused]] const bool enlisted = ::korvel::bench::enlist(#name, main)

// Registers a benchmark function under its own name, and returns it for its settings.
#define KORVEL_BENCHMARK(fn) ::benchmark::RegisterBenchmark(#fn, fn)

namespace korvel::bench {

// For a benchmark of which one run takes long: runs enough for a second in each of ten
// repetitions, the rounds a goal is judged over (met in 8 of 10), so that the median the
// ratios read varies little from one run to the next.
inline ::benchmark::internal::Benchmark* repeated(::benchmark::internal::Benchmark* benchmark) {
  return benchmark->MinTime(1.0)->Repetitions(10);
}

}  // namespace korvel::bench
