// The font family list in a window with room for about ten rows: one scroll frame (a user's
// wheel step, the frame of the frame clock with the reveal's step, layout and paint) with 500
// families against the same frame with 50. Only the rows near the view are built and only they
// queue, so what a frame costs follows the rows in view, not the number of families.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>
#include <vector>

#include "bench/entry.h"
#include "bench/ratio_reporter.h"
#include "bench/scroll_frame.h"
#include "brisel_ui/motion/frame_clock.h"
#include "korvel_app/screens/settings/look/font_label.h"
#include "platform/testsupport/manual_clock.h"

namespace font_labels_bench {

using namespace korvel;

constexpr QSize kListWindow{420, 440};

void BM_FontLabelScrollFrame(benchmark::State& state) {
  const int count = int(state.range(0));
  screens::detail::FontReveal::resetForTests();
  // The frames run by hand, one per scroll step, so that the reveal's step runs in each.
  korvel::testing::ManualClock clock;
  brisel::FrameClock frames(clock);
  brisel::FrameClock* previous = brisel::FrameClock::setInstance(&frames);
  {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* list = new screens::FontLabelList(&window);
    layout->addWidget(list);
    std::vector<screens::InstalledFont> fonts;
    for (int i = 0; i < count; ++i) fonts.push_back({QStringLiteral("Bench Family %1").arg(i)});
    list->setFonts(std::move(fonts));
    window.setAttribute(Qt::WA_DontShowOnScreen);
    window.resize(kListWindow);
    window.show();
    QCoreApplication::sendPostedEvents();
    list->layoutNow();
    // The rows in view revealed, as the page stands once it has settled.
    for (int i = 0; i < 100 && screens::detail::FontReveal::isScheduled(); ++i) clock.advance(frames.frameInterval());
    QImage target(kListWindow, QImage::Format_ARGB32_Premultiplied);
    const double start = list->maxScrollExtent() / 2;
    const double stretch = std::min(400.0, list->maxScrollExtent() / 2);
    bench::ScrollFrames scroll(
        [list] { return list->pixels(); },
        [list, &clock, &frames](double to) {
          list->userScrollTo(to);
          clock.advance(frames.frameInterval());
        },
        start, stretch);
    for (auto _ : state) scroll.frame(window, target);
    state.counters["waiting"] = double(screens::detail::FontReveal::waitingCount());
    const auto live = list->liveItems();
    state.counters["live rows"] = live ? double(live->second - live->first + 1) : 0;
  }
  brisel::FrameClock::setInstance(previous);
  screens::detail::FontReveal::resetForTests();
}

int run(int argc, char** argv) {
  KORVEL_BENCHMARK(BM_FontLabelScrollFrame)->Arg(50)->Arg(500)->Unit(benchmark::kMillisecond);
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  return korvel::bench::runWithRatios(
      argc, argv,
      {{"scroll frame, 500 font labels / 50 font labels", "BM_FontLabelScrollFrame/500", "BM_FontLabelScrollFrame/50"}},
      [] { std::printf("target: a scroll frame of 500 font labels within 1.3x of 50\n"); });
}

KORVEL_BENCH_ENTRY(font_labels_bench, run);

}  // namespace font_labels_bench
