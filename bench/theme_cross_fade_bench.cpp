// One frame of the theme cross-fade over a whole 1280 × 800 window (the new picture, then the
// old one at half strength over it) against a plain QPainter::drawImage of the same window in
// the same run. The budget is a quarter of a 60 Hz frame, about 4 ms.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <cstdio>

#include "bench/entry.h"
#include "bench/ratio_reporter.h"
#include "brisel_ui/theme/theme_cross_fade.h"

namespace theme_cross_fade_bench {

constexpr QSize kWindow{1280, 800};

// A window's worth of picture: a gradient with cards on it, opaque as a window is.
QImage windowPicture(QColor from, QColor to, QColor card) {
  QImage image(kWindow, QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&image);
  QLinearGradient gradient(0, 0, kWindow.width(), kWindow.height());
  gradient.setColorAt(0, from);
  gradient.setColorAt(1, to);
  painter.fillRect(image.rect(), gradient);
  painter.setRenderHint(QPainter::Antialiasing);
  for (int i = 0; i < 24; ++i)
    painter.fillRect(QRectF(40 + (i % 6) * 200, 60 + (i / 6) * 180, 180, 150), card);
  return image;
}

struct Pictures {
  QImage light = windowPicture(QColor(0xfe, 0xf7, 0xff), QColor(0xf3, 0xed, 0xf7), QColor(0xe8, 0xde, 0xf8));
  QImage dark = windowPicture(QColor(0x14, 0x12, 0x18), QColor(0x21, 0x1f, 0x26), QColor(0x4a, 0x44, 0x58));
  QImage target{kWindow, QImage::Format_ARGB32_Premultiplied};
};

Pictures& pictures() {
  static Pictures p;
  return p;
}

void BM_PlainDrawImage(benchmark::State& state) {
  Pictures& p = pictures();
  for (auto _ : state) {
    QPainter painter(&p.target);
    painter.drawImage(QRectF(QPointF(), QSizeF(kWindow)), p.light);
    painter.end();
    benchmark::DoNotOptimize(p.target.constBits());
  }
}

void BM_CrossFadeFrame(benchmark::State& state) {
  Pictures& p = pictures();
  for (auto _ : state) {
    QPainter painter(&p.target);
    brisel::paintThemeCrossFadeFrame(painter, QRectF(QPointF(), QSizeF(kWindow)), p.dark, p.light, 0.5);
    painter.end();
    benchmark::DoNotOptimize(p.target.constBits());
  }
}

int run(int argc, char** argv) {
  KORVEL_BENCHMARK(BM_PlainDrawImage)->Unit(benchmark::kMillisecond);
  KORVEL_BENCHMARK(BM_CrossFadeFrame)->Unit(benchmark::kMillisecond);
  return korvel::bench::runWithRatios(
      argc, argv, {{"cross-fade frame / plain drawImage of the window", "BM_CrossFadeFrame", "BM_PlainDrawImage"}},
      [] { std::printf("Window 1280 x 800; budget of one frame: 4 ms.\n"); });
}

KORVEL_BENCH_ENTRY(theme_cross_fade_bench, run);

}  // namespace theme_cross_fade_bench
