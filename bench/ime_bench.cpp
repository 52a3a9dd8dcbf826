// A keystroke and a composition step through the input method in a document of a megabyte,
// as short lines and as one line, against the same in 200 short lines. The input method only
// ever sees the window of at most 4096 characters around the caret, and after every edit it
// reads the surrounding text again, as a real one does: the megabyte of short lines should cost
// at most 1.5 times the 200 lines. One line of a megabyte pays besides for the typing buffer's
// copy of that line, which grows with the line, not with the window.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <cstdint>
#include <memory>

#include "bench/await.h"
#include "bench/entry.h"
#include "bench/native_library.h"
#include "bench/ratio_reporter.h"
#include "brisel_ui/motion/stepped_clock.h"
#include "codeloom/controller.h"
#include "codeloom/document.h"
#include "codeloom/tests/ime_input.h"
#include "codeloom/undo_redo.h"

namespace codeloom_ime_bench {

using korvel::codeloom::CodeLoomController;
using korvel::codeloom::TextSelection;

enum class Shape { small, lines, oneLine };

QString textOf(Shape shape) {
  if (shape == Shape::oneLine) return QString(1 << 20, QLatin1Char('x'));
  QString text;
  for (int i = 0; shape == Shape::small ? i < 200 : text.size() < (1 << 20); ++i)
    text += QStringLiteral("  key_%1: value\n").arg(i % 1000, 3, 10, QLatin1Char('0'));
  return text;
}

// One controller with its history, an open connection whose input method reads the window
// after every change, and the caret in the middle.
struct Editor {
  explicit Editor(Shape shape) : controller(clock) {
    controller.setUndoController(&undo);
    auto document = korvel::bench::await(korvel::codeloom::CodeLoomDocument::load(textOf(shape)));
    controller.openDocument(*document);
    controller.openInputConnection({[this] {
                                      read += controller.inputMethodQuery(Qt::ImSurroundingText).toString().size();
                                      read += controller.inputMethodQuery(Qt::ImCursorPosition).toInt();
                                    },
                                    {}});
    start = controller.charCount() / 2;
    controller.setSelection(TextSelection::collapsed(start));
  }

  brisel::SteppedClock clock;
  korvel::codeloom::UndoRedoController undo;
  CodeLoomController controller;
  std::int64_t start = 0;
  std::int64_t read = 0;
};

Editor& editor(Shape shape) {
  static Editor small(Shape::small);
  static Editor lines(Shape::lines);
  static Editor oneLine(Shape::oneLine);
  return shape == Shape::small ? small : shape == Shape::lines ? lines : oneLine;
}

void send(CodeLoomController& controller, const QString& preedit, const QString& commit) {
  korvel::codeloom::testing::withImeEvent({preedit, -1, commit},
                                          [&](QInputMethodEvent& event) { controller.inputMethodEvent(event); });
}

// Typing one character; every 256 the typed run is taken out again, untimed.
void keystroke(benchmark::State& state, Shape shape) {
  Editor& e = editor(shape);
  int typed = 0;
  for (auto _ : state) {
    send(e.controller, QString(), QStringLiteral("x"));
    if (++typed == 256) {
      state.PauseTiming();
      e.controller.deleteRange(e.start, e.start + typed);
      e.controller.flushLineBuffer();
      e.controller.setSelection(TextSelection::collapsed(e.start));
      e.undo.clear();
      typed = 0;
      state.ResumeTiming();
    }
  }
  benchmark::DoNotOptimize(e.read);
}

// A syllable composed in three steps and committed as two characters.
void composition(benchmark::State& state, Shape shape) {
  Editor& e = editor(shape);
  int committed = 0;
  for (auto _ : state) {
    send(e.controller, QStringLiteral("n"), QString());
    send(e.controller, QStringLiteral("ni"), QString());
    send(e.controller, QStringLiteral("nih"), QString());
    send(e.controller, QString(), QStringLiteral("你好"));
    if (++committed == 128) {
      state.PauseTiming();
      e.controller.deleteRange(e.start, e.start + 2 * committed);
      e.controller.setSelection(TextSelection::collapsed(e.start));
      e.undo.clear();
      committed = 0;
      state.ResumeTiming();
    }
  }
  benchmark::DoNotOptimize(e.read);
}

void BM_KeystrokeSmall(benchmark::State& state) { keystroke(state, Shape::small); }
void BM_KeystrokeLines(benchmark::State& state) { keystroke(state, Shape::lines); }
void BM_KeystrokeOneLine(benchmark::State& state) { keystroke(state, Shape::oneLine); }
void BM_CompositionSmall(benchmark::State& state) { composition(state, Shape::small); }
void BM_CompositionLines(benchmark::State& state) { composition(state, Shape::lines); }
void BM_CompositionOneLine(benchmark::State& state) { composition(state, Shape::oneLine); }

int run(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  if (!korvel::bench::loadNativeLibrary()) return 1;
  for (auto* b : {KORVEL_BENCHMARK(BM_KeystrokeSmall), KORVEL_BENCHMARK(BM_KeystrokeLines),
                  KORVEL_BENCHMARK(BM_KeystrokeOneLine), KORVEL_BENCHMARK(BM_CompositionSmall),
                  KORVEL_BENCHMARK(BM_CompositionLines), KORVEL_BENCHMARK(BM_CompositionOneLine)})
    b->Unit(benchmark::kMicrosecond);
  return korvel::bench::runWithRatios(
      argc, argv,
      {{"keystroke, 1 MB of lines vs 200 lines", "BM_KeystrokeLines", "BM_KeystrokeSmall"},
       {"keystroke, 1 MB in one line vs 200 lines", "BM_KeystrokeOneLine", "BM_KeystrokeSmall"},
       {"composition, 1 MB of lines vs 200 lines", "BM_CompositionLines", "BM_CompositionSmall"},
       {"composition, 1 MB in one line vs 200 lines", "BM_CompositionOneLine", "BM_CompositionSmall"}});
}

KORVEL_BENCH_ENTRY(ime_bench, run);

}  // namespace codeloom_ime_bench
