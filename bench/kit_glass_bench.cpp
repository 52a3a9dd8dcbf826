// One glass pane of 400 × 300 over a 1280 × 800 window: capturing what lies behind it,
// downsampling and blurring that, and drawing the pane (clip, saturation, tint, edges, rim
// light). The target is a quarter of a 60 Hz frame; the baseline is a plain drawImage of the
// whole window, measured in the same run. A pane inside a fade held at half is measured
// against the same pane drawn plainly.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>
#include <cmath>
#include <memory>

#include "bench/entry.h"
#include "bench/ratio_reporter.h"
#include "brisel_ui/glass/liquid_glass.h"

namespace kit_glass_bench {

constexpr QSize kWindow{1280, 800};
constexpr QRect kPane{440, 250, 400, 300};

// A window's worth of smooth gradients and hard edges, as a photograph or a busy page has.
QImage windowPicture() {
  QImage image(kWindow, QImage::Format_ARGB32_Premultiplied);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient sky(0, 0, 0, kWindow.height());
  sky.setColorAt(0, QColor(0x1d, 0x3b, 0x78));
  sky.setColorAt(0.6, QColor(0xf6, 0xc1, 0x6b));
  p.fillRect(image.rect(), sky);
  for (int i = 0; i < 40; ++i) {
    const QPointF c(std::fmod(i * 173.0, kWindow.width()), std::fmod(i * 97.0, kWindow.height()));
    QRadialGradient blob(c, 40 + i % 7 * 10);
    blob.setColorAt(0, QColor::fromHsv(i * 37 % 360, 160, 240, 220));
    blob.setColorAt(1, QColor(0, 0, 0, 0));
    p.fillRect(QRectF(c - QPointF(120, 120), QSizeF(240, 240)), blob);
  }
  for (int x = 0; x < kWindow.width(); x += 24) p.fillRect(QRect(x, 600, 10, 200), QColor(40, 30, 60));
  return image;
}

class Picture final : public QWidget {
 public:
  explicit Picture(QImage image) : _image(std::move(image)) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.drawImage(0, 0, _image);
  }

 private:
  QImage _image;
};

struct Scene {
  brisel::LiquidGlassHost host;
  brisel::LiquidGlass* pane;

  // A capture that is really taken: with nothing changed, the host would keep the last one.
  void recapture() {
    host.invalidateBackdrop();
    host.captureNow();
  }
  // Captures taken per iteration; a bench that claims to capture reports 1.
  void reportCaptures(benchmark::State& state, int before) const {
    state.counters["captures"] =
        benchmark::Counter(double(host.captureCount() - before), benchmark::Counter::kAvgIterations);
  }

  Scene() {
    brisel::LiquidGlassHost::setCapturesInBackground(false);
    auto* picture = new Picture(windowPicture());
    host.setChild(picture);
    pane = new brisel::LiquidGlass(picture);
    brisel::LiquidGlassStyle style;
    style.tint = brisel::Color(0x8cf5eef8);
    style.blur = 12;
    style.saturation = 2.0;
    style.brightness = 1.1;
    pane->setStyle(style);
    pane->setBorderRadius(brisel::CornerRadii::circular(28));
    pane->setRim(brisel::LiquidGlassRim{0.3, 0.2, 0.1, 0.8});
    pane->setGeometry(kPane);
    host.setAttribute(Qt::WA_DontShowOnScreen);
    host.resize(kWindow);
    host.show();
    QCoreApplication::sendPostedEvents();
  }
};

void BM_WindowDrawImage(benchmark::State& state) {
  const QImage window = windowPicture();
  QImage target(kWindow, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    QPainter p(&target);
    p.drawImage(0, 0, window);
    p.end();
    benchmark::DoNotOptimize(target.constBits());
  }
}

