// The dashboard editor's frame in the narrow layout (480 × 900) with all eleven cards swaying:
// one frame at rest against one frame while a lifted card is dragged across the list (the
// pointer moves, the gap follows, the lifted picture is painted over the rows).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <vector>

#include "bench/entry.h"
#include "bench/ratio_reporter.h"
#include "brisel_ui/app/app.h"
#include "brisel_ui/lists/brisel_list.h"
#include "brisel_ui/lists/brisel_reorderable_list.h"
#include "brisel_ui/motion/frame_clock.h"
#include "korvel_app/models/enums.h"
#include "korvel_app/screens/dashboard/dashboard_editor.h"
#include "korvel_app/screens/dashboard/dashboard_grid.h"
#include "korvel_app/screens/dashboard/dashboard_layout.h"
#include "korvel_app/screens/entry/screens_entry.h"
#include "platform/records/collections.h"
#include "platform/records/enums.h"
#include "platform/testsupport/manual_clock.h"

namespace dashboard_editor_bench {

using namespace korvel;
using namespace std::chrono_literals;

struct ShownEditor {
  ShownEditor() {
    previous = brisel::FrameClock::setInstance(&frames);
    screens::entry::seedDashboard(fixture);
    root = screens::entry::makeEntryRoot(fixture, screens::entry::EntryPage::dashboardPainters, false);
    root->setAttribute(Qt::WA_DontShowOnScreen);
    root->resize(screens::entry::kDashboardMobileSize);
    auto* holder = new QWidget(root->home());
    holder->setGeometry(QRect(QPoint(0, 0), screens::entry::kDashboardMobileSize));
    new screens::DashboardDensityScope(holder, {screens::DashboardDensity::mobile, 1});
    std::vector<models::DashboardWidget> all;
    for (models::DashboardWidget widget : records::enumValues<models::DashboardWidget>()) all.push_back(widget);
    editor = new screens::DashboardEditor(
        fixture.container(), models::SupportPlatform::Linux, List<models::DashboardWidget>(all),
        [this](models::DashboardWidget widget) {
          QWidget*& card = cards[widget];
          if (!card) card = screens::makeDashboardCard(widget, fixture.container());
          return card;
        },
        QMarginsF(16, 16, 16, 32), 8, {}, holder);
    editor->setGeometry(holder->rect());
    root->show();
    frame(20);
  }
  ~ShownEditor() {
    root.reset();
    brisel::FrameClock::setInstance(previous);
  }
  // `count` frames of the clock, with the events they post.
  void frame(int count = 1) {
    for (int i = 0; i < count; ++i) {
      clock.advance(16ms);
      QCoreApplication::sendPostedEvents();
    }
  }

  testing::ManualClock clock;
  brisel::FrameClock frames{clock, 16ms};
  brisel::FrameClock* previous = nullptr;
  screens::entry::ScreensFixture fixture;
  std::unique_ptr<brisel::BriselApp> root;
  std::map<models::DashboardWidget, QWidget*> cards;
  screens::DashboardEditor* editor = nullptr;
};

[[gnu::noinline]] void paintFrame(ShownEditor& shown, QImage& target) {
  shown.frame();
  QPainter painter(&target);
  shown.editor->render(&painter);
}

void BM_EditorFrame(benchmark::State& state) {
  const bool dragging = state.range(0) != 0;
  ShownEditor shown;
  brisel::BriselReorderableListView* list = shown.editor->list();
  list->list().layoutNow();
  QWidget* row = list->rowOf(1);
  if (!row) {
    state.SkipWithError("the editor shows no second card");
    return;
  }
  const QPointF grip = row->mapToGlobal(QPointF(row->width() / 2.0, 40));
  if (dragging) {
    list->startItemDrag(1, grip);
    shown.frame(20);
  }
  QImage target(shown.editor->size(), QImage::Format_ARGB32_Premultiplied);
  double step = 0;
  for (auto _ : state) {
    if (dragging) {
      // Down and back up over a few cards' worth, never far enough to scroll the list.
      step += 1;
      const double dy = 300 * std::abs(std::fmod(step / 40, 2.0) - 1);
      QMouseEvent move(QEvent::MouseMove, QPointF(), grip + QPointF(0, dy), Qt::NoButton, Qt::LeftButton,
                       Qt::NoModifier);
      QCoreApplication::sendEvent(list, &move);
    }
    target.fill(Qt::transparent);
    paintFrame(shown, target);
    benchmark::DoNotOptimize(target.constBits());
  }
}

int run(int argc, char** argv) {
  KORVEL_BENCHMARK(BM_EditorFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  return korvel::bench::runWithRatios(
      argc, argv, {{"editor frame while dragging / at rest", "BM_EditorFrame/1", "BM_EditorFrame/0"}},
      [] { std::printf("target: a frame while dragging within 1.5x of a frame at rest\n"); });
}

KORVEL_BENCH_ENTRY(dashboard_editor_bench, run);

}  // namespace dashboard_editor_bench
