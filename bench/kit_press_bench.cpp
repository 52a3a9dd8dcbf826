// One frame of 100 kit buttons whose presses are fading out (the tint release: each button
// drawn through its press layer, every frame) against painting the same 100 buttons at rest;
// and one frame of 100 tonal buttons swelling or springing back (each drawn whole, through the
// press matrix, by its press layer). Target: a pressed frame within 2 ms.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QWidget>
#include <chrono>
#include <map>
#include <memory>
#include <vector>

#include "bench/entry.h"
#include "bench/ratio_reporter.h"
#include "brisel_ui/motion/frame_clock.h"
#include "brisel_ui/motion/stepped_clock.h"
#include "brisel_ui/controls/button.h"
#include "brisel_ui/controls/common_button.h"
#include "brisel_ui/controls/press_transform.h"
#include "brisel_ui/theme/theme.h"

namespace kit_press_bench {

constexpr std::chrono::microseconds kFrame{16'667};
constexpr int kButtons = 100;

// A page of 100 filled buttons, drawn offscreen.
struct Page {
  brisel::SteppedClock clock;
  brisel::FrameClock frames{clock, kFrame};
  brisel::FrameClock* previous = brisel::FrameClock::setInstance(&frames);
  QWidget window;
  std::vector<brisel::StyledButton*> buttons;
  QImage image{QSize(1000, 500), QImage::Format_ARGB32_Premultiplied};

  explicit Page(bool elastic = false) {
    new brisel::Theme(&window, brisel::ThemeData::create({.brightness = brisel::Brightness::light}));
    for (int i = 0; i < kButtons; ++i) {
      brisel::StyledButton* button =
          elastic ? static_cast<brisel::StyledButton*>(new brisel::TonalButton(brisel::TonalButtonSize::section,
                                                                               QStringLiteral("Button %1").arg(i)))
                  : new brisel::FilledButton(QStringLiteral("Button %1").arg(i));
      button->setParent(&window);
      button->setOnPressed([] {});
      button->setGeometry((i % 10) * 100, (i / 10) * 50, 96, 44);
      buttons.push_back(button);
    }
    window.setAttribute(Qt::WA_DontShowOnScreen);
    window.resize(1000, 500);
    window.show();
    for (int round = 0; round < 4; ++round) QCoreApplication::sendPostedEvents();
    clock.advance(kFrame);  // past the first frame: colours are settled
  }
  ~Page() { brisel::FrameClock::setInstance(previous); }

  void paint() { window.render(&image); }
};

void ButtonsAtRest(benchmark::State& state) {
  Page page;
  for (auto _ : state) {
    page.paint();
    benchmark::DoNotOptimize(page.image.constBits());
  }
}

void ButtonsPressed(benchmark::State& state) {
  Page page;
  for (auto _ : state) {
    state.PauseTiming();
    // A fresh flash whenever the fade has ended, so every measured frame animates.
    if (page.buttons.front()->pressValue() == 0)
      for (auto* b : page.buttons) b->activate();
    state.ResumeTiming();
    page.clock.advance(kFrame);  // the frame: every button's press value steps
    page.paint();
    benchmark::DoNotOptimize(page.image.constBits());
  }
}

void ElasticButtonsAtRest(benchmark::State& state) {
  Page page(true);
  for (auto _ : state) {
    page.paint();
    benchmark::DoNotOptimize(page.image.constBits());
  }
}

void ElasticButtonsPressed(benchmark::State& state) {
  Page page(true);
  bool pressed = false;
  for (auto _ : state) {
    state.PauseTiming();
    // Press all, and let go once they are full, so every measured frame moves.
    brisel::ElasticPress* first = brisel::ElasticPress::attachedTo(page.buttons.front());
    const double lift = first->values().lift;
    if (!pressed && lift < 0.01) {
      for (auto* b : page.buttons) brisel::ElasticPress::attachedTo(b)->pressAt(QPointF(20, 10));
      pressed = true;
    } else if (pressed && lift > 0.99) {
      for (auto* b : page.buttons) brisel::ElasticPress::attachedTo(b)->release();
      pressed = false;
    }
    state.ResumeTiming();
    page.clock.advance(kFrame);
    page.paint();
    benchmark::DoNotOptimize(page.image.constBits());
  }
}

int run(int argc, char** argv) {
  KORVEL_BENCHMARK(ButtonsAtRest)->Unit(benchmark::kMillisecond);
  KORVEL_BENCHMARK(ButtonsPressed)->Unit(benchmark::kMillisecond);
  KORVEL_BENCHMARK(ElasticButtonsAtRest)->Unit(benchmark::kMillisecond);
  KORVEL_BENCHMARK(ElasticButtonsPressed)->Unit(benchmark::kMillisecond);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  korvel::bench::RatioReporter reporter({{"ButtonsPressed / ButtonsAtRest", "ButtonsPressed", "ButtonsAtRest"},
                                         {"ElasticButtonsPressed / ElasticButtonsAtRest", "ElasticButtonsPressed",
                                          "ElasticButtonsAtRest"}},
                                        [] { std::printf("100 filled buttons, one frame (target: pressed ≤ 2 ms)\n"); });
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

KORVEL_BENCH_ENTRY(kit_press_bench, run);

}  // namespace kit_press_bench
