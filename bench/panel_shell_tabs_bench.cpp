// The panel shell's tab switch in a 1280 × 800 window (the wide layout, where a switch jumps):
// the tab selected, one frame of the frame clock and the window painted. With four heavy pages
// alive, each costly to build, holding a hundred widgets and an animation that works on every
// frame it runs (its widgets are structure; kit components paint themselves), against the same shell over four empty pages. Hidden pages are neither built
// again nor animated, so the two should cost about the same. Both shells take turns inside each
// iteration, so that both meet the same machine.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <chrono>
#include <cmath>
#include <memory>

#include "bench/entry.h"
#include "bench/ratio_reporter.h"
#include "brisel_ui/core/ticker_provider.h"
#include "brisel_ui/motion/frame_clock.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/xboard/shell/xboard_app_shell.h"
#include "platform/container/container.h"
#include "platform/testsupport/manual_clock.h"

namespace panel_shell_tabs_bench {

using namespace korvel;
using namespace std::chrono_literals;

double spin(int rounds) {
  double sum = 0;
  for (int i = 1; i <= rounds; ++i) sum += std::sqrt(double(i));
  return sum;
}

// Costly to build, many widgets, and an animation that does real work on each of its frames.
class HeavyPage final : public QWidget {
 public:
  HeavyPage() {
    benchmark::DoNotOptimize(spin(2'000'000));
    // Kit components paint themselves: the widgets here are the page's structure, not its paint.
    for (int i = 0; i < 100; ++i) (new QWidget(this))->setGeometry(16 + (i % 4) * 240, 16 + (i / 4) * 28, 220, 24);
    _tickers = new brisel::WidgetTickerProvider(this);
    _ticker = _tickers->createTicker([this](brisel::TickerDuration) {
      benchmark::DoNotOptimize(spin(20'000));
      ++frames;
    });
    _ticker->start();
  }
  ~HeavyPage() override { _ticker.reset(); }
  int frames = 0;

 private:
  brisel::WidgetTickerProvider* _tickers;
  std::unique_ptr<brisel::Ticker> _ticker;
};

xboard::XbShellTabPages pagesOf(bool heavy) {
  const auto make = [heavy]() -> QWidget* { return heavy ? static_cast<QWidget*>(new HeavyPage) : new QWidget; };
  return {.home = [make](xboard::XbHomeTabArgs) { return make(); },
          .nodes = [make](xboard::XbNodesTabArgs) { return make(); },
          .shop = [make](xboard::XbShopTabArgs) { return make(); },
          .mine = [make](xboard::XbMineTabArgs) { return make(); }};
}

struct ShellWindow {
  explicit ShellWindow(bool heavy) {
    container.read(providers::viewSizeProvider.notifier())->setValue({.width = 1280, .height = 800});
    shell = new xboard::XboardAppShell(container, {.pages = pagesOf(heavy)});
    window.setAttribute(Qt::WA_DontShowOnScreen);
    shell->setParent(&window);
    window.resize(1280, 800);
    shell->resize(1280, 800);
    window.show();
    for (int tab = 0; tab < 4; ++tab) switchTab();
  }
  void switchTab() {
    next = (next + 1) % 4;
    shell->selectTab(next);
    clock.advance(16ms);
    QCoreApplication::processEvents();
    QPainter painter(&frame);
    window.render(&painter);
  }

  container::ProviderContainer container;
  QWidget window;
  xboard::XboardAppShell* shell;
  int next = 0;
  QImage frame{1280, 800, QImage::Format_ARGB32_Premultiplied};
  static inline korvel::testing::ManualClock clock;
};

void BM_TabSwitchHeavyVsEmpty(benchmark::State& state) {
  ShellWindow heavy(true);
  ShellWindow empty(false);
  const auto [heavySeconds, emptySeconds] =
      korvel::bench::timeInTurn(state, [&] { heavy.switchTab(); }, [&] { empty.switchTab(); });
  const double n = double(state.iterations());
  state.counters["heavy ms"] = heavySeconds * 1000 / n;
  state.counters["empty ms"] = emptySeconds * 1000 / n;
  state.counters[korvel::bench::kRatioCounter] = heavySeconds / emptySeconds;
}

int run(int argc, char** argv) {
  KORVEL_BENCHMARK(BM_TabSwitchHeavyVsEmpty)->Unit(benchmark::kMillisecond);
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  brisel::FrameClock frames(ShellWindow::clock);
  brisel::FrameClock* previous = brisel::FrameClock::setInstance(&frames);
  const int code = korvel::bench::runInTurns(
      argc, argv, 7, {{"tab switch, four heavy pages / four empty ones, in turns (goal <= 1.2)", "BM_TabSwitchHeavyVsEmpty"}},
      [] { std::printf("target: a tab switch with four heavy pages alive within 1.2x of four empty ones\n"); });
  brisel::FrameClock::setInstance(previous);
  return code;
}

KORVEL_BENCH_ENTRY(panel_shell_tabs_bench, run);

}  // namespace panel_shell_tabs_bench
