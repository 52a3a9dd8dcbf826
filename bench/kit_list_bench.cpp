// The kit's virtual list in a 400 × 800 window: one scroll frame (layout and paint) of a
// 50,000-row list against the same frame of a 500-row list, whose cost should follow the
// viewport rather than the length; and a jump from the top to row 40,000.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include "bench/entry.h"
#include "bench/ratio_reporter.h"
#include "brisel_ui/lists/render_object.h"
#include "brisel_ui/lists/brisel_list.h"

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

int run(int argc, char** argv) {
  KORVEL_BENCHMARK(BM_ScrollFrame)->Arg(500)->Arg(50'000)->Unit(benchmark::kMillisecond);
  KORVEL_BENCHMARK(BM_JumpToRow40000)->Unit(benchmark::kMillisecond);
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  return korvel::bench::runWithRatios(
      argc, argv, {{"scroll frame, 50,000 rows / 500 rows", "BM_ScrollFrame/50000", "BM_ScrollFrame/500"}},
      [] { std::printf("targets: a scroll frame of 50,000 rows within 2 ms and 1.3x of 500 rows; a jump within 4 ms\n"); });
}

KORVEL_BENCH_ENTRY(kit_list_bench, run);

}  // namespace kit_list_bench
