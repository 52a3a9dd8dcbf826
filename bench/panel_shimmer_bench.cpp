// One animation frame of the panel's placeholders: 200 skeleton bars and spinners (half each)
// against 10 of them, each set in a window sized to it (ten to a row), on a clock of its own. A
// frame advances the clock (the shared ticker repaints every member) and draws the window. The
// ratio is the time per member of 200 over the time per member of 10: what the one ticker
// costs as the page fills, against a goal of 1.3.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QGridLayout>
#include <QImage>
#include <chrono>
#include <memory>

#include "bench/entry.h"
#include "bench/ratio_reporter.h"
#include "brisel_ui/motion/frame_clock.h"
#include "brisel_ui/motion/stepped_clock.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/xboard/widgets/xb_states.h"
#include "korvel_app/xboard/widgets/xb_theme.h"

namespace panel_shimmer_bench {

namespace bench = korvel::bench;
using korvel::xboard::XbSkeletonBar;
using korvel::xboard::XbSpinner;

constexpr std::chrono::microseconds kFrame{16'667};
constexpr QSize kCell{120, 28};
constexpr int kPerRow = 10;

// A window of `count` members on a clock of its own.
struct Stage {
  brisel::SteppedClock clock{brisel::SteppedClock::TimePoint(std::chrono::seconds(1000))};
  brisel::FrameClock frames{clock, kFrame};
  brisel::FrameClock* previous = brisel::FrameClock::setInstance(&frames);
  std::unique_ptr<QWidget> window;
  QImage image;

  explicit Stage(int count) {
    window = std::make_unique<QWidget>();
    new brisel::Theme(window.get(), brisel::ThemeData::create({}));
    window->setAttribute(Qt::WA_DontShowOnScreen);
    const int rows = (count + kPerRow - 1) / kPerRow;
    window->resize(kCell.width() * kPerRow, kCell.height() * rows);
    for (int i = 0; i < count; ++i) {
      QWidget* member = i % 2 == 0 ? static_cast<QWidget*>(new XbSkeletonBar(0.8, 12, 6, window.get()))
                                   : new XbSpinner(korvel::xboard::kXbAmber, 18, 2.2, window.get());
      member->move((i % kPerRow) * kCell.width() + 4, (i / kPerRow) * kCell.height() + 4);
      if (i % 2 == 0) member->resize(kCell.width() - 8, 12);
    }
    window->show();
    QCoreApplication::processEvents();
    image = QImage(window->size(), QImage::Format_ARGB32_Premultiplied);
    frame();
  }
  ~Stage() {
    window.reset();
    brisel::FrameClock::setInstance(previous);
  }
  void frame() {
    clock.advance(kFrame);
    window->render(&image);
  }
};

constexpr int kMany = 200;
constexpr int kFew = 10;
constexpr int kFrames = 60;

// The seconds `kFrames` frames of a window of `count` members take. The stage stands alone while
// it is timed: the shared ticker starts on the clock of the stage that adds its first member.
double framesOf(int count) {
  Stage stage(count);
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kFrames; ++i) stage.frame();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Both windows in turn, their order alternating so that a busy machine slows both alike; the
// ratio compares the time per member.
void ShimmerFrame(benchmark::State& state) {
  double many = 0, few = 0;
  bool manyFirst = true;
  for (auto _ : state) {
    const double before = many + few;
    if (manyFirst) {
      many += framesOf(kMany);
      few += framesOf(kFew);
    } else {
      few += framesOf(kFew);
      many += framesOf(kMany);
    }
    manyFirst = !manyFirst;
    // The frames alone, without making and dropping the windows.
    state.SetIterationTime(many + few - before);
  }
  const double frames = double(state.iterations()) * kFrames;
  state.counters["200 members us/frame"] = many * 1e6 / frames;
  state.counters["10 members us/frame"] = few * 1e6 / frames;
  state.counters[bench::kRatioCounter] = (many / kMany) / (few / kFew);
}

int run(int argc, char** argv) {
  KORVEL_BENCHMARK(ShimmerFrame)->Iterations(6)->Repetitions(7)->UseManualTime()->Unit(benchmark::kMicrosecond);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  return bench::runWithRatios(
      argc, argv,
      {{"a frame of 200 skeleton bars and spinners per member vs a frame of 10 per member (goal <= 1.3)",
        "ShimmerFrame/iterations:6/manual_time"}});
}

KORVEL_BENCH_ENTRY(panel_shimmer_bench, run);

}  // namespace panel_shimmer_bench
