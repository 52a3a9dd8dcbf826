// One frame of a window where 20 loading indicators (10 arcs, 10 relays) and 8 banner layers
// animate together, against an idle frame of the same window: the same indicators and eight
// banners held at rest, with no time passing. Both frames tick the frame clock and draw the
// whole window, so the difference is what the motion adds: the ticks, the banners' layout
// and everything drawn at its new place. Banners keep moving: every half second each layer's
// banner rises away while a new one drops in. frame_ms is the animated frame's own time,
// against a 2 ms budget.
//
// At rest, on the real frame clock: the CPU time of the whole process over 5 s of a running
// event loop with one repeating indicator shown, and with the gallery's Cards page (its relay
// over a card), each minus the same for an idle window of the same size. The windows are
// shown on the platform of the run (offscreen unless QT_QPA_PLATFORM says otherwise; xcb on
// an X server), so that each frame is painted and flushed as a user's is. core_percent is the
// share of one core the motion costs, against a 3 % budget.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QApplication>
#include <QEventLoop>
#include <QGridLayout>
#include <QImage>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "bench/entry.h"
#include "bench/banner_layers.h"
#include "bench/ratio_reporter.h"
#include "brisel_ui/app/app.h"
#include "brisel_ui/gallery/gallery.h"
#include "brisel_ui/motion/frame_clock.h"
#include "brisel_ui/motion/stepped_clock.h"
#include "brisel_ui/overlays/banner.h"
#include "brisel_ui/status/loading.h"
#include "brisel_ui/theme/theme.h"

