// The public plan list of 1 MiB read and mapped against one of 10 plans, per plan.
//
// PlansPerPlan reads, in turn, a guest plan list answer of as many plans as make 1 MiB and one
// of 10 plans, each with parseGuestCatalog into the shop's PlanItem values. The plans are alike
// in form: descriptions of a few lines of HTML, tags, prices as numbers and as numeric text, a
// free reset on some. Its counter "ratio" is the time per plan of the long list over that of the
// short one; the line after the table is its median.

#include <benchmark/benchmark.h>

#include <QByteArray>

#include <cstdio>
#include <string>

#include "bench/entry.h"
#include "bench/ratio_reporter.h"
#include "korvel_app/xboard/services/guest_catalog.h"
#include "korvel_app/xboard/services/xboard_service_impl.h"
#include "platform/records/json.h"

namespace guest_catalog_bench {

using namespace korvel;
using namespace korvel::xboard;

constexpr std::size_t kLongBytes = 1'048'576;
constexpr int kShort = 10;

Json planJson(int id) {
  Json plan{{"id", id},
            {"group_id", id % 3 + 1},
            {"transfer_enable", 100 + id % 400},
            {"name", "套餐 " + std::to_string(id)},
            {"tags", Json::array({"热销", "不限速"})},
            {"speed_limit", nullptr},
            {"show", id % 2 == 0 ? Json(1) : Json(true)},
            {"content", "<p>设备数量：" + std::to_string(id % 5 + 1) + " 台</p><ul><li>流量 " +
                            std::to_string(100 + id % 400) + " GB / 月</li><li>专线接入</li></ul>"},
            {"month_price", 1990 + id % 100},
            {"quarter_price", std::to_string(5490 + id % 100)},
            {"half_year_price", nullptr},
            {"year_price", 19900},
            {"two_year_price", id % 4 == 0 ? Json(std::to_string(34900)) : Json(nullptr)},
            {"three_year_price", nullptr},
            {"onetime_price", nullptr},
            {"reset_price", id % 3 == 0 ? Json(0) : Json(990)},
            {"capacity_limit", nullptr},
            {"device_limit", id % 5 + 1},
            {"sell", 1},
            {"renew", id % 2},
            {"reset_traffic_method", 0},
            {"sort", id},
            {"created_at", 1767225600},
            {"updated_at", 1767225600}};
  return plan;
}

// An answer of `count` plans, or of as many as fit in `bytes` when `count` is 0; the number of
// plans into `made`.
QByteArray answer(int count, std::size_t bytes, int& made) {
  Json data = Json::array();
  std::size_t size = 40;
  for (int id = 1; count == 0 || id <= count; ++id) {
    Json plan = planJson(id);
    const std::size_t length = plan.dump().size() + 1;
    if (count == 0 && size + length > bytes) break;
    size += length;
    data.push_back(std::move(plan));
  }
  made = static_cast<int>(data.size());
  return QByteArray::fromStdString(Json{{"status", "success"}, {"data", std::move(data)}}.dump());
}

void read(const QByteArray& body, int expected) {
  const List<PlanItem> plans = parseGuestCatalog(body, mapPlan);
  if (static_cast<int>(plans.size()) != expected) std::abort();
  benchmark::DoNotOptimize(plans);
}

int longPlans = 0;

void PlansPerPlan(benchmark::State& state) {
  int shortPlans = 0;
  const QByteArray longBody = answer(0, kLongBytes, longPlans);
  const QByteArray shortBody = answer(kShort, 0, shortPlans);
  const auto [longSeconds, shortSeconds] =
      korvel::bench::timeInTurn(state, [&] { read(longBody, longPlans); }, [&] { read(shortBody, shortPlans); });
  const double n = static_cast<double>(state.iterations());
  state.counters["1 MiB ms"] = longSeconds * 1e3 / n;
  state.counters["10 plans ms"] = shortSeconds * 1e3 / n;
  state.counters[korvel::bench::kRatioCounter] = (longSeconds / longPlans) / (shortSeconds / shortPlans);
}

int run(int argc, char** argv) {
  KORVEL_BENCHMARK(PlansPerPlan)->Iterations(20)->Repetitions(7)->UseRealTime()->Unit(benchmark::kMillisecond);
  return korvel::bench::runWithRatios(
      argc, argv,
      {{"a 1 MiB guest plan list read and mapped vs one of 10 plans, per plan (goal <= 1.3)",
        "PlansPerPlan/iterations:20/real_time"}},
      [] {
        int plans = 0;
        const QByteArray body = answer(0, kLongBytes, plans);
        std::printf("guest plan lists: %d plans in %lld bytes against %d\n", plans, static_cast<long long>(body.size()),
                    kShort);
      });
}

KORVEL_BENCH_ENTRY(guest_catalog_bench, run);

}  // namespace guest_catalog_bench