void BM_GlassPane(benchmark::State& state) {
  Scene scene;
  QImage target(kWindow, QImage::Format_ARGB32_Premultiplied);
  target.fill(Qt::black);
  const int before = scene.host.captureCount();
  for (auto _ : state) {
    scene.recapture();
    QPainter p(&target);
    scene.pane->render(&p, kPane.topLeft(), QRegion(), QWidget::RenderFlags());
    p.end();
    benchmark::DoNotOptimize(target.constBits());
  }
  scene.reportCaptures(state, before);
  if (!scene.pane->pane().hasBackdrop()) state.SkipWithError("the pane got no backdrop");
}

// The two halves apart: capture and blur, then drawing the pane from its capture.
void BM_CaptureOnly(benchmark::State& state) {
  Scene scene;
  const int before = scene.host.captureCount();
  for (auto _ : state) scene.recapture();
  scene.reportCaptures(state, before);
}

void BM_PaneFromCapture(benchmark::State& state) {
  Scene scene;
  scene.host.captureNow();
  QImage target(kWindow, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    QPainter p(&target);
    scene.pane->render(&p, kPane.topLeft(), QRegion(), QWidget::RenderFlags());
  }
}

// The same pane inside a fade held at half: the fade draws it, live, through one picture.
void BM_HalfFadedPaneFromCapture(benchmark::State& state) {
  Scene scene;
  auto* fade = new brisel::LiquidGlassFade(scene.pane->parentWidget());
  fade->setGeometry(kPane);
  fade->setChild(scene.pane);
  fade->setOpacity(0.5);
  fade->show();
  scene.host.captureNow();
  QImage target(kWindow, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    QPainter p(&target);
    fade->render(&p, kPane.topLeft(), QRegion(), QWidget::DrawChildren);
  }
  if (!scene.pane->pane().hasBackdrop()) state.SkipWithError("the faded pane got no backdrop");
}

// As above with the tint changing every frame, so the lit edges are drawn again as well.
void BM_GlassPaneNewTint(benchmark::State& state) {
  Scene scene;
  QImage target(kWindow, QImage::Format_ARGB32_Premultiplied);
  target.fill(Qt::black);
  brisel::LiquidGlassStyle style = scene.pane->style();
  int frame = 0;
  const int before = scene.host.captureCount();
  for (auto _ : state) {
    style.tint = brisel::Color(++frame % 2 ? 0x8cf5eef8 : 0x8cf8eef5);
    scene.pane->setStyle(style);
    scene.recapture();
    QPainter p(&target);
    scene.pane->render(&p, kPane.topLeft(), QRegion(), QWidget::RenderFlags());
    p.end();
    benchmark::DoNotOptimize(target.constBits());
  }
  scene.reportCaptures(state, before);
}

int run(int argc, char** argv) {
  KORVEL_BENCHMARK(BM_CaptureOnly)->Unit(benchmark::kMillisecond);
  KORVEL_BENCHMARK(BM_PaneFromCapture)->Unit(benchmark::kMillisecond);
  KORVEL_BENCHMARK(BM_HalfFadedPaneFromCapture)->Unit(benchmark::kMillisecond);
  KORVEL_BENCHMARK(BM_WindowDrawImage)->Unit(benchmark::kMillisecond);
  KORVEL_BENCHMARK(BM_GlassPane)->Unit(benchmark::kMillisecond);
  KORVEL_BENCHMARK(BM_GlassPaneNewTint)->Unit(benchmark::kMillisecond);
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  return korvel::bench::runWithRatios(argc, argv, {{"glass pane / window drawImage", "BM_GlassPane", "BM_WindowDrawImage"},
                                       {"glass pane, new tint / window drawImage", "BM_GlassPaneNewTint", "BM_WindowDrawImage"},
                                       {"half-faded pane / pane", "BM_HalfFadedPaneFromCapture", "BM_PaneFromCapture"}},
                                      [] { std::printf("target: a glass pane within 4 ms (a quarter of a 60 Hz frame)\n"); });
}

KORVEL_BENCH_ENTRY(kit_glass_bench, run);

}  // namespace kit_glass_bench
