// The proxies page's list layout in a 1000 × 680 window: one scroll frame (layout and paint)
// with 50 unfolded groups of 60 proxies against the same frame with 5 groups of 6. The list
// builds only what is in view, so the two should cost about the same.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <string>
#include <vector>

#include "bench/entry.h"
#include "bench/proxy_groups_seed.h"
#include "brisel_ui/core/children_of_type.h"
#include "bench/ratio_reporter.h"
#include "bench/scroll_frame.h"
#include "brisel_ui/app/app.h"
#include "brisel_ui/motion/frame_clock.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/proxies_state.h"
#include "korvel_app/screens/entry/screens_entry.h"
#include "korvel_app/screens/proxies/proxies_list_view.h"
#include "korvel_app/screens/proxies/proxies_view.h"

namespace proxies_scroll_bench {

using namespace korvel;

// Every group unfolded.
void seed(screens::entry::ScreensFixture& fixture, int groups, int members) {
  bench::seedProxyGroups(fixture, groups, members, [](models::Profile& profile, const std::vector<std::string>& names) {
    profile.unfoldSet = Set<std::string>(names);
  });
}

void BM_ScrollFrame(benchmark::State& state) {
  const int groups = int(state.range(0));
  const int members = int(state.range(1));
  screens::entry::ScreensFixture fixture;
  seed(fixture, groups, members);
  auto root = screens::entry::makeEntryRoot(fixture, screens::entry::EntryPage::proxies, false);
  root->setAttribute(Qt::WA_DontShowOnScreen);
  root->resize(screens::entry::kPageSize);
  root->show();
  auto* list = brisel::childOfType<screens::proxies::ProxiesListView>(root.get());
  if (!list) {
    state.SkipWithError("the proxies page shows no list");
    return;
  }
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  list->layoutNow();
  QImage target(screens::entry::kPageSize, QImage::Format_ARGB32_Premultiplied);
  // Back and forth over the same 400 pixels in both lists (the small one has little more), one
  // wheel step per frame, in the middle of the long one.
  const double start = list->maxScrollExtent() > 5000 ? list->maxScrollExtent() / 2 : 0;
  const double stretch = std::min(400.0, list->maxScrollExtent());
  if (stretch < 300) state.SkipWithError("the list does not scroll far enough");
  bench::ScrollFrames frames([list] { return list->pixels(); }, [list](double to) { list->jumpTo(to); }, start,
                             stretch);
  for (auto _ : state) frames.frame(*root, target);
  state.counters["live cards"] = double(list->liveCardCount());
  state.counters["live headers"] = double(list->liveHeaderCount());
}

int run(int argc, char** argv) {
  KORVEL_BENCHMARK(BM_ScrollFrame)->Args({5, 6})->Args({50, 60})->Unit(benchmark::kMillisecond);
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  brisel::FrameClock::instance().setReducedMotion(true);
  return korvel::bench::runWithRatios(
      argc, argv, {{"scroll frame, 50 groups of 60 / 5 groups of 6", "BM_ScrollFrame/50/60", "BM_ScrollFrame/5/6"}},
      [] { std::printf("target: a scroll frame of 50 unfolded groups of 60 within 1.3x of 5 groups of 6\n"); });
}

KORVEL_BENCH_ENTRY(proxies_scroll_bench, run);

}  // namespace proxies_scroll_bench
