// The logs page's update when one line arrives in a full buffer: the kept lines keep their
// entries and parsed payloads, so only the new line is parsed, against parsing all 5,000 lines
// again. The update still copies the buffer's list once (the buffer's own view of a change).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench/entry.h"
#include "bench/ratio_reporter.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/screens/records/logs/log_payload.h"

namespace log_entries_bench {

using namespace korvel;

// Routing, dial and plain lines in the proportions of a busy core.
std::string logLine(int i) {
  const std::string n = std::to_string(i);
  switch (i % 4) {
    case 0: return "[TCP] 10.0.0." + std::to_string(i % 250) + ":" + n + "(App " + n + ") --> host" + n + ".example.com:443 match DomainSuffix(example.com) using Proxy " + std::to_string(i % 40);
    case 1: return "[UDP] [fe80::1]:5353 --> 224.0.0.251:5353 doesn't match any rule using DIRECT";
    case 2: return "[TCP] dial HK-0" + std::to_string(i % 9) + " (match GeoIP(cn)) 10.0.0.2:" + n + " --> 192.0.2.20:443 error: connect failed";
    default: return "[DNS] resolve host" + n + ".example.net answered from the cache";
  }
}

models::Log logRecord(int i) { return {.logLevel = models::LogLevel::info, .payload = logLine(i), .dateTime = "10:00:00"}; }

container::FixedList<models::Log> fullBuffer() {
  container::FixedList<models::Log> buffer(providers::kLogsCapacity);
  for (int i = 0; i < int(providers::kLogsCapacity); ++i) buffer = buffer.copyWithAdded(logRecord(i));
  return buffer;
}

void BM_OneNewLineKeptEntries(benchmark::State& state) {
  container::FixedList<models::Log> buffer = fullBuffer();
  screens::LogEntryKeeper keeper;
  for (const screens::LogEntryPtr& entry : *keeper.apply(buffer)) benchmark::DoNotOptimize(&screens::logPayloadOf(*entry));
  int next = int(providers::kLogsCapacity);
  for (auto _ : state) {
    buffer = buffer.copyWithAdded(logRecord(next++));
    const screens::LogEntries entries = keeper.apply(buffer);
    for (const screens::LogEntryPtr& entry : *entries) benchmark::DoNotOptimize(&screens::logPayloadOf(*entry));
  }
}

void BM_OneNewLineParsedAgain(benchmark::State& state) {
  container::FixedList<models::Log> buffer = fullBuffer();
  int next = int(providers::kLogsCapacity);
  for (auto _ : state) {
    buffer = buffer.copyWithAdded(logRecord(next++));
    for (const models::Log& log : *buffer.list())
      benchmark::DoNotOptimize(screens::parseLogPayload(QString::fromStdString(log.payload)));
  }
}

int run(int argc, char** argv) {
  KORVEL_BENCHMARK(BM_OneNewLineKeptEntries)->Unit(benchmark::kMicrosecond);
  KORVEL_BENCHMARK(BM_OneNewLineParsedAgain)->Unit(benchmark::kMicrosecond);
  return korvel::bench::runWithRatios(
      argc, argv, {{"kept entries / parsed again", "BM_OneNewLineKeptEntries", "BM_OneNewLineParsedAgain"}},
      [] { std::printf("target: one new line in a full buffer costs under a tenth of parsing every line again\n"); });
}

KORVEL_BENCH_ENTRY(log_entries_bench, run);

}  // namespace log_entries_bench
