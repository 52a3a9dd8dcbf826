// The kit's virtual list in a 400 × 800 window: one scroll frame (layout and paint) of a
// 50,000-row list against the same frame of a 500-row list, whose cost should follow the
// viewport rather than the length; a jump from the top to row 40,000; and one frame of a
// folding group above an open group of 2,000 rows, which should cost what the view shows.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <chrono>

#include "bench/entry.h"
#include "bench/ratio_reporter.h"
#include "brisel_ui/lists/collapsible_section.h"
#include "brisel_ui/lists/render_object.h"
#include "brisel_ui/lists/brisel_list.h"
#include "brisel_ui/motion/frame_clock.h"
#include "brisel_ui/motion/stepped_clock.h"

namespace kit_list_bench {

constexpr QSize kWindow{400, 800};

class BenchRow final : public QWidget {
 public:
  using QWidget::QWidget;
  std::size_t index = 0;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int) const override { return index % 3 == 2 ? 64 : 48; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect().adjusted(8, 0, -8, -1), QColor(0xf4, 0xef, 0xf4));
    p.drawText(rect().adjusted(20, 0, 0, 0), Qt::AlignVCenter, QStringLiteral("Row %1").arg(index + 1));
  }
};

struct Scene {
  brisel::BriselListView view;
  QImage target{kWindow, QImage::Format_ARGB32_Premultiplied};

  explicit Scene(std::size_t rows) {
    view.setRowFactory([](QWidget* parent) { return new BenchRow(parent); });
    view.setRowBinder([](QWidget* row, std::size_t index) { static_cast<BenchRow*>(row)->index = index; });
    view.setEstimatedItemExtent(52);
    view.setItemCount(rows);
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.resize(kWindow);
    view.show();
    QCoreApplication::sendPostedEvents();
    view.layoutNow();
  }

  void paint() {
    QPainter p(&target);
    view.render(&p);
    p.end();
    benchmark::DoNotOptimize(target.constBits());
  }
};

void BM_ScrollFrame(benchmark::State& state) {
  const auto rows = std::size_t(state.range(0));
  Scene scene(rows);
  // Scroll back and forth over a stretch in the list's middle, one wheel step per frame.
  const double start = rows * 50 / 2.0 - 2000;
  scene.view.scrollTo(start);
  double direction = 1;
  for (auto _ : state) {
    double next = scene.view.pixels() + direction * 37;
    if (next > start + 4000 || next < start) direction = -direction;
    scene.view.scrollTo(next);
    scene.paint();
  }
  state.counters["live rows"] = double(scene.view.liveRowCount());
  // Extents and their tree: 16 bytes per item of capacity.
  state.counters["extent bytes"] = double(scene.view.sliverList().extentManager().extentList().capacity() * 16);
}

void BM_JumpToRow40000(benchmark::State& state) {
  Scene scene(50'000);
  for (auto _ : state) {
    state.PauseTiming();
    scene.view.scrollTo(0);
    state.ResumeTiming();
    scene.view.centreOnItem(40'000);
    scene.paint();
  }
  if (!scene.view.rowOf(40'000)) state.SkipWithError("row 40,000 is not shown");
}

// A group of 12 rows folding and unfolding above an open group of 2,000 rows; each iteration
// is one frame of the fold.
void BM_FoldFrame2000Rows(benchmark::State& state) {
  constexpr auto kFrame = std::chrono::microseconds(16'667);
  brisel::SteppedClock clock;
  brisel::FrameClock frames{clock, kFrame};
  brisel::FrameClock* previous = brisel::FrameClock::setInstance(&frames);
  {
    brisel::CollapsibleGroups groups(
        [](int, int row) {
          auto* item = new BenchRow;
          item->index = std::size_t(row);
          return item;
        },
        52);
    groups.setGroups({{.key = "folding", .title = "Folding", .count = 12}, {.key = "open", .title = "Open", .count = 2000}});
    groups.setAttribute(Qt::WA_DontShowOnScreen);
    groups.resize(kWindow);
    groups.show();
    QCoreApplication::sendPostedEvents();
    const auto settle = [&] {
      for (int i = 0; i < 40 && (groups.isRunning(0) || groups.isRunning(1)); ++i) {
        clock.advance(kFrame);
        QCoreApplication::sendPostedEvents();
      }
    };
    groups.toggle(1);
    settle();
    QImage target{kWindow, QImage::Format_ARGB32_Premultiplied};
    for (auto _ : state) {
      if (!groups.isRunning(0)) {
        state.PauseTiming();
        groups.toggle(0);
        state.ResumeTiming();
      }
      // A frame: the fold's tick, what it posted, and the paint.
      clock.advance(kFrame);
      QCoreApplication::sendPostedEvents();
      QPainter p(&target);
      groups.render(&p);
      p.end();
      benchmark::DoNotOptimize(target.constBits());
    }
    state.counters["rows shown"] = double(groups.shownRows().size());
  }
  brisel::FrameClock::setInstance(previous);
}

int run(int argc, char** argv) {
  KORVEL_BENCHMARK(BM_ScrollFrame)->Arg(500)->Arg(50'000)->Unit(benchmark::kMillisecond);
  KORVEL_BENCHMARK(BM_JumpToRow40000)->Unit(benchmark::kMillisecond);
  KORVEL_BENCHMARK(BM_FoldFrame2000Rows)->Unit(benchmark::kMillisecond);
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  return korvel::bench::runWithRatios(
      argc, argv, {{"scroll frame, 50,000 rows / 500 rows", "BM_ScrollFrame/50000", "BM_ScrollFrame/500"}},
      [] {
        std::printf(
            "targets: a scroll frame of 50,000 rows within 2 ms and 1.3x of 500 rows; a jump within 4 ms; a fold frame "
            "over 2,000 open rows within 4 ms\n");
      });
}

KORVEL_BENCH_ENTRY(kit_list_bench, run);

}  // namespace kit_list_bench
