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
#include "bench/panel_order_json.h"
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
      orders.push_back(korvel::bench::panelOrderJson(i, i % 5));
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
