// The dashboard's once-a-second repaint: every card of the standard 4-column grid (1240 × 900)
// repaints, shadows and all, against the same cards painted plain (no shadows under them). And
// one live second: a traffic sample arrives, the cards follow it and the grid repaints, with
// the speed and mode cards in place against the same grid with plain headed cards there; and
// the speed chart's redraw alone.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <memory>
#include <vector>

#include "bench/entry.h"
#include "bench/ratio_reporter.h"
#include "brisel_ui/app/app.h"
#include "brisel_ui/core/children_of_type.h"
#include "brisel_ui/icons/glyphs.h"
#include "brisel_ui/motion/frame_clock.h"
#include "korvel_app/screens/dashboard/dashboard_grid.h"
#include "korvel_app/models/connection.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/screens/dashboard/widgets/dashboard_card.h"
#include "korvel_app/screens/dashboard/widgets/traffic_speed_card.h"
#include "korvel_app/screens/entry/screens_entry.h"
#include "platform/container/container.h"

namespace dashboard_grid_bench {

using namespace korvel;

// The plain grid: each card rendered on its own at its place, with its content but without
// the holder's shadows under it.
[[gnu::noinline]] void repaintPlain(const std::vector<screens::DashboardCard*>& cards, QImage& target) {
  QPainter painter(&target);
  for (screens::DashboardCard* card : cards) card->render(&painter, card->pos());
}

[[gnu::noinline]] void repaint(QWidget& grid, QImage& target) {
  QPainter painter(&target);
  grid.render(&painter);
}

// The standard dashboard page over the seeded fixture, shown offscreen and settled; no grid
// when the page shows none.
struct ShownDashboard {
  ShownDashboard() {
    screens::entry::seedDashboard(fixture);
    root = screens::entry::makeEntryRoot(fixture, screens::entry::EntryPage::dashboardStandard, false);
    root->setAttribute(Qt::WA_DontShowOnScreen);
    root->resize(screens::entry::kDashboardStandardSize);
    root->show();
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    desktop = brisel::childOfType<screens::detail::DesktopDashboard>(root.get());
  }
  screens::entry::ScreensFixture fixture;
  std::unique_ptr<brisel::BriselApp> root;
  screens::detail::DesktopDashboard* desktop = nullptr;
};

void BM_Repaint(benchmark::State& state) {
  const bool dashboard = state.range(0) != 0;
  ShownDashboard shown;
  if (!shown.desktop) {
    state.SkipWithError("the entry page shows no desktop grid");
    return;
  }
  screens::detail::DesktopDashboard* desktop = shown.desktop;
  QWidget* grid = desktop->content();
  std::vector<screens::DashboardCard*> cards;
  for (screens::DashboardCard* card : brisel::childrenOfType<screens::DashboardCard>(grid))
    if (card->isVisibleTo(grid)) cards.push_back(card);
  QImage target(grid->size(), QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    target.fill(Qt::transparent);
    if (dashboard)
      repaint(*grid, target);
    else
      repaintPlain(cards, target);
    benchmark::DoNotOptimize(target.constBits());
  }
}

// Stands a plain card (a header in the frame) where the live card was; the live one goes, so
// that it no longer follows the state.
void replaceWithPlain(screens::detail::DesktopDashboard& desktop, screens::detail::DesktopDashboard::Cell cell,
                      const QString& title) {
  QWidget* live = desktop.cell(cell);
  auto* plain = new screens::DashboardCard(new screens::DashboardCardHeader({.glyph = brisel::glyphs::check(), .title = title}), {.semanticLabel = title});
  plain->setParent(live->parentWidget());
  plain->setGeometry(live->geometry());
  plain->show();
  delete live;
}

[[gnu::noinline]] void liveSecond(container::ProviderContainer& container, QWidget& grid, QImage& target, double t) {
  container.read(providers::trafficsProvider.notifier())
      ->add({.up = 1000 + 900 * std::sin(t), .down = 50'000 + 40'000 * std::cos(t / 2)});
  container.read(providers::totalTrafficProvider.notifier())->setValue({.up = 1e6 + t * 1000, .down = 5e7 + t * 50'000});
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
  QPainter painter(&target);
  grid.render(&painter);
}

void BM_LiveSecond(benchmark::State& state) {
  const bool cards = state.range(0) != 0;
  ShownDashboard shown;
  if (!shown.desktop) {
    state.SkipWithError("the entry page shows no desktop grid");
    return;
  }
  screens::detail::DesktopDashboard* desktop = shown.desktop;
  using Cell = screens::detail::DesktopDashboard::Cell;
  if (!cards) {
    replaceWithPlain(*desktop, Cell::uploadSpeed, QStringLiteral("Upload"));
    replaceWithPlain(*desktop, Cell::downloadSpeed, QStringLiteral("Download"));
    replaceWithPlain(*desktop, Cell::outboundMode, QStringLiteral("Outbound mode"));
  }
  QWidget* grid = desktop->content();
  QImage target(grid->size(), QImage::Format_ARGB32_Premultiplied);
  // Laid out once; from now on the grid is only drawn into the target, so that the window's
  // own repaint of what changed is not counted twice.
  shown.root->hide();
  QCoreApplication::processEvents();
  double t = 0;
  for (auto _ : state) {
    target.fill(Qt::transparent);
    liveSecond(shown.fixture.container(), *grid, target, t += 1);
    benchmark::DoNotOptimize(target.constBits());
  }
}

// The chart alone, as the speed card redraws it once a second: one more sample, the picture
// drawn again and cut to the card's corners.
void BM_SpeedChartRedraw(benchmark::State& state) {
  screens::detail::SpeedChart chart;
  chart.resize(294, 88);
  chart.setClipShape(QRectF(3, -120, 288, 205), 32);
  std::vector<models::Traffic> samples;
  QImage target(chart.size(), QImage::Format_ARGB32_Premultiplied);
  std::int64_t version = 0;
  for (auto _ : state) {
    samples.push_back({.up = 0, .down = 40'000 + 30'000 * std::sin(double(version) / 3)});
    if (samples.size() > 30) samples.erase(samples.begin());
    chart.setSamples(samples, screens::TrafficDirection::download, ++version, 30, brisel::Color(0xFF1E88E5));
    target.fill(Qt::transparent);
    chart.render(&target);
    benchmark::DoNotOptimize(target.constBits());
  }
}

int run(int argc, char** argv) {
  KORVEL_BENCHMARK(BM_Repaint)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
  KORVEL_BENCHMARK(BM_LiveSecond)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
  KORVEL_BENCHMARK(BM_SpeedChartRedraw)->Unit(benchmark::kMicrosecond);
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  brisel::FrameClock::instance().setReducedMotion(true);
  return korvel::bench::runWithRatios(
      argc, argv,
      {{"dashboard cards / plain cards", "BM_Repaint/1", "BM_Repaint/0"},
       {"live second, speed and mode cards / plain cards", "BM_LiveSecond/1", "BM_LiveSecond/0"}},
      [] { std::printf("target: the dashboard grid's repaint within 1.5x of plain cards\n"); });
}

KORVEL_BENCH_ENTRY(dashboard_grid_bench, run);

}  // namespace dashboard_grid_bench
