// The theme page's live preview while its scheme blends: one frame paints the miniature (glass
// bar, frost included) with a scheme that differs from the last frame's, so that the frost is
// painted and blurred again, against the frame of a still miniature, whose frost is kept.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <cstdio>

#include "bench/entry.h"
#include "bench/ratio_reporter.h"
#include "korvel_app/screens/settings/look/theme_preview.h"

namespace theme_preview_bench {

using namespace korvel;

// The live preview's miniature, on a display of twice the density.
constexpr QSize kMiniSize{168, 317};
constexpr double kDevicePixelRatio = 2;

screens::MiniScreenProps glassProps(const brisel::ColorScheme& scheme) {
  return {.scheme = scheme, .floating = true, .glass = true, .selected = 0};
}

QImage frameTarget() {
  QImage target(kMiniSize * kDevicePixelRatio, QImage::Format_ARGB32_Premultiplied);
  target.setDevicePixelRatio(kDevicePixelRatio);
  return target;
}

void paintFrame(QImage& target, const screens::MiniScreenProps& props, screens::detail::MiniScreenCache& cache) {
  target.fill(Qt::transparent);
  QPainter painter(&target);
  screens::detail::paintMiniScreen(painter, props, QSizeF(kMiniSize), &cache);
}

void BM_MiniScreenStillFrame(benchmark::State& state) {
  const screens::MiniScreenProps props = glassProps(brisel::ColorScheme::fromSeed(brisel::Brightness::light, brisel::Color(0xFF3366CC)));
  screens::detail::MiniScreenCache cache;
  QImage target = frameTarget();
  paintFrame(target, props, cache);
  for (auto _ : state) {
    paintFrame(target, props, cache);
    benchmark::DoNotOptimize(target.constBits());
  }
  state.counters["frosts"] = double(cache.frostsMade);
}

void BM_MiniScreenTweenFrame(benchmark::State& state) {
  const brisel::Color seed(0xFF3366CC);
  const screens::detail::ColorSchemeTween tween(brisel::ColorScheme::fromSeed(brisel::Brightness::light, seed),
                                                brisel::ColorScheme::fromSeed(brisel::Brightness::dark, seed));
  screens::detail::MiniScreenCache cache;
  QImage target = frameTarget();
  // 18 frames of 16.7 ms make the 300 ms blend; every frame a scheme of its own.
  int frame = 0;
  for (auto _ : state) {
    const double t = double(frame % 17 + 1) / 18;
    ++frame;
    paintFrame(target, glassProps(tween.at(t)), cache);
    benchmark::DoNotOptimize(target.constBits());
  }
  state.counters["frosts"] = double(cache.frostsMade);
}

int run(int argc, char** argv) {
  KORVEL_BENCHMARK(BM_MiniScreenStillFrame)->Unit(benchmark::kMicrosecond);
  KORVEL_BENCHMARK(BM_MiniScreenTweenFrame)->Unit(benchmark::kMicrosecond);
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  return korvel::bench::runWithRatios(
      argc, argv,
      {{"miniature frame, scheme blending / still", "BM_MiniScreenTweenFrame", "BM_MiniScreenStillFrame"}},
      [] { std::printf("target: a frame of the scheme blend within 1.5x of a still frame\n"); });
}

KORVEL_BENCH_ENTRY(theme_preview_bench, run);

}  // namespace theme_preview_bench
