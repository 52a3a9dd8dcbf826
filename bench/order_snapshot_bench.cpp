// The strict reading of the order list that order decisions rest on, against decoding its JSON
// alone.
//
// OrderSnapshotVsJsonDecode builds the body of an order list answer of 5,000 finished orders, each
// with its plan, as the panel sends it. In turn, it times:
// - the strict snapshot: the body decoded, tested and normalised as the HTTP service does it, then
//   the list pass of the snapshot (every entry parsed strictly, trade numbers kept and checked for
//   repeats, the paging keys and the total checked); finished orders need no further read;
// - the floor: the same bytes decoded as JSON, nothing else.
// Its counter "ratio" is the first over the second; the line after the table is its median.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench/entry.h"
#include "bench/panel_order_json.h"
#include "bench/ratio_reporter.h"
#include "korvel_app/xboard/services/order_decision.h"
#include "panelkit/src/core/http/envelope.h"
#include "platform/records/json.h"

namespace order_snapshot_bench {

using namespace korvel;

constexpr int kOrders = 5'000;

const std::string& body() {
  static const std::string bytes = [] {
    Json orders = Json::array();
    for (int i = 0; i < kOrders; ++i) {
      orders.push_back(korvel::bench::panelOrderJson(i, 2 + i % 3));  // cancelled, completed, discounted
    }
    return Json{{"status", "success"}, {"message", "操作成功"}, {"data", std::move(orders)}}.dump();
  }();
  return bytes;
}

void OrderSnapshotVsJsonDecode(benchmark::State& state) {
  const std::string& bytes = body();
  std::size_t seen = 0;
  const auto snapshot = [&] {
    Json decoded = panelkit::decodeBody(bytes, 200);
    if (panelkit::isEndpointFailure(200, decoded)) return;
    const Json answer = panelkit::normaliseEnvelope(std::move(decoded));
    const xboard::OrderListScan scan = xboard::scanOrderList(answer);
    seen += scan.seenTradeNos.size() + scan.reRead.size();
    benchmark::DoNotOptimize(scan);
  };
  const auto floor = [&] {
    Json decoded = records::parseJson(bytes);
    benchmark::DoNotOptimize(decoded);
  };
  const auto [snapshotSeconds, floorSeconds] = korvel::bench::timeInTurn(state, snapshot, floor);
  if (seen != static_cast<std::size_t>(kOrders) * state.iterations()) state.SkipWithError("orders were lost");
  const double n = static_cast<double>(state.iterations());
  state.counters["snapshot ms"] = snapshotSeconds * 1000 / n;
  state.counters["floor ms"] = floorSeconds * 1000 / n;
  state.counters[korvel::bench::kRatioCounter] = snapshotSeconds / floorSeconds;
}

int run(int argc, char** argv) {
  korvel::bench::repeated(KORVEL_BENCHMARK(OrderSnapshotVsJsonDecode))->Unit(benchmark::kMillisecond)->UseRealTime();
  return korvel::bench::runWithRatios(
      argc, argv,
      {{"the strict snapshot of 5,000 finished orders vs decoding its JSON alone (goal <= 2)",
        "OrderSnapshotVsJsonDecode/real_time"}},
      [] { std::printf("order snapshot: %d orders, %zu bytes\n", kOrders, body().size()); });
}

KORVEL_BENCH_ENTRY(order_snapshot_bench, run);

}  // namespace order_snapshot_bench
