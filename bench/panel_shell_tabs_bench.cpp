// The panel shell's tab switch in a 1280 × 800 window (the wide layout, where a switch jumps):
// the tab selected, one frame of the frame clock and the window painted. With four heavy pages
// alive, each costly to build, holding widgets and an animation that works on every frame it
// runs, against the same shell over four empty pages. Hidden pages are neither built again nor
// animated, so the two should cost about the same. What stays is hiding the page left and
// showing the one chosen, which Qt does widget by widget: the headline page holds 30 widgets, as
// a page of self-painting kit components does; the page of 100 shows how that part grows. Both
// shells take turns inside each iteration, so that both meet the same machine.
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
  explicit HeavyPage(int widgets) {
    benchmark::DoNotOptimize(spin(2'000'000));
    for (int i = 0; i < widgets; ++i) (new QWidget(this))->setGeometry(16 + (i % 4) * 240, 16 + (i / 4) * 28, 220, 24);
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

// Pages of `widgets` widgets each; empty plain pages for none.
xboard::XbShellTabPages pagesOf(int widgets) {
  const auto make = [widgets]() -> QWidget* {
    return widgets > 0 ? static_cast<QWidget*>(new HeavyPage(widgets)) : new QWidget;
  };
  return {.home = [make](xboard::XbHomeTabArgs) { return make(); },
          .nodes = [make](xboard::XbNodesTabArgs) { return make(); },
          .shop = [make](xboard::XbShopTabArgs) { return make(); },
          .mine = [make](xboard::XbMineTabArgs) { return make(); }};
}

struct ShellWindow {
  explicit ShellWindow(int widgets) {
    container.read(providers::viewSizeProvider.notifier())->setValue({.width = 1280, .height = 800});
    shell = new xboard::XboardAppShell(container, {.pages = pagesOf(widgets)});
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
  ShellWindow heavy(int(state.range(0)));
  ShellWindow empty(0);
  const auto [heavySeconds, emptySeconds] =
      korvel::bench::timeInTurn(state, [&] { heavy.switchTab(); }, [&] { empty.switchTab(); });
  const double n = double(state.iterations());
  state.counters["heavy ms"] = heavySeconds * 1000 / n;
  state.counters["empty ms"] = emptySeconds * 1000 / n;
  state.counters[korvel::bench::kRatioCounter] = heavySeconds / emptySeconds;
}

int run(int argc, char** argv) {
  KORVEL_BENCHMARK(BM_TabSwitchHeavyVsEmpty)->Arg(30)->Arg(100)->Unit(benchmark::kMillisecond);
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  brisel::FrameClock frames(ShellWindow::clock);
  brisel::FrameClock* previous = brisel::FrameClock::setInstance(&frames);
  const int code = korvel::bench::runInTurns(
      argc, argv, 7,
      {{"tab switch, four heavy pages of 30 widgets / four empty ones, in turns (goal <= 1.2)", "BM_TabSwitchHeavyVsEmpty/30"},
       {"tab switch, four heavy pages of 100 widgets / four empty ones, in turns", "BM_TabSwitchHeavyVsEmpty/100"}},
      [] { std::printf("target: a tab switch with four heavy pages alive within 1.2x of four empty ones\n"); });
  brisel::FrameClock::setInstance(previous);
  return code;
}

KORVEL_BENCH_ENTRY(panel_shell_tabs_bench, run);

}  // namespace panel_shell_tabs_bench
