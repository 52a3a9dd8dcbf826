// The hex page of a recorded body: one scroll frame (a wheel step of its rows, the events the
// step posts and the page drawn) with a 16 MiB body against the same frame with 16 KiB, both
// timed in turn, each stepping across its whole body. Only the rows in view are laid out and
// painted, so the two should cost about the same.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QScrollBar>
#include <cstdio>
#include <vector>

#include "bench/entry.h"
#include "bench/ratio_reporter.h"
#include "bench/scroll_frame.h"
#include "brisel_ui/app/app.h"
#include "brisel_ui/motion/frame_clock.h"
#include "korvel_app/screens/entry/screens_entry.h"
#include "korvel_app/screens/mitm/hex_view.h"
#include "platform/testsupport/event_loop.h"

namespace mitm_hex_scroll_bench {

using namespace korvel;
using screens::mitm::MitmHexView;

constexpr QSize kPage(800, 600);

List<std::uint8_t> bodyOf(std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  std::uint32_t state = 2463534242u;
  for (std::uint8_t& byte : bytes) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    byte = std::uint8_t(state);
  }
  return List<std::uint8_t>(std::move(bytes));
}

bench::ScrollFrames framesOf(MitmHexView* view) {
  QScrollBar* bar = view->rows()->verticalScrollBar();
  return bench::ScrollFrames([bar] { return double(bar->value()); },
                             [bar](double pixels) { bar->setValue(int(pixels)); }, 0, bar->maximum());
}

void BM_HexScrollFrame16MiBAgainst16KiB(benchmark::State& state) {
  screens::entry::ScreensFixture fixture;
  auto root = screens::entry::makeEntryRoot(fixture, screens::entry::EntryPage::mitmHexPage, false);
  auto* home = new QWidget;
  auto* large = new MitmHexView(QStringLiteral("Response body"), bodyOf(16u << 20), false, home);
  auto* small = new MitmHexView(QStringLiteral("Response body"), bodyOf(16u << 10), false, home);
  // Side by side: a page covered by the other would skip the work of what it cannot show.
  large->setGeometry(QRect(QPoint(), kPage));
  small->setGeometry(QRect(QPoint(kPage.width(), 0), kPage));
  root->setHome(home);
  root->setAttribute(Qt::WA_DontShowOnScreen);
  root->resize(kPage.width() * 2, kPage.height());
  root->show();
  korvel::testing::processEventsUntil([] { return false; }, std::chrono::milliseconds(100));
  bench::ScrollFrames largeFrames = framesOf(large);
  bench::ScrollFrames smallFrames = framesOf(small);
  QImage largeTarget(kPage, QImage::Format_ARGB32_Premultiplied);
  QImage smallTarget(kPage, QImage::Format_ARGB32_Premultiplied);
  const auto [largeSeconds, smallSeconds] = bench::timeInTurn(
      state, [&] { largeFrames.frame(*large, largeTarget); }, [&] { smallFrames.frame(*small, smallTarget); });
  if (largeFrames.travelled() == 0 || smallFrames.travelled() == 0) state.SkipWithError("a body did not scroll");
  const double n = double(state.iterations());
  state.counters["16 MiB ms"] = largeSeconds * 1000 / n;
  state.counters["16 KiB ms"] = smallSeconds * 1000 / n;
  state.counters[bench::kRatioCounter] = largeSeconds / smallSeconds;
  state.counters["rows"] = double(large->rows()->rowCount());
}

int run(int argc, char** argv) {
  bench::repeated(KORVEL_BENCHMARK(BM_HexScrollFrame16MiBAgainst16KiB))->Unit(benchmark::kMillisecond);
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  brisel::FrameClock::instance().setReducedMotion(true);
  return korvel::bench::runWithRatios(
      argc, argv,
      {{"hex page scroll frame, 16 MiB body / 16 KiB, timed in turn", "BM_HexScrollFrame16MiBAgainst16KiB"}},
      [] { std::printf("target: a scroll frame of the hex page with 16 MiB within 1.3x of 16 KiB\n"); });
}

KORVEL_BENCH_ENTRY(mitm_hex_scroll_bench, run);

}  // namespace mitm_hex_scroll_bench
