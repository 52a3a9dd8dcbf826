// The nodes tab's group view in a 900 × 640 window, two lines to a list row as on the wide
// layout: opening a group of 5,000 lines (the view made, laid out and drawn once) against one
// of 50, and one scroll frame of each, timed in turn while each steps across its whole list.
// The view builds rows only for what is in view, so the sizes should cost about the same.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <memory>
#include <string>
#include <vector>

#include "bench/entry.h"
#include "bench/ratio_reporter.h"
#include "bench/scroll_frame.h"
#include "brisel_ui/motion/frame_clock.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/proxies_state.h"
#include "korvel_app/xboard/shell/tabs/nodes/xb_node_group.h"
#include "korvel_app/xboard/widgets/xb_theme.h"
#include "platform/container/container.h"

namespace panel_node_group_bench {

using namespace korvel;

constexpr QSize kWindow{900, 640};

models::Group groupOf(int lines) {
  models::Group g;
  g.name = "Proxy";
  g.type = models::GroupType::Selector;
  g.hidden = false;
  std::vector<models::Proxy> all;
  all.reserve(std::size_t(lines));
  for (int i = 0; i < lines; ++i) all.push_back(models::Proxy{.name = "🇯🇵 Tokyo " + std::to_string(i), .type = "Shadowsocks"});
  g.all = List<models::Proxy>(std::move(all));
  return g;
}

// A themed window over a container that holds one group, with some delays measured.
class GroupWindow {
 public:
  explicit GroupWindow(int lines) : _group(groupOf(lines)) {
    _container.read(providers::groupsProvider.notifier())->setState(List<models::Group>{_group});
    const std::string url = _container.read(providers::realTestUrlProvider(std::nullopt));
    std::vector<models::Delay> delays;
    for (int i = 0; i < lines; i += 3)
      delays.push_back(models::Delay{.name = "🇯🇵 Tokyo " + std::to_string(i), .url = url, .value = 80 + i % 900});
    _container.read(providers::delayDataSourceProvider.notifier())->applyDelays(delays);
    _window.setAttribute(Qt::WA_DontShowOnScreen);
    new brisel::Theme(&_window, brisel::ThemeData::create({.brightness = brisel::Brightness::light}));
    _page = new QWidget;
    _theme = new xboard::XbBrandTheme(xboard::kXbDefaultBrand, _page, &_window);
    _window.resize(kWindow);
    _theme->setGeometry(_window.rect());
    _window.show();
    _target = QImage(kWindow, QImage::Format_ARGB32_Premultiplied);
  }

  xboard::XbNodeGroup* open() {
    auto* view = new xboard::XbNodeGroup(
        _container, {.group = xboard::toGroupSummary(_group), .columns = 2, .showDelayAction = true}, _page);
    view->setGeometry(QRect(QPoint(0, 0), kWindow));
    view->show();
    view->layoutNow();
    draw();
    return view;
  }
  void draw() {
    QCoreApplication::sendPostedEvents();
    QPainter painter(&_target);
    _window.render(&painter);
    painter.end();
    benchmark::DoNotOptimize(_target.constBits());
  }
  QWidget& window() { return _window; }

 private:
  models::Group _group;
  container::ProviderContainer _container;
  QWidget _window;
  QWidget* _page;
  xboard::XbBrandTheme* _theme;
  QImage _target;
};

class GroupScroll : public bench::ScrollStage {
 public:
  explicit GroupScroll(int lines) : _window(lines) {
    _view = _window.open();
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    _view->layoutNow();
    show(_window.window(), kWindow);
    scrollAcross([view = _view] { return view->pixels(); }, [view = _view](double to) { view->scrollTo(to); },
                 _view->maxScrollExtent(), 300);
  }
  double liveRows() const { return double(_view->liveRowCount()); }

 private:
  GroupWindow _window;
  xboard::XbNodeGroup* _view;
};

int run(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  brisel::FrameClock::instance().setReducedMotion(true);

  std::unique_ptr<GroupWindow> bigWindow, smallWindow;
  bench::repeated(benchmark::RegisterBenchmark("BM_OpenGroup5000Against50", [&](benchmark::State& state) {
    if (!bigWindow) {
      bigWindow = std::make_unique<GroupWindow>(5000);
      smallWindow = std::make_unique<GroupWindow>(50);
    }
    const auto [bigSeconds, smallSeconds] = bench::timeInTurn(
        state, [&] { delete bigWindow->open(); }, [&] { delete smallWindow->open(); });
    const double n = double(state.iterations());
    state.counters["5000 ms"] = bigSeconds * 1000 / n;
    state.counters["50 ms"] = smallSeconds * 1000 / n;
    state.counters[bench::kRatioCounter] = bigSeconds / smallSeconds;
  }))->Unit(benchmark::kMillisecond);

  // Made on the first run and kept, so that each repetition scrolls on from where the last stopped.
  std::unique_ptr<GroupScroll> longer, shorter;
  bench::repeated(benchmark::RegisterBenchmark("BM_ScrollFrame5000Against50", [&](benchmark::State& state) {
    if (!longer) {
      longer = std::make_unique<GroupScroll>(5000);
      shorter = std::make_unique<GroupScroll>(50);
    }
    bench::scrollFramesInTurn(state, *longer, *shorter);
    state.counters["5000 live rows"] = longer->liveRows();
    state.counters["50 live rows"] = shorter->liveRows();
  }))->Unit(benchmark::kMillisecond);

  return bench::runWithRatios(argc, argv,
                              {{"open a group, 5,000 lines / 50 lines, timed in turn", "BM_OpenGroup5000Against50"},
                               {"scroll frame, 5,000 lines / 50 lines, timed in turn", "BM_ScrollFrame5000Against50"}},
                              [] { std::printf("target: each within 1.3x of the group of 50\n"); });
}

KORVEL_BENCH_ENTRY(panel_node_group_bench, run);

}  // namespace panel_node_group_bench
