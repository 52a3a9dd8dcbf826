// Reading the panel's order list against decoding its JSON alone.
//
// OrderListVsJsonDecode builds the body of an order list answer of 10,000 orders, each with its
// plan, as the panel sends it. In turn, it times:
// - the library's reading: the body decoded, tested and normalised as the HTTP service does it, read as
//   the order list answer, and every order mapped to the model the application receives, as the
//   order adapter does it before it caches the list;
// - the floor: the same bytes decoded as JSON, nothing else.
// Its counter "ratio" is the first over the second; the line after the table is its median.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/entry.h"
#include "bench/ratio_reporter.h"
#include "panelkit/src/adapters/xboard/xboard_order_adapter.h"
#include "panelkit/src/core/http/envelope.h"
#include "panelkit/src/panels/xboard/models/xboard_order_models.h"
#include "platform/records/json.h"

namespace order_list_bench {

using namespace korvel;
using namespace korvel::panelkit;

constexpr int kOrders = 10'000;

const std::string& body() {
  static const std::string bytes = [] {
    Json orders = Json::array();
    for (int i = 0; i < kOrders; ++i) {
      const int plan = 1 + i % 3;
      orders.push_back({{"trade_no", "20261230031500" + std::to_string(100000 + i)},
                        {"plan_id", plan},
                        {"period", i % 2 == 0 ? "month_price" : "year_price"},
                        {"type", 1},
                        {"total_amount", 1990 + i % 7 * 1000},
                        {"balance_amount", nullptr},
                        {"surplus_amount", nullptr},
                        {"discount_amount", i % 5 == 0 ? Json(500) : Json()},
                        {"handling_amount", nullptr},
                        {"refund_amount", nullptr},
                        {"status", i % 5},
                        {"created_at", 1767225600 + i * 60},
                        {"updated_at", 1767225600 + i * 60},
                        {"plan",
                         {{"id", plan},
                          {"group_id", 1},
                          {"transfer_enable", 100 * plan},
                          {"name", "套餐 " + std::to_string(plan)},
                          {"onetime_price", nullptr},
                          {"month_price", 1990},
                          {"year_price", 19900},
                          {"content", "<p>每月 100 GB，3 台设备</p>"},
                          {"show", 1},
                          {"sell", 1},
                          {"renew", 1}}}});
    }
    return Json{{"status", "success"}, {"message", "操作成功"}, {"data", std::move(orders)}}.dump();
  }();
  return bytes;
}

void OrderListVsJsonDecode(benchmark::State& state) {
  const std::string& bytes = body();
  std::size_t read = 0;
  const auto library = [&] {
    Json decoded = decodeBody(bytes, 200);
    if (isEndpointFailure(200, decoded)) return;
    const Json answer = normaliseEnvelope(std::move(decoded));
    const OrderResponse response = OrderResponse::fromJson(answer);
    std::vector<OrderModel> models;
    models.reserve(response.data.size());
    for (const Order& order : response.data) models.push_back(XBoardOrderAdapter::mapOrder(order));
    const List<OrderModel> list(std::move(models));
    read += list.size();
    benchmark::DoNotOptimize(list);
  };
  const auto floor = [&] {
    Json decoded = records::parseJson(bytes);
    benchmark::DoNotOptimize(decoded);
  };
  const auto [librarySeconds, floorSeconds] = korvel::bench::timeInTurn(state, library, floor);
  if (read != static_cast<std::size_t>(kOrders) * state.iterations()) state.SkipWithError("orders were lost");
  const double n = static_cast<double>(state.iterations());
  state.counters["library ms"] = librarySeconds * 1000 / n;
  state.counters["floor ms"] = floorSeconds * 1000 / n;
  state.counters[korvel::bench::kRatioCounter] = librarySeconds / floorSeconds;
}

int run(int argc, char** argv) {
  korvel::bench::repeated(KORVEL_BENCHMARK(OrderListVsJsonDecode))->Unit(benchmark::kMillisecond)->UseRealTime();
  return korvel::bench::runWithRatios(
      argc, argv,
      {{"reading an order list of 10,000 orders vs decoding its JSON alone (goal <= 1.5)",
        "OrderListVsJsonDecode/real_time"}},
      [] { std::printf("order list: %d orders, %zu bytes\n", kOrders, body().size()); });
}

KORVEL_BENCH_ENTRY(order_list_bench, run);

}  // namespace order_list_bench
