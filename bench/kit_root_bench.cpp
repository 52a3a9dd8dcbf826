// One frame of the kit root at rest: the gallery's application root (theme cross-fade, page
// background, glass host, banners, navigator, the bar of pages) on a still page, drawn whole
// while nothing moves, against a bare window of the same size that fills itself with one
// colour. frame_ms is the root's frame, against a 2 ms budget.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QWidget>
#include <chrono>
#include <memory>

#include "bench/entry.h"
#include "bench/ratio_reporter.h"
#include "brisel_ui/app/app.h"
#include "brisel_ui/gallery/gallery.h"
#include "brisel_ui/gallery/gallery_widgets.h"
#include "brisel_ui/motion/frame_clock.h"

namespace kit_root_bench {

class Bare final : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Qt::white); }
};

void paintFrames(benchmark::State& state, QWidget& window) {
  window.setAttribute(Qt::WA_DontShowOnScreen);
  window.resize(brisel::gallery::kGallerySize);
  window.show();
  // Whatever enters on showing comes to rest first.
  brisel::FrameClock& clock = brisel::FrameClock::instance();
  const bool reduced = clock.reducedMotion();
  clock.setReducedMotion(true);
  brisel::gallery::settleFrames(2000);
  QImage image(window.size(), QImage::Format_ARGB32_Premultiplied);
  const auto started = std::chrono::steady_clock::now();
  for (auto _ : state) window.render(&image);
  const std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - started;
  state.counters["frame_ms"] = spent.count() / double(state.iterations());
  clock.setReducedMotion(reduced);
}

void BM_RootFrame(benchmark::State& state) {
  const auto page = brisel::gallery::Page(state.range(0));
  auto root = brisel::gallery::makeGallery({.page = page});
  paintFrames(state, *root);
}

void BM_BareFrame(benchmark::State& state) {
  Bare bare;
  paintFrames(state, bare);
}

int run(int argc, char** argv) {
  using brisel::gallery::Page;
  KORVEL_BENCHMARK(BM_BareFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
  KORVEL_BENCHMARK(BM_RootFrame)
      ->Arg(int(Page::buttons))
      ->Arg(int(Page::cards))
      ->Arg(int(Page::fields))
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  return korvel::bench::runWithRatios(
      argc, argv,
      {{"a frame of the gallery's root at rest on the Buttons page against a bare window", "BM_RootFrame/5/real_time",
        "BM_BareFrame/real_time"}});
}

KORVEL_BENCH_ENTRY(kit_root_bench, run);

}  // namespace kit_root_bench
