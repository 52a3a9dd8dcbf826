// The code field over a 200,000-line YAML document against the same over 200 lines: a frame
// of scrolling by a page, and a keystroke to its painted frame. Only the visible lines are laid
// out and the line positions come from a Fenwick tree, so the large document should cost at most
// 1.3 times the small one.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <cstdint>
#include <memory>

#include "bench/await.h"
#include "bench/entry.h"
#include "bench/native_library.h"
#include "bench/ratio_reporter.h"
#include "brisel_ui/motion/frame_clock.h"
#include "brisel_ui/motion/stepped_clock.h"
#include "codeloom/controller.h"
#include "codeloom/document.h"
#include "codeloom/renderer.h"

namespace codeloom_view_bench {

using korvel::codeloom::CodeFieldRenderer;
using korvel::codeloom::CodeLoomController;
using korvel::codeloom::TextSelection;

constexpr QSize kViewport{900, 700};

QString yamlOf(int lines) {
  const QString entry[] = {QStringLiteral("  - name: \"proxy-%1\""), QStringLiteral("    type: ss"),
                           QStringLiteral("    server: 10.0.%1.1"), QStringLiteral("    port: 8388")};
  QStringList text;
  text.reserve(lines);
  for (int i = 0; i < lines; ++i) {
    const QString& line = entry[i % 4];
    text << (i % 4 == 0 ? line.arg(i / 4) : i % 4 == 2 ? line.arg(i / 4 % 250) : line);
  }
  return text.join(QLatin1Char('\n'));
}

// One field over its document, painted into an image.
struct Field {
  explicit Field(int lines) : frames(clock), vertical(frames), horizontal(frames), controller(clock) {
    auto document = korvel::bench::await(korvel::codeloom::CodeLoomDocument::load(yamlOf(lines)));
    controller.openDocument(*document);
    renderer = std::make_unique<CodeFieldRenderer>(controller, vertical, horizontal,
                                                   korvel::codeloom::CodeFieldConfig{}, nullptr, clock);
    renderer->resize(kViewport);
    renderer->layoutNow();
    paint();
  }
  void paint() {
    renderer->render(&image);
    QCoreApplication::sendPostedEvents();
  }

  brisel::SteppedClock clock;
  brisel::FrameClock frames;
  korvel::codeloom::ScrollController vertical;
  korvel::codeloom::ScrollController horizontal;
  CodeLoomController controller;
  std::unique_ptr<CodeFieldRenderer> renderer;
  QImage image{kViewport, QImage::Format_ARGB32_Premultiplied};
};

Field& field(bool large) {
  static Field small(200);
  static Field big(200'000);
  return large ? big : small;
}

// Every frame lays its lines out afresh in both documents (the small one would otherwise
// find them all cached after a few pages): the theme changes untimed between frames.
void scrollFrame(benchmark::State& state, bool large) {
  Field& f = field(large);
  korvel::codeloom::SyntaxTheme themes[2];
  themes[1][QStringLiteral("root")].color = QColor(Qt::darkGray);
  int frame = 0;
  for (auto _ : state) {
    state.PauseTiming();
    f.renderer->setTheme(themes[++frame % 2]);
    state.ResumeTiming();
    if (f.vertical.pixels() >= f.vertical.maxExtent()) {
      f.vertical.jumpTo(0);
    } else {
      f.vertical.jumpBy(kViewport.height());
    }
    f.paint();
  }
}

// Typing on a line in the middle of the viewport; every 256 characters, and at the end, the
// typed run is taken out again, untimed.
void keystroke(benchmark::State& state, bool large) {
  Field& f = field(large);
  f.vertical.jumpTo(f.vertical.maxExtent() / 2);
  f.paint();
  const std::int64_t line = f.renderer->topLine() + 10;
  const std::int64_t start = f.controller.lineStart(line) + 4;
  f.controller.setSelection(TextSelection::collapsed(start));
  int typed = 0;
  const auto takeOut = [&] {
    f.controller.deleteRange(start, start + typed);
    f.controller.flushLineBuffer();
    f.controller.setSelection(TextSelection::collapsed(start));
    f.paint();
    typed = 0;
  };
  for (auto _ : state) {
    const std::int64_t caret = start + typed;
    f.controller.insertTyped(caret, QStringLiteral("x"), TextSelection::collapsed(caret + 1));
    f.paint();
    if (++typed == 256) {
      state.PauseTiming();
      takeOut();
      state.ResumeTiming();
    }
  }
  // The next run starts from the same text.
  takeOut();
}

void BM_ScrollFrameSmall(benchmark::State& state) { scrollFrame(state, false); }
void BM_ScrollFrameLarge(benchmark::State& state) { scrollFrame(state, true); }
void BM_KeystrokeSmall(benchmark::State& state) { keystroke(state, false); }
void BM_KeystrokeLarge(benchmark::State& state) { keystroke(state, true); }

int run(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  if (!korvel::bench::loadNativeLibrary()) return 1;
  for (auto* b : {KORVEL_BENCHMARK(BM_ScrollFrameSmall), KORVEL_BENCHMARK(BM_ScrollFrameLarge),
                  KORVEL_BENCHMARK(BM_KeystrokeSmall), KORVEL_BENCHMARK(BM_KeystrokeLarge)})
    b->Unit(benchmark::kMicrosecond);
  return korvel::bench::runWithRatios(
      argc, argv,
      {{"scroll frame, 200,000 lines vs 200", "BM_ScrollFrameLarge", "BM_ScrollFrameSmall"},
       {"keystroke to its frame, 200,000 lines vs 200", "BM_KeystrokeLarge", "BM_KeystrokeSmall"}});
}

KORVEL_BENCH_ENTRY(codeloom_view_bench, run);

}  // namespace codeloom_view_bench
