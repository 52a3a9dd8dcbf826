// Reading a JSON object of 100,000 keys as the records' JSON (key order kept, keys indexed)
// against the library's own sorted-map JSON reading the same text, in turns. Both build a
// document in which every key can be looked up; the ordered vector of entries the records
// used before looked every new key up by a scan, which took seconds at this size.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <string>

#include "bench/entry.h"
#include "bench/ratio_reporter.h"
#include "platform/records/json.h"

namespace json_parse_bench {

constexpr int kKeys = 100'000;

// {"key-000000": {"id": 0, "name": "proxy 0"}, ...}: keys in an order no sorted map keeps.
const std::string& document() {
  static const std::string text = [] {
    std::string out = "{";
    for (int i = 0; i < kKeys; ++i) {
      const int scrambled = static_cast<int>((static_cast<long long>(i) * 7919) % kKeys);
      if (i) out += ',';
      out += "\"key-" + std::to_string(scrambled) + "\":{\"id\":" + std::to_string(i) + ",\"name\":\"proxy " +
             std::to_string(i) + "\"}";
    }
    return out + "}";
  }();
  return text;
}

void ManyKeys(benchmark::State& state) {
  const std::string& text = document();
  const auto [recordsSeconds, librarySeconds] = korvel::bench::timeInTurn(
      state,
      [&] {
        korvel::Json doc = korvel::records::parseJson(text);
        if (doc.size() != kKeys || !doc.contains("key-99999")) state.SkipWithError("not read");
        benchmark::DoNotOptimize(doc);
      },
      [&] {
        nlohmann::json doc = nlohmann::json::parse(text);
        if (doc.size() != kKeys || !doc.contains("key-99999")) state.SkipWithError("not read");
        benchmark::DoNotOptimize(doc);
      });
  const double n = static_cast<double>(state.iterations());
  state.counters["records ms"] = recordsSeconds * 1000 / n;
  state.counters["nlohmann::json ms"] = librarySeconds * 1000 / n;
  state.counters[korvel::bench::kRatioCounter] = recordsSeconds / librarySeconds;
}

int run(int argc, char** argv) {
  korvel::bench::repeated(KORVEL_BENCHMARK(ManyKeys)->Unit(benchmark::kMillisecond));
  return korvel::bench::runWithRatios(
      argc, argv, {{"an object of 100,000 keys read as the records' JSON vs nlohmann::json::parse (goal <= 1.5)", "ManyKeys", ""}});
}

KORVEL_BENCH_ENTRY(json_parse_bench, run);

}  // namespace json_parse_bench
