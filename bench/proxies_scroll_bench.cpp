// The proxies page's list layout in a 1000 × 680 window: one scroll frame (layout and paint)
// with 50 unfolded groups of 60 proxies against the same frame with 5 groups of 6, timed in
// turn, each stepping across its whole list. The list builds only what is in view, as it comes
// into view, so the two should cost about the same.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <memory>
#include <string>
#include <vector>

#include "bench/entry.h"
#include "bench/proxy_groups_seed.h"
#include "bench/ratio_reporter.h"
#include "bench/scroll_frame.h"
#include "brisel_ui/app/app.h"
#include "brisel_ui/core/children_of_type.h"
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

class ProxiesScroll : public bench::ScrollStage {
 public:
  ProxiesScroll(int groups, int members) {
    seed(_fixture, groups, members);
    _root = screens::entry::makeEntryRoot(_fixture, screens::entry::EntryPage::proxies, false);
    show(*_root, screens::entry::kPageSize);
    _list = brisel::childOfType<screens::proxies::ProxiesListView>(_root.get());
    if (!_list) {
      fail("the proxies page shows no list");
      return;
    }
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    _list->layoutNow();
    scrollAcross([list = _list] { return list->pixels(); }, [list = _list](double to) { list->jumpTo(to); },
                 _list->maxScrollExtent(), 300);
  }

  double liveCards() const { return _list ? double(_list->liveCardCount()) : 0; }
  double liveHeaders() const { return _list ? double(_list->liveHeaderCount()) : 0; }

 private:
  screens::entry::ScreensFixture _fixture;
  std::unique_ptr<brisel::BriselApp> _root;
  screens::proxies::ProxiesListView* _list = nullptr;
};

int run(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  brisel::FrameClock::instance().setReducedMotion(true);
  // Made on the first run and kept, so that each repetition scrolls on from where the last stopped.
  std::unique_ptr<ProxiesScroll> longer, shorter;
  bench::repeated(benchmark::RegisterBenchmark("BM_ScrollFrame50x60Against5x6", [&](benchmark::State& state) {
    if (!longer) {
      longer = std::make_unique<ProxiesScroll>(50, 60);
      shorter = std::make_unique<ProxiesScroll>(5, 6);
    }
    bench::scrollFramesInTurn(state, *longer, *shorter);
    state.counters["long live cards"] = longer->liveCards();
    state.counters["long live headers"] = longer->liveHeaders();
    state.counters["short live cards"] = shorter->liveCards();
  }))->Unit(benchmark::kMillisecond);
  return korvel::bench::runWithRatios(
      argc, argv,
      {{"scroll frame, 50 groups of 60 / 5 groups of 6, timed in turn", "BM_ScrollFrame50x60Against5x6"}},
      [] { std::printf("target: a scroll frame of 50 unfolded groups of 60 within 1.3x of 5 groups of 6\n"); });
}

KORVEL_BENCH_ENTRY(proxies_scroll_bench, run);

}  // namespace proxies_scroll_bench
