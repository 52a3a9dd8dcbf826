// Repairing a stored document whose one list holds 1,000, 10,000 or 100,000 entries, or whose
// one map holds 1,000 or 10,000, one of them damaged (in the middle), against reading the same
// document when it is sound. The repair should cost a fixed number of readings whatever the
// length, so its ratio to the sound reading should stay about the same from one length to the
// next.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "bench/entry.h"
#include "bench/ratio_reporter.h"
#include "korvel_app/models/lenient.h"
#include "platform/records/json.h"

namespace lenient_bench {

using namespace korvel;

struct Entry {
  std::string name;
  std::int64_t weight = 0;
  KORVEL_RECORD(Entry, name, weight)
};
KORVEL_RECORD_IMPL(Entry)

struct Book {
  std::string label;
  List<Entry> entries;
  KORVEL_RECORD(Book, label, entries)
};
KORVEL_RECORD_IMPL(Book)

struct Index {
  std::string label;
  Map<std::string, Entry> entries;
  KORVEL_RECORD(Index, label, entries)
};
KORVEL_RECORD_IMPL(Index)

Json bookDocument(std::int64_t length, bool damaged) {
  Json entries = Json::array();
  for (std::int64_t i = 0; i < length; ++i) {
    entries.push_back(Json{{"name", "entry" + std::to_string(i)}, {"weight", i}});
  }
  if (damaged) entries[static_cast<std::size_t>(length / 2)]["weight"] = "heavy";
  return Json{{"label", "book"}, {"entries", std::move(entries)}};
}

Json indexDocument(std::int64_t length, bool damaged) {
  Json entries = Json::object();
  for (std::int64_t i = 0; i < length; ++i) {
    entries["key" + std::to_string(i)] = Json{{"name", "entry" + std::to_string(i)}, {"weight", i}};
  }
  if (damaged) entries["key" + std::to_string(length / 2)]["weight"] = "heavy";
  return Json{{"label", "index"}, {"entries", std::move(entries)}};
}

void quiet(std::string_view) {}

void BM_ReadSound(benchmark::State& state) {
  const Json document = bookDocument(state.range(0), false);
  for (auto _ : state) {
    Book book = models::decodeDiscardingDamaged(&records::recordFromJson<Book>, document, "book");
    benchmark::DoNotOptimize(book);
  }
}

void BM_RepairOneDamaged(benchmark::State& state) {
  const Json document = bookDocument(state.range(0), true);
  const auto previous = models::setDamageWarningSink(&quiet);
  for (auto _ : state) {
    Book book = models::decodeDiscardingDamaged(&records::recordFromJson<Book>, document, "book");
    benchmark::DoNotOptimize(book);
    if (book.entries.size() != static_cast<std::size_t>(state.range(0))) state.SkipWithError("the entry was lost");
  }
  models::setDamageWarningSink(previous);
}

void BM_ReadSoundMap(benchmark::State& state) {
  const Json document = indexDocument(state.range(0), false);
  for (auto _ : state) {
    Index index = models::decodeDiscardingDamaged(&records::recordFromJson<Index>, document, "index");
    benchmark::DoNotOptimize(index);
  }
}

void BM_RepairOneDamagedInMap(benchmark::State& state) {
  const Json document = indexDocument(state.range(0), true);
  const auto previous = models::setDamageWarningSink(&quiet);
  for (auto _ : state) {
    Index index = models::decodeDiscardingDamaged(&records::recordFromJson<Index>, document, "index");
    benchmark::DoNotOptimize(index);
    if (index.entries.size() != static_cast<std::size_t>(state.range(0))) state.SkipWithError("the entry was lost");
  }
  models::setDamageWarningSink(previous);
}

int run(int argc, char** argv) {
  KORVEL_BENCHMARK(BM_ReadSound)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);
  KORVEL_BENCHMARK(BM_RepairOneDamaged)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);
  KORVEL_BENCHMARK(BM_ReadSoundMap)->Arg(1'000)->Arg(10'000)->Unit(benchmark::kMillisecond);
  KORVEL_BENCHMARK(BM_RepairOneDamagedInMap)->Arg(1'000)->Arg(10'000)->Unit(benchmark::kMillisecond);
  return korvel::bench::runWithRatios(
      argc, argv,
      {{"1,000 entries: repair vs sound reading", "BM_RepairOneDamaged/1000", "BM_ReadSound/1000"},
       {"10,000 entries: repair vs sound reading", "BM_RepairOneDamaged/10000", "BM_ReadSound/10000"},
       {"100,000 entries: repair vs sound reading", "BM_RepairOneDamaged/100000", "BM_ReadSound/100000"},
       {"map of 1,000 entries: repair vs sound reading", "BM_RepairOneDamagedInMap/1000", "BM_ReadSoundMap/1000"},
       {"map of 10,000 entries: repair vs sound reading", "BM_RepairOneDamagedInMap/10000",
        "BM_ReadSoundMap/10000"}});
}

KORVEL_BENCH_ENTRY(lenient_bench, run);

}  // namespace lenient_bench
