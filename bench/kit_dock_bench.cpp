// One frame of the navigation dock whose lens follows a dragging pointer (springs step, the
// lens, the jelly and the magnified content under it redraw) against an idle frame of the same
// window, opaque and on liquid glass. Target: a following frame within 2 ms.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QWidget>
#include <chrono>
#include <cmath>

#include "bench/entry.h"
#include "bench/ratio_reporter.h"
#include "brisel_ui/icons/glyphs.h"
#include "brisel_ui/motion/frame_clock.h"
#include "brisel_ui/motion/stepped_clock.h"
#include "brisel_ui/glass/liquid_glass.h"
#include "brisel_ui/glass/liquid_glass_scope.h"
#include "brisel_ui/navigation/navigation_dock.h"
#include "brisel_ui/theme/theme.h"

namespace kit_dock_bench {

constexpr std::chrono::microseconds kFrame{16'667};

// A phone-sized window with the dock at its bottom, drawn offscreen; on glass, the dock's panes
// draw over backdrops captured once.
struct Window {
  brisel::SteppedClock clock;
  brisel::FrameClock frames{clock, kFrame};
  brisel::FrameClock* previous = brisel::FrameClock::setInstance(&frames);
  bool inBackground = brisel::LiquidGlassHost::setCapturesInBackground(false);
  QWidget window;
  brisel::LiquidGlassHost* host = new brisel::LiquidGlassHost(&window);
  QWidget* content = new QWidget;
  brisel::NavigationDock* dock = new brisel::NavigationDock(content);
  QImage image{QSize(430, 900), QImage::Format_ARGB32_Premultiplied};
  double x = 0;
  double t = 0;

  explicit Window(bool glass = false, bool dark = false) {
    new brisel::Theme(&window, brisel::ThemeData::create(
                                   {.brightness = dark ? brisel::Brightness::dark : brisel::Brightness::light}));
    new brisel::LiquidGlassScope(&window, {.enabled = glass, .quality = brisel::LiquidGlassQuality::ultra});
    host->setGlassEnabled(glass);
    host->setChild(content);
    std::vector<brisel::NavigationDockDestination> destinations;
    for (int i = 0; i < 5; ++i) {
      destinations.push_back({brisel::glyphs::kindGlyph(std::size_t(i) * 3), QStringLiteral("Tab %1").arg(i)});
    }
    dock->bar()->setDestinations(std::move(destinations));
    window.setAttribute(Qt::WA_DontShowOnScreen);
    window.resize(430, 900);
    host->setGeometry(window.rect());
    dock->setGeometry(0, 900 - dock->sizeHint().height(), 430, dock->sizeHint().height());
    window.show();
    for (int round = 0; round < 4; ++round) QCoreApplication::sendPostedEvents();
    clock.advance(kFrame);
    if (glass) host->captureNow();
  }
  ~Window() {
    brisel::FrameClock::setInstance(previous);
    brisel::LiquidGlassHost::setCapturesInBackground(inBackground);
  }

  void press() { dock->bar()->pointerDown({40, 30}, t); }
  // The pointer sweeps back and forth along the dock, 6 px a frame.
  void follow() {
    x += 6;
    t += 16.667;
    const double span = dock->bar()->pillSize().width();
    const double along = std::fmod(x, 2 * span);
    dock->bar()->pointerMove({along < span ? along : 2 * span - along, 30}, t);
  }
  // As the event loop does between frames: the captures the last paint asked for run (on this
  // thread, so their cost counts in the frame), then the window paints.
  void paint() {
    QCoreApplication::sendPostedEvents(host, QEvent::MetaCall);
    window.render(&image);
  }
};

void DockIdle(benchmark::State& state) {
  Window w(state.range(0) != 0, state.range(0) == 2);
  for (auto _ : state) {
    w.clock.advance(kFrame);
    w.paint();
    benchmark::DoNotOptimize(w.image.constBits());
  }
}

void DockLensFollowing(benchmark::State& state) {
  Window w(state.range(0) != 0, state.range(0) == 2);
  w.press();
  const int before = w.host->captureCount();
  for (auto _ : state) {
    w.follow();
    w.clock.advance(kFrame);  // the frame: the lens, lift and jelly springs step
    w.paint();
    benchmark::DoNotOptimize(w.image.constBits());
  }
  // Capture passes per frame: the surface's when the pill swells or stretches past its capture.
  state.counters["captures"] =
      benchmark::Counter(w.host->captureCount() - before, benchmark::Counter::kAvgIterations);
}

// 0: opaque, 1: on glass, 2: on glass in the dark, where the lens brightens what it covers and
// so needs captures of its own.

int run(int argc, char** argv) {
  KORVEL_BENCHMARK(DockIdle)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
  KORVEL_BENCHMARK(DockLensFollowing)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  korvel::bench::RatioReporter reporter({{"DockLensFollowing / DockIdle", "DockLensFollowing/0", "DockIdle/0"},
                                        {"on glass: DockLensFollowing / DockIdle", "DockLensFollowing/1", "DockIdle/1"},
                                        {"on dark glass: DockLensFollowing / DockIdle", "DockLensFollowing/2", "DockIdle/2"}},
                                        [] { std::printf("navigation dock, one frame (target: following ≤ 2 ms)\n"); });
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

KORVEL_BENCH_ENTRY(kit_dock_bench, run);

}  // namespace kit_dock_bench
