// One frame of a popup menu growing out of its anchor (the shape, its shadow and the content's
// picture scaled into it) against the floor of any frame of it: the target cleared and the
// content's picture drawn once, unscaled, where the menu stands; and the same with glass, from
// the anchor's snapshot (the glass platter joined to the anchor blob, the blurred content) and
// closing as a droplet. The one grab of the content that the whole opening is drawn from is
// timed too. The budget of a frame is 4 ms.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <cstdio>
#include <memory>

#include "bench/entry.h"
#include "bench/ratio_reporter.h"
#include "brisel_ui/overlays/popup_morph.h"
#include "brisel_ui/colour/color_scheme.h"
#include "brisel_ui/overlays/anchored_popup.h"
#include "brisel_ui/glass/liquid_glass.h"
#include "brisel_ui/overlays/popup_menu.h"

namespace kit_popup_bench {

std::vector<brisel::PopupMenuItem> entries() {
  std::vector<brisel::PopupMenuItem> out;
  for (int i = 0; i < 9; ++i)
    out.push_back({.label = QStringLiteral("Menu entry %1").arg(i + 1), .onTap = [] {}, .checked = i == 2});
  return out;
}

struct Stage {
  Stage() : menu(entries(), {}) {
    menu.setAttribute(Qt::WA_DontShowOnScreen);
    menu.resize(menu.sizeHint());
    menu.show();
    QApplication::processEvents();
    picture = menu.grab();
    target = QImage(QSize(600, 700), QImage::Format_ARGB32_Premultiplied);
    const QMargins m = menu.contentsMargins();
    frame.own = QRectF(QPointF(200, 100), QSizeF(menu.size().shrunkBy(m)));
    frame.source = QRectF(frame.own.right() - 40, frame.own.top() + 8, 40, 40);
    frame.content = &picture;
    frame.contentSource = QRectF(QPointF(m.left(), m.top()), frame.own.size());
    frame.value = 0.3;  // mid-opening: shape, shadow and a scaled picture
    frame.sourceColor = brisel::Color(0xFFE8DEF8);
    frame.fillColor = brisel::Color(0xFFFFFFFF);
    frame.shadows = {brisel::BoxShadow{brisel::Color(0x1E000000), QPointF(0, 8), 29, 0}};
  }
  brisel::PopupMenu menu;
  QPixmap picture;
  QImage target;
  brisel::PopupMorphFrame frame;
};

// The stages hold widgets, so they must go before the application does: main() drops them.
std::unique_ptr<Stage> stageHolder;

Stage& stage() {
  if (!stageHolder) stageHolder = std::make_unique<Stage>();
  return *stageHolder;
}

// The window under the popup, a glass host over it and the widget whose pane the morph draws.
struct GlassStage {
  GlassStage() {
    brisel::LiquidGlassHost::setCapturesInBackground(false);
    QImage window(QSize(600, 700), QImage::Format_ARGB32_Premultiplied);
    QPainter p(&window);
    for (int i = 0; i < 14; ++i) p.fillRect(QRect(0, i * 50, 600, 25), QColor::fromHsv(i * 25, 160, 230));
    p.end();
    backdrop = new brisel::LiquidGlassBackdrop(&host);
    backdrop->setGeometry(0, 0, 600, 700);
    backdrop->setPicture(QPixmap::fromImage(window));
    owner = new QWidget(&host);
    owner->setGeometry(0, 0, 600, 700);
    pane = std::make_unique<brisel::LiquidGlassPane>(owner);
    host.setAttribute(Qt::WA_DontShowOnScreen);
    host.resize(600, 700);
    host.show();
    snapshot = QPixmap(40, 40);
    snapshot.fill(QColor(0xE8, 0xDE, 0xF8));
    frame = stage().frame;
    frame.morphing = true;
    frame.snapshot = &snapshot;
    frame.glass = brisel::PopupMorphGlass::of(brisel::ColorScheme::fromSeed(brisel::Brightness::light, brisel::Color(0xFF6750A4)),
                                              brisel::LiquidGlassQuality::ultra);
    frame.pane = pane.get();
    frame.value = 0.1;  // early: the anchor blob still hangs on the platter by its neck
    paint(frame);
    host.captureNow();
  }
  void paint(const brisel::PopupMorphFrame& f) {
    target.fill(Qt::white);
    QPainter painter(&target);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    brisel::paintPopupMorphFrame(painter, f);
  }
  brisel::LiquidGlassHost host;
  brisel::LiquidGlassBackdrop* backdrop;
  QWidget* owner;
  std::unique_ptr<brisel::LiquidGlassPane> pane;
  QPixmap snapshot;
  brisel::PopupMorphFrame frame;
  QImage target{QSize(600, 700), QImage::Format_ARGB32_Premultiplied};
};

std::unique_ptr<GlassStage> glassStageHolder;

GlassStage& glassStage() {
  if (!glassStageHolder) glassStageHolder = std::make_unique<GlassStage>();
  return *glassStageHolder;
}

void BM_ContentGrab(benchmark::State& state) {
  Stage& s = stage();
  for (auto _ : state) {
    QPixmap grabbed = s.menu.grab();
    benchmark::DoNotOptimize(grabbed.cacheKey());
  }
}

void BM_ContentBlit(benchmark::State& state) {
  Stage& s = stage();
  for (auto _ : state) {
    s.target.fill(Qt::white);
    QPainter painter(&s.target);
    painter.drawPixmap(s.frame.own.topLeft(), s.picture, s.frame.contentSource);
    painter.end();
    benchmark::DoNotOptimize(s.target.constBits());
  }
}

void BM_PopupMorphFrame(benchmark::State& state) {
  Stage& s = stage();
  for (auto _ : state) {
    s.target.fill(Qt::white);
    QPainter painter(&s.target);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    brisel::paintPopupMorphFrame(painter, s.frame);
    painter.end();
    benchmark::DoNotOptimize(s.target.constBits());
  }
}

void BM_GlassMorphFrame(benchmark::State& state) {
  GlassStage& s = glassStage();
  for (auto _ : state) {
    s.paint(s.frame);
    benchmark::DoNotOptimize(s.target.constBits());
  }
  if (!s.pane->hasBackdrop()) state.SkipWithError("the glass got no backdrop");
}

void BM_GlassDropletFrame(benchmark::State& state) {
  GlassStage& s = glassStage();
  brisel::PopupMorphFrame frame = s.frame;
  frame.closing = 0.3;
  frame.closedFrom = 1;
  s.paint(frame);
  s.host.captureNow();
  for (auto _ : state) {
    s.paint(frame);
    benchmark::DoNotOptimize(s.target.constBits());
  }
}

int run(int argc, char** argv) {
  KORVEL_BENCHMARK(BM_ContentGrab)->Unit(benchmark::kMillisecond);
  KORVEL_BENCHMARK(BM_ContentBlit)->Unit(benchmark::kMillisecond);
  KORVEL_BENCHMARK(BM_PopupMorphFrame)->Unit(benchmark::kMillisecond);
  KORVEL_BENCHMARK(BM_GlassMorphFrame)->Unit(benchmark::kMillisecond);
  KORVEL_BENCHMARK(BM_GlassDropletFrame)->Unit(benchmark::kMillisecond);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  const int code = korvel::bench::runWithRatios(
      argc, argv,
      {{"popup morph frame / the content drawn once", "BM_PopupMorphFrame", "BM_ContentBlit"},
       {"glass morph frame / the content drawn once", "BM_GlassMorphFrame", "BM_ContentBlit"},
       {"glass droplet frame / the content drawn once", "BM_GlassDropletFrame", "BM_ContentBlit"},
       {"one grab of the content / the content drawn once", "BM_ContentGrab", "BM_ContentBlit"}},
      [] { std::printf("A nine-row popup menu; budget of one frame: 4 ms.\n"); });
  glassStageHolder.reset();
  stageHolder.reset();
  return code;
}

KORVEL_BENCH_ENTRY(kit_popup_bench, run);

}  // namespace kit_popup_bench
