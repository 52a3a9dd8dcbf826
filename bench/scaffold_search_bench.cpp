// The page scaffold's search opening over the bar: one frame of the opening motion (the
// motion's frame, the layer's geometry and fades, and the paint of the whole window) against
// the paint of the same page at rest, in a 1000 × 680 window. Frames step through the
// opening's 0.29 seconds at 60 a second.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include "bench/entry.h"
#include "bench/ratio_reporter.h"
#include "brisel_ui/app/app.h"
#include "brisel_ui/core/children_of_type.h"
#include "brisel_ui/motion/frame_clock.h"
#include "korvel_app/screens/components/scaffold/scaffold.h"
#include "korvel_app/screens/entry/screens_entry.h"

namespace scaffold_search_bench {

using namespace korvel;

// One frame, out of line so that a profiler can take it apart from the set-up.
[[gnu::noinline]] void paintFrame(QWidget& root, screens::Scaffold* opening, double t, QImage& target) {
  if (opening) opening->holdSearchMotionAt(t);
  // Layout requests only: the window's own repaint would paint the frame a second time.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  QPainter painter(&target);
  root.render(&painter);
}

void BM_Frame(benchmark::State& state) {
  const bool opening = state.range(0) != 0;
  screens::entry::ScreensFixture fixture;
  auto root = screens::entry::makeEntryRoot(fixture, screens::entry::EntryPage::scaffold, false);
  root->setAttribute(Qt::WA_DontShowOnScreen);
  root->resize(screens::entry::kPageSize);
  root->show();
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  auto* scaffold = brisel::childOfType<screens::Scaffold>(root.get());
  if (!scaffold) {
    state.SkipWithError("the entry page shows no scaffold");
    return;
  }
  if (opening) {
    brisel::FrameClock::instance().setReducedMotion(false);
    scaffold->openSearch();
    brisel::FrameClock::instance().setReducedMotion(true);
  }
  QImage target(screens::entry::kPageSize, QImage::Format_ARGB32_Premultiplied);
  // Through the opening's 0.29 seconds at 60 frames a second.
  int frame = 0;
  for (auto _ : state) {
    paintFrame(*root, opening ? scaffold : nullptr, (frame++ % 18) / 60.0, target);
    benchmark::DoNotOptimize(target.constBits());
  }
}

int run(int argc, char** argv) {
  KORVEL_BENCHMARK(BM_Frame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  brisel::FrameClock::instance().setReducedMotion(true);
  return korvel::bench::runWithRatios(argc, argv, {{"search opening / at rest", "BM_Frame/1", "BM_Frame/0"}},
                                      [] { std::printf("target: a frame of the search opening within 1.5x of the page at rest\n"); });
}

KORVEL_BENCH_ENTRY(scaffold_search_bench, run);

}  // namespace scaffold_search_bench
