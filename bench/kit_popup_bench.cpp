// One frame of a popup menu growing out of its anchor (the shape, its shadow and the content's
// picture scaled into it) against one grab of the same menu's content, the picture that the
// whole opening is drawn from. The budget of a frame is 4 ms.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <cstdio>

#include "bench/ratio_reporter.h"
#include "brisel_ui/overlay/popup_morph.h"
#include "brisel_ui/widgets/anchored_popup.h"
#include "brisel_ui/widgets/popup_menu.h"

namespace {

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

Stage& stage() {
  static Stage s;
  return s;
}

void BM_ContentGrab(benchmark::State& state) {
  Stage& s = stage();
  for (auto _ : state) {
    QPixmap grabbed = s.menu.grab();
    benchmark::DoNotOptimize(grabbed.cacheKey());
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

BENCHMARK(BM_ContentGrab)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PopupMorphFrame)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  return korvel::bench::runWithRatios(
      argc, argv, {{"popup morph frame / one grab of the popup's content", "BM_PopupMorphFrame", "BM_ContentGrab"}},
      [] { std::printf("A nine-row popup menu; budget of one frame: 4 ms.\n"); });
}
