// The strict check of the knowledge catalog against decoding its JSON alone.
//
// KnowledgeCatalogVsJsonDecode builds the body of a catalog answer of 5,000 entries in 25
// categories, as the panel sends it. In turn, it times:
// - the library's reading: the body decoded, tested and normalised as the HTTP service does it,
//   then the catalog's strict check (every category a list, every entry's id, category, title
//   and time of the right kind);
// - the floor: the same bytes decoded as JSON, nothing else.
// Its counter "ratio" is the first over the second; the line after the table is its median.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench/entry.h"
#include "bench/ratio_reporter.h"
#include "panelkit/src/core/http/envelope.h"
#include "panelkit/src/panels/xboard/apis/xboard_knowledge_list_api.h"
#include "platform/records/json.h"

namespace knowledge_catalog_bench {

using namespace korvel;
using namespace korvel::panelkit;

constexpr int kEntries = 5'000;
constexpr int kCategories = 25;

const std::string& body() {
  static const std::string bytes = [] {
    Json catalog = Json::object();
    for (int i = 0; i < kEntries; ++i) {
      const std::string category = "分类 " + std::to_string(i % kCategories);
      catalog[category].push_back({{"id", i + 1},
                                   {"category", category},
                                   {"title", "第 " + std::to_string(i + 1) + " 篇：如何在 macOS 上导入订阅"},
                                   {"updated_at", 1767225600 + i * 60}});
    }
    return Json{{"status", "success"}, {"message", "操作成功"}, {"data", std::move(catalog)}}.dump();
  }();
  return bytes;
}

void KnowledgeCatalogVsJsonDecode(benchmark::State& state) {
  const std::string& bytes = body();
  std::size_t checked = 0;
  const auto library = [&] {
    Json decoded = decodeBody(bytes, 200);
    if (isEndpointFailure(200, decoded)) return;
    const Json catalog = validatedKnowledgeCatalog(normaliseEnvelope(std::move(decoded)));
    checked += catalog.size();
    benchmark::DoNotOptimize(catalog);
  };
  const auto floor = [&] {
    Json decoded = records::parseJson(bytes);
    benchmark::DoNotOptimize(decoded);
  };
  const auto [librarySeconds, floorSeconds] = korvel::bench::timeInTurn(state, library, floor);
  if (checked != static_cast<std::size_t>(kCategories) * state.iterations()) state.SkipWithError("categories lost");
  const double n = static_cast<double>(state.iterations());
  state.counters["library ms"] = librarySeconds * 1000 / n;
  state.counters["floor ms"] = floorSeconds * 1000 / n;
  state.counters[korvel::bench::kRatioCounter] = librarySeconds / floorSeconds;
}

int run(int argc, char** argv) {
  korvel::bench::repeated(KORVEL_BENCHMARK(KnowledgeCatalogVsJsonDecode))->Unit(benchmark::kMillisecond)->UseRealTime();
  return korvel::bench::runWithRatios(
      argc, argv,
      {{"checking a knowledge catalog of 5,000 entries vs decoding its JSON alone (goal <= 1.3)",
        "KnowledgeCatalogVsJsonDecode/real_time"}},
      [] { std::printf("knowledge catalog: %d entries, %zu bytes\n", kEntries, body().size()); });
}

KORVEL_BENCH_ENTRY(knowledge_catalog_bench, run);

}  // namespace knowledge_catalog_bench
