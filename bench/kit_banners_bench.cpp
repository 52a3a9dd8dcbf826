// A frame of eight banner layers where banners keep moving (every half second each layer's
// banner rises away while a new one drops in, so eight or more move in every frame) against
// an idle frame of the same window with eight banners at rest.
// Both frames draw the whole window, so the difference is what the banners' motion adds: the
// ticks, the layout and the banners' own painting at their new places.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <chrono>
#include <memory>
#include <vector>

#include "bench/entry.h"
#include "bench/banner_layers.h"
#include "brisel_ui/motion/frame_clock.h"
#include "brisel_ui/overlays/banner.h"
#include "platform/testsupport/manual_clock.h"

namespace kit_banners_bench {

using namespace std::chrono_literals;

constexpr std::chrono::microseconds kFrame{16'667};
constexpr int kBanners = 8;
// Frames between replacements: about the time the entry spring takes to settle.
constexpr int kCycleFrames = 30;

struct Stage {
  Stage() : previous(brisel::FrameClock::setInstance(&frames)) {
    window.setAttribute(Qt::WA_DontShowOnScreen);
    window.resize(1200, 400);
    for (int i = 0; i < kBanners; ++i) {
      auto* host = new brisel::BannerHost(&window, clock);
      host->setStacked(true);
      host->setGeometry((i % 4) * 300, (i / 4) * 200, 300, 200);
      hosts.push_back(host);
    }
    window.show();
    QApplication::processEvents();
    image = QImage(window.size(), QImage::Format_ARGB32_Premultiplied);
  }
  ~Stage() {
    hosts.clear();
    brisel::FrameClock::setInstance(previous);
  }

  void showAll(int round) { korvel::bench::showBanners(hosts, round); }
  void dismissAll() { korvel::bench::dismissBanners(hosts); }
  void frame() {
    clock.advance(kFrame);
    window.render(&image);
  }

  korvel::testing::ManualClock clock;
  brisel::FrameClock frames{clock, kFrame};
  brisel::FrameClock* previous;
  QWidget window;
  std::vector<brisel::BannerHost*> hosts;
  QImage image;
};

void BM_BannersIdleFrame(benchmark::State& state) {
  Stage stage;
  stage.showAll(0);
  // Held, so that they stay however long the benchmark runs.
  for (brisel::BannerHost* host : stage.hosts) host->queue().hold(host->queue().entries()->front().id(), true);
  for (int i = 0; i < 60; ++i) stage.frame();  // at rest
  for (auto _ : state) stage.frame();
}

void BM_BannersMovingFrame(benchmark::State& state) {
  Stage stage;
  int frame = 0;
  int round = 0;
  for (auto _ : state) {
    if (frame++ % kCycleFrames == 0) {
      stage.dismissAll();
      stage.showAll(++round);
    }
    stage.frame();
  }
}

int run(int argc, char** argv) {
  KORVEL_BENCHMARK(BM_BannersIdleFrame)->Unit(benchmark::kMillisecond);
  KORVEL_BENCHMARK(BM_BannersMovingFrame)->Unit(benchmark::kMillisecond);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

KORVEL_BENCH_ENTRY(kit_banners_bench, run);

}  // namespace kit_banners_bench