namespace kit_loading_bench {

constexpr std::chrono::microseconds kFrame{16'667};
constexpr QSize kWindow{1280, 800};
constexpr int kIndicators = 20;
constexpr int kBanners = 8;
// Frames between banner replacements: about the time the entry spring takes to settle.
constexpr int kCycleFrames = 30;

struct Stage {
  brisel::SteppedClock clock{brisel::SteppedClock::TimePoint(std::chrono::seconds(1000))};
  brisel::FrameClock frames{clock, kFrame};
  brisel::FrameClock* previous = brisel::FrameClock::setInstance(&frames);
  std::unique_ptr<QWidget> window;
  std::vector<brisel::BannerHost*> hosts;
  QImage image;
  int round = 0;

  Stage() {
    window = std::make_unique<QWidget>();
    new brisel::Theme(window.get(), brisel::ThemeData::create({}));
    window->setAttribute(Qt::WA_DontShowOnScreen);
    window->resize(kWindow);
    // The indicators in the top half, the banner layers in the bottom half.
    auto* indicators = new QWidget(window.get());
    indicators->setGeometry(0, 0, kWindow.width(), kWindow.height() / 2);
    auto* grid = new QGridLayout(indicators);
    for (int i = 0; i < kIndicators; ++i)
      grid->addWidget(new brisel::ActivityIndicator({.size = 40, .relay = i % 2 == 1}), i / 10, i % 10,
                      Qt::AlignCenter);
    for (int i = 0; i < kBanners; ++i) {
      auto* host = new brisel::BannerHost(window.get(), clock);
      host->setStacked(true);
      host->setGeometry((i % 4) * 320, kWindow.height() / 2 + (i / 4) * 200, 320, 200);
      hosts.push_back(host);
    }
    window->show();
    QCoreApplication::processEvents();
    image = QImage(window->size(), QImage::Format_ARGB32_Premultiplied);
    // Past the indicators' rise.
    for (int i = 0; i < 30; ++i) frame();
  }
  ~Stage() {
    hosts.clear();
    window.reset();
    brisel::FrameClock::setInstance(previous);
  }

  void showAll() { korvel::bench::showBanners(hosts, ++round); }
  void dismissAll() { korvel::bench::dismissBanners(hosts); }
  void frame() {
    clock.advance(kFrame);
    window->render(&image);
  }
};

void BM_IdleFrame(benchmark::State& state) {
  Stage stage;
  stage.showAll();
  // Held, so that they stay however long the benchmark runs.
  for (brisel::BannerHost* host : stage.hosts) host->queue().hold(host->queue().entries()->front().id(), true);
  for (int i = 0; i < 60; ++i) stage.frame();
  for (auto _ : state) stage.window->render(&stage.image);
}

void BM_AnimatedFrame(benchmark::State& state) {
  Stage stage;
  int frame = 0;
  const auto started = std::chrono::steady_clock::now();
  for (auto _ : state) {
    if (frame++ % kCycleFrames == 0) {
      stage.dismissAll();
      stage.showAll();
    }
    stage.frame();
  }
  const std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - started;
  state.counters["frame_ms"] = spent.count() / double(state.iterations());
}

constexpr std::chrono::milliseconds kRestSpan{5000};

// User and system time of the process so far, in seconds.
double processCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

struct Rest {
  double cpuSeconds = 0;
  std::uint64_t frames = 0;
};

// The CPU seconds and frames that `span` of the application's event loop costs with `window`
// shown.
Rest cpuAtRest(QWidget& window, std::chrono::milliseconds span) {
  window.resize(brisel::gallery::kGallerySize);
  window.show();
  // Past showing, the first layouts and the indicators' rise.
  QEventLoop settle;
  QTimer::singleShot(500, &settle, &QEventLoop::quit);
  settle.exec();
  const double before = processCpuSeconds();
  const std::uint64_t firstFrame = brisel::FrameClock::instance().frameCount();
  QEventLoop loop;
  QTimer::singleShot(span, &loop, &QEventLoop::quit);
  loop.exec();
  return {processCpuSeconds() - before, brisel::FrameClock::instance().frameCount() - firstFrame};
}

std::unique_ptr<QWidget> themedWindow() {
  auto window = std::make_unique<QWidget>();
  new brisel::Theme(window.get(), brisel::ThemeData::create({}));
  return window;
}

void atRest(benchmark::State& state, const std::function<std::unique_ptr<QWidget>()>& make) {
  Rest idle;
  Rest busy;
  for (auto _ : state) {
    idle = cpuAtRest(*themedWindow(), kRestSpan);
    busy = cpuAtRest(*make(), kRestSpan);
    state.SetIterationTime(busy.cpuSeconds);
  }
  const double seconds = std::chrono::duration<double>(kRestSpan).count();
  state.counters["frames_per_s"] = double(busy.frames) / seconds;
  state.counters["idle_cpu_s"] = idle.cpuSeconds;
  state.counters["cpu_s"] = busy.cpuSeconds;
  state.counters["core_percent"] = 100 * (busy.cpuSeconds - idle.cpuSeconds) / seconds;
}

void BM_IndicatorAtRest(benchmark::State& state) {
  atRest(state, [] {
    auto window = themedWindow();
    auto* indicator = new brisel::ActivityIndicator({.size = 40}, window.get());
    indicator->setGeometry(390, 300, 40, 40);
    return window;
  });
}

void BM_CardsPageAtRest(benchmark::State& state) {
  atRest(state, []() -> std::unique_ptr<QWidget> { return brisel::gallery::makeGallery({.page = brisel::gallery::Page::cards}); });
}

int run(int argc, char** argv) {
  KORVEL_BENCHMARK(BM_IdleFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
  KORVEL_BENCHMARK(BM_AnimatedFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
  KORVEL_BENCHMARK(BM_IndicatorAtRest)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
  KORVEL_BENCHMARK(BM_CardsPageAtRest)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  return korvel::bench::runInTurns(
      argc, argv, 10,
      {{"a frame of 20 indicators and 8 banner layers in motion against an idle frame of the same window",
        "BM_AnimatedFrame/real_time", "BM_IdleFrame/real_time"},
       {.label = "an indicator on a shown window at rest, % of a core (goal <= 3)",
        .measured = "BM_IndicatorAtRest/iterations:1/manual_time",
        .baseline = "",
        .counter = "core_percent",
        .quantity = "share"},
       {.label = "the cards page at rest, % of a core",
        .measured = "BM_CardsPageAtRest/iterations:1/manual_time",
        .baseline = "",
        .counter = "core_percent",
        .quantity = "share"}});
}

KORVEL_BENCH_ENTRY(kit_loading_bench, run);

}  // namespace kit_loading_bench
