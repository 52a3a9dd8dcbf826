// The shop's plan cards laid out, against plain cards with the same texts.
//
// PlanCardsVsPlainCards makes, in turn, 300 plan cards (name, period chips, price, purchase
// button and the HTML details) or 300 plain cards holding the same texts as labels in the same
// card frame, puts them in one column 440 wide, asks each for its height at that width, places
// it and paints the column once. Its counter "ratio" is the plan cards' time over the plain
// cards'; the line after the table is its median.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

#include <memory>
#include <vector>

#include "bench/entry.h"
#include "bench/ratio_reporter.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/xboard/models/plan_offer.h"
#include "korvel_app/xboard/shell/tabs/shop/plan_card.h"
#include "korvel_app/xboard/widgets/xb_components.h"
#include "korvel_app/xboard/widgets/xb_theme.h"
#include "korvel_app/xboard/xb_format.h"

namespace panel_plan_cards_bench {

using namespace korvel;
using namespace korvel::xboard;
using models::XbPlanPeriod;

constexpr int kCards = 300;
constexpr int kWidth = 440;

std::vector<PlanOffer> makeOffers() {
  std::vector<PlanOffer> offers;
  for (int i = 0; i < kCards; ++i) {
    PlanItem plan{.id = i + 1,
                  .name = "套餐 " + std::to_string(i + 1),
                  .renewable = true,
                  .description = "<p>设备数量：3 台同时使用</p><p>流量 " + std::to_string(100 + i) + " GB / 月，不限速</p>",
                  .transferEnableGb = 100,
                  .prices = List<PricePlan>{{XbPlanPeriod::monthly, Real(19.9)},
                                            {XbPlanPeriod::quarterly, Real(54.9)},
                                            {XbPlanPeriod::yearly, Real(199)}}};
    offers.push_back(*PlanOffer::fromPlan(plan));
  }
  return offers;
}

// The same texts as labels in the panel's card frame.
QWidget* plainCard(const PlanOffer& offer, QWidget* parent) {
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->addWidget(new QLabel(QString::fromStdString(offer.plan.name)));
  QStringList chips;
  for (const auto& option : offer.offers) chips << xbPlanPeriodLabel(option.second);
  column->addWidget(new QLabel(chips.join(QLatin1Char(' '))));
  column->addWidget(new QLabel(xboard::detail::planPriceText(offer.offers.front().first) + QStringLiteral("  ") +
                               xboard::detail::planPeriodSuffix(offer.offers.front().second)));
  column->addWidget(new QLabel(xboard::detail::planPurchaseLabel(QString::fromStdString(offer.plan.name), false, false)));
  auto* details = new QLabel(QString::fromStdString(*offer.plan.description));
  details->setWordWrap(true);
  column->addWidget(details);
  return new XbCard(content, {.inset = {14, 9, 14, 9}, .radius = 22}, parent);
}

// Makes the cards in a shown column, lays each out at the width and paints the column.
template <class Make>
void layOut(QWidget& window, const std::vector<PlanOffer>& offers, Make make) {
  auto* column = new QWidget(&window);
  // The cards are made in their column, as the shop makes them.
  std::vector<QWidget*> cards;
  cards.reserve(offers.size());
  for (const PlanOffer& offer : offers) cards.push_back(make(offer, column));
  column->show();
  int y = 0;
  for (QWidget* card : cards) {
    const int height = card->heightForWidth(kWidth);
    card->setGeometry(0, y, kWidth, height);
    card->show();
    y += height + 12;
  }
  column->resize(kWidth, y);
  // What the event loop would deliver before the frame: layout requests and theme look-ups.
  QCoreApplication::sendPostedEvents();
  QPixmap frame(column->size().boundedTo(QSize(kWidth, 4000)));
  column->render(&frame);
  delete column;
  QCoreApplication::sendPostedEvents();
}

void PlanCardsVsPlainCards(benchmark::State& state) {
  const std::vector<PlanOffer> offers = makeOffers();
  QWidget window;
  window.setAttribute(Qt::WA_DontShowOnScreen);
  new brisel::Theme(&window, brisel::ThemeData::create({.brightness = brisel::Brightness::light}));
  auto* page = new QWidget;
  new XbBrandTheme(kXbDefaultBrand, page, &window);
  window.resize(kWidth, 800);
  window.show();
  const auto [cardSeconds, plainSeconds] = korvel::bench::timeInTurn(
      state,
      [&] {
        layOut(*page, offers, [](const PlanOffer& offer, QWidget* parent) -> QWidget* {
          return new xboard::detail::PlanCard({.offer = offer, .selected = offer.offers.front(), .onPurchase = [] {}},
                                              parent);
        });
      },
      [&] { layOut(*page, offers, plainCard); });
  const double n = static_cast<double>(state.iterations());
  state.counters["plan cards ms"] = cardSeconds * 1e3 / n;
  state.counters["plain cards ms"] = plainSeconds * 1e3 / n;
  state.counters[korvel::bench::kRatioCounter] = cardSeconds / plainSeconds;
}

int run(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  KORVEL_BENCHMARK(PlanCardsVsPlainCards)->Iterations(3)->Repetitions(7)->UseRealTime()->Unit(benchmark::kMillisecond);
  return korvel::bench::runWithRatios(
      argc, argv,
      {{"300 plan cards laid out vs 300 plain cards with the same texts (goal <= 1.5)",
        "PlanCardsVsPlainCards/iterations:3/real_time"}},
      [] { std::printf("cards: %d, %d wide, three periods each with HTML details\n", kCards, kWidth); });
}

KORVEL_BENCH_ENTRY(panel_plan_cards_bench, run);

}  // namespace panel_plan_cards_bench
