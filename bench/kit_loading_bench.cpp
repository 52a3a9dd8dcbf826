// One frame of a window with 20 loading indicators animating (10 arcs, 10 relays): the frame
// clock ticks their tickers, each marks itself for repaint, and the window paints what
// changed. The baseline is the same window painted whole while nothing moves, so the ratio
// shows what the animation costs on top of drawing the window once. The frame's own time is
// reported as frame_ms against a 2 ms budget.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QGridLayout>
#include <chrono>
#include <cstdlib>
#include <memory>

#include "bench/ratio_reporter.h"
#include "brisel_ui/motion/frame_clock.h"
#include "brisel_ui/motion/stepped_clock.h"
#include "brisel_ui/widgets/app.h"
#include "brisel_ui/widgets/loading.h"

namespace {

constexpr std::chrono::microseconds kFrame{16'667};
constexpr QSize kWindow{1280, 800};

// The window of the benchmark on its own hand-driven frame clock.
struct LoadingWindow {
  brisel::SteppedClock clock{brisel::SteppedClock::TimePoint(std::chrono::seconds(1000))};
  brisel::FrameClock frames{clock, kFrame};
  brisel::FrameClock* previous = brisel::FrameClock::setInstance(&frames);
  std::unique_ptr<brisel::BriselApp> app;

  LoadingWindow() {
    app = std::make_unique<brisel::BriselApp>(brisel::ThemeData::create({}),
                                              std::make_shared<brisel::EnglishUiLocalizations>());
    auto* home = new QWidget;
    auto* grid = new QGridLayout(home);
    for (int i = 0; i < 20; ++i) {
      const bool relay = i % 2 == 1;
      grid->addWidget(new brisel::ActivityIndicator({.relay = relay}), i / 5, i % 5, Qt::AlignCenter);
    }
    app->setHome(home);
    app->setAttribute(Qt::WA_DontShowOnScreen);
    app->resize(kWindow);
    app->show();
    QCoreApplication::processEvents();
    // Past the indicators' rise.
    for (int i = 0; i < 30; ++i) frame();
  }
  ~LoadingWindow() {
    app.reset();
    brisel::FrameClock::setInstance(previous);
  }

  void frame() {
    clock.advance(kFrame);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateLater);
  }
};

void BM_WindowAtRest(benchmark::State& state) {
  LoadingWindow window;
  for (auto _ : state) window.app->repaint();
}

void BM_IndicatorsFrame(benchmark::State& state) {
  LoadingWindow window;
  const auto started = std::chrono::steady_clock::now();
  for (auto _ : state) window.frame();
  const std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - started;
  state.counters["frame_ms"] = spent.count() / double(state.iterations());
}

}  // namespace

BENCHMARK(BM_WindowAtRest)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_IndicatorsFrame)->Unit(benchmark::kMicrosecond)->UseRealTime();

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  return korvel::bench::runWithRatios(
      argc, argv,
      {{"a frame of 20 animating indicators against the window painted at rest", "BM_IndicatorsFrame/real_time",
        "BM_WindowAtRest/real_time"}});
}
