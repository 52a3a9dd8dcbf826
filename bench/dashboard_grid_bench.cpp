// The dashboard's once-a-second repaint: every card of the standard 4-column grid (1240 × 900)
// repaints, shadows and all, against the same cards painted plain (no shadows under them).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <vector>

#include "bench/entry.h"
#include "bench/ratio_reporter.h"
#include "brisel_ui/app/app.h"
#include "brisel_ui/core/children_of_type.h"
#include "brisel_ui/motion/frame_clock.h"
#include "korvel_app/screens/dashboard/dashboard_grid.h"
#include "korvel_app/screens/dashboard/widgets/dashboard_card.h"
#include "korvel_app/screens/entry/screens_entry.h"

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

void BM_Repaint(benchmark::State& state) {
  const bool dashboard = state.range(0) != 0;
  screens::entry::ScreensFixture fixture;
  screens::entry::seedDashboard(fixture);
  auto root = screens::entry::makeEntryRoot(fixture, screens::entry::EntryPage::dashboardStandard, false);
  root->setAttribute(Qt::WA_DontShowOnScreen);
  root->resize(screens::entry::kDashboardStandardSize);
  root->show();
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  auto* desktop = brisel::childOfType<screens::detail::DesktopDashboard>(root.get());
  if (!desktop) {
    state.SkipWithError("the entry page shows no desktop grid");
    return;
  }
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

int run(int argc, char** argv) {
  KORVEL_BENCHMARK(BM_Repaint)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  brisel::FrameClock::instance().setReducedMotion(true);
  return korvel::bench::runWithRatios(argc, argv, {{"dashboard cards / plain cards", "BM_Repaint/1", "BM_Repaint/0"}},
                                      [] { std::printf("target: the dashboard grid's repaint within 1.5x of plain cards\n"); });
}

KORVEL_BENCH_ENTRY(dashboard_grid_bench, run);

}  // namespace dashboard_grid_bench
