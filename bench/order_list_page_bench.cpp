// The order list's groups built for 2,000 orders against 20, per order.
//
// OrdersPerOrder makes, in turn, the groups of 2,000 orders and of 20 (a twentieth to pay, a
// twentieth incomplete, the rest history), each in a column 968 wide as on a desktop window (the
// history in two columns), lets the event loop deliver what it queued, and paints the first
// 900 px once, as the page's viewport shows them. Its counter "ratio" is the time per order of
// the long list over that of the short one; the line after the table is its median.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPixmap>

#include <string>
#include <vector>

#include "bench/entry.h"
#include "bench/ratio_reporter.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/xboard/pages/order_list_groups.h"
#include "korvel_app/xboard/widgets/xb_theme.h"

namespace order_list_page_bench {

using namespace korvel;
using namespace korvel::xboard;

constexpr int kLong = 2000;
constexpr int kShort = 20;
constexpr int kWidth = 968;
constexpr int kViewport = 900;

List<OrderSummary> makeOrders(int count) {
  std::vector<OrderSummary> orders;
  orders.reserve(std::size_t(count));
  for (int i = 0; i < count; ++i) {
    OrderSummary order{.tradeNo = "T" + std::to_string(i),
                       .planName = "套餐 " + std::to_string(i % 7 + 1),
                       .period = XbPlanPeriod(i % 8),
                       .totalAmountYuan = Real(19.9 + i % 50),
                       .status = i % 20 == 0 ? XbOrderStatus::pending : XbOrderStatus(1 + i % 4),
                       .createdAt = DateTime::fromSecondsSinceEpoch(1741300000 - i * 86400LL, true)};
    if (i % 20 == 1) order.totalAmountYuan.reset();
    orders.push_back(std::move(order));
  }
  return List<OrderSummary>(std::move(orders));
}

void build(QWidget& page, const List<OrderSummary>& orders) {
  auto* groups = new detail::OrderGroups(orders, [](const OrderSummary&) {}, &page);
  const int height = groups->heightForWidth(kWidth);
  groups->setGeometry(0, 0, kWidth, height);
  groups->show();
  // What the event loop would deliver before the frame: layout requests and theme look-ups.
  QCoreApplication::sendPostedEvents();
  QPixmap frame(kWidth, kViewport);
  groups->render(&frame, QPoint(), QRegion(0, 0, kWidth, kViewport));
  delete groups;
  QCoreApplication::sendPostedEvents();
}

void OrdersPerOrder(benchmark::State& state) {
  const List<OrderSummary> longList = makeOrders(kLong);
  const List<OrderSummary> shortList = makeOrders(kShort);
  QWidget window;
  window.setAttribute(Qt::WA_DontShowOnScreen);
  new brisel::Theme(&window, brisel::ThemeData::create({.brightness = brisel::Brightness::light}));
  auto* page = new QWidget;
  new XbBrandTheme(kXbDefaultBrand, page, &window);
  window.resize(kWidth, kViewport);
  window.show();
  const auto [longSeconds, shortSeconds] =
      korvel::bench::timeInTurn(state, [&] { build(*page, longList); }, [&] { build(*page, shortList); });
  const double n = static_cast<double>(state.iterations());
  state.counters["2000 orders ms"] = longSeconds * 1e3 / n;
  state.counters["20 orders ms"] = shortSeconds * 1e3 / n;
  state.counters[korvel::bench::kRatioCounter] = (longSeconds / kLong) / (shortSeconds / kShort);
}

int run(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  KORVEL_BENCHMARK(OrdersPerOrder)->Iterations(3)->Repetitions(7)->UseRealTime()->Unit(benchmark::kMillisecond);
  return korvel::bench::runWithRatios(
      argc, argv,
      {{"the order list of 2000 orders built vs of 20, per order (goal <= 1.3)", "OrdersPerOrder/iterations:3/real_time"}},
      [] { std::printf("orders: %d against %d, %d wide, history in two columns\n", kLong, kShort, kWidth); });
}

KORVEL_BENCH_ENTRY(order_list_page_bench, run);

}  // namespace order_list_page_bench
