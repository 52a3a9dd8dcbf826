// The proxies page's tab layout in a 1000 × 680 window: one tab switch (the controller's index
// moved, through to the new page painted and the current group stored) with 50 groups of 60
// proxies against the same switch with 5 groups of 6. Only the pages in view are built, so the
// two should cost about the same.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <string>
#include <vector>

#include "bench/await.h"
#include "bench/entry.h"
#include "bench/proxy_groups_seed.h"
#include "bench/ratio_reporter.h"
#include "brisel_ui/app/app.h"
#include "brisel_ui/core/children_of_type.h"
#include "brisel_ui/motion/frame_clock.h"
#include "brisel_ui/navigation/tab_bar_view.h"
#include "korvel_app/database/database.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/database.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/proxies_state.h"
#include "korvel_app/screens/entry/screens_entry.h"
#include "korvel_app/screens/proxies/proxies_tab_view.h"
#include "korvel_app/screens/proxies/proxies_view.h"
#include "platform/testsupport/temp_dir.h"

namespace proxies_tabs_bench {

using namespace korvel;

// The tab style, opening on the second group.
void seed(screens::entry::ScreensFixture& fixture, int groups, int members) {
  bench::seedProxyGroups(fixture, groups, members,
                         [](models::Profile& profile, const std::vector<std::string>&) { profile.currentGroupName = "Group 1"; });
  fixture.container().read(providers::proxiesStyleSettingProvider.notifier())->updateState([](models::ProxiesStyleProps style) {
    style.type = models::ProxiesType::tab;
    return style;
  });
}

void settle() {
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
}

void BM_TabSwitch(benchmark::State& state) {
  const int groups = int(state.range(0));
  const int members = int(state.range(1));
  // A database of its own, so that storing the current group lands as it does in the app.
  testing::TempDir dir;
  auto db = std::make_unique<database::Database>(database::databaseExecutor(
      [path = dir.filePath(QStringLiteral("database.sqlite")).toStdString()] { return path; }));
  std::optional<screens::entry::ScreensFixture> holder(
      std::in_place, std::vector<container::Override>{providers::databaseBindingProvider.overrideWithBuild(
                         [&db](container::Ref) { return providers::DatabaseBinding{.db = db.get()}; })});
  screens::entry::ScreensFixture& fixture = *holder;
  seed(fixture, groups, members);
  auto root = screens::entry::makeEntryRoot(fixture, screens::entry::EntryPage::proxies, false);
  root->setAttribute(Qt::WA_DontShowOnScreen);
  root->resize(screens::entry::kPageSize);
  root->show();
  auto* tabs = brisel::childOfType<screens::proxies::ProxiesTabView>(root.get());
  if (!tabs || !tabs->tabController()) {
    state.SkipWithError("the proxies page shows no tabs");
    return;
  }
  settle();
  tabs->layoutNow();
  QImage target(screens::entry::kPageSize, QImage::Format_ARGB32_Premultiplied);
  // Between the second and third groups, both pages once built.
  int next = 2;
  for (auto _ : state) {
    tabs->tabController()->animateTo(next);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    tabs->layoutNow();
    QPainter painter(&target);
    root->render(&painter);
    painter.end();
    benchmark::DoNotOptimize(target.constBits());
    next = next == 2 ? 1 : 2;
  }
  const auto current = tabs->currentGroup();
  state.counters["live cards"] = current ? double(tabs->pageOf(current->name)->liveCardCount()) : 0;
  root.reset();
  settle();
  holder.reset();
  bench::await(db->close());
}

int run(int argc, char** argv) {
  // 50 of 6 and 5 of 60 part the two causes: more groups and proxies, or fuller pages.
  KORVEL_BENCHMARK(BM_TabSwitch)->Args({5, 6})->Args({50, 60})->Args({50, 6})->Args({5, 60})->Unit(benchmark::kMillisecond);
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  brisel::FrameClock::instance().setReducedMotion(true);
  return korvel::bench::runWithRatios(
      argc, argv,
      {{"tab switch, 50 groups of 60 / 5 groups of 6", "BM_TabSwitch/50/60", "BM_TabSwitch/5/6"},
       {"tab switch, 50 groups of 6 / 5 groups of 6 (more groups, same pages)", "BM_TabSwitch/50/6", "BM_TabSwitch/5/6"},
       {"tab switch, 50 groups of 60 / 5 groups of 60 (more groups, same full pages)", "BM_TabSwitch/50/60",
        "BM_TabSwitch/5/60"}},
      [] { std::printf("target: a tab switch with 50 groups of 60 within 1.3x of 5 groups of 6\n"); });
}

KORVEL_BENCH_ENTRY(proxies_tabs_bench, run);

}  // namespace proxies_tabs_bench
