// The panel's tabs and pages at rest: each shown in a window over the screens entry's fixture,
// with full motion (as a user sees it), left to settle for a second, then watched over three
// seconds: the timer events of the process (Qt timers, the frame clock's and the system
// clock's among them), the timers the fixture's clock fires (the pages' own, run in step with
// real time) and the paints. The floor is a bare window in a fixture of its own, watched the
// same way in the same iteration, the order of the two alternating.
//
// wakes is what woke the process (timer events and the fixture clock's timers), paints the
// widgets painted; beyond_floor the wake-ups past the floor's, to hold at 0. The ratio is
// (wakes + paints + 1) of the page over the same of the floor, to hold at 1. Where a page woke,
// the objects that took its timer events and the frame clock's frames are printed after it.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/entry.h"
#include "bench/ratio_reporter.h"
#include "brisel_ui/app/app.h"
#include "brisel_ui/motion/frame_clock.h"
#include "korvel_app/screens/entry/screens_entry.h"
#include "platform/testsupport/manual_clock.h"

namespace panel_rest_bench {

using namespace korvel;
using screens::entry::EntryPage;

constexpr int kSettleMs = 1'000;
constexpr int kWatchMs = 3'000;
// The pace at which the fixture's clock follows real time; its own timer is not counted.
constexpr int kPaceMs = 20;

struct Shown {
  const char* name;
  EntryPage page;
};

// The shell, its four tabs and the pages they open, each in a state with nothing loading.
const Shown kPages[] = {
    {"shell", EntryPage::panelShellWide},
    {"home", EntryPage::panelHomeConnected1280},
    {"home_disconnected", EntryPage::panelHomeDisconnected1280},
    {"shop", EntryPage::panelShopCurrent1280},
    {"nodes", EntryPage::panelNodesGroups1280},
    {"mine", EntryPage::panelMineNormal1280},
    {"plan_detail", EntryPage::panelPlanDetailCheckout1280},
    {"order_list", EntryPage::panelOrderListGroups1280},
    {"order_payment_completed", EntryPage::panelPaymentCompleted1280},
    {"order_payment_failed", EntryPage::panelPaymentFailed1280},
    {"reset_traffic", EntryPage::panelResetPriced},
    {"invitation", EntryPage::panelInviteCode1280},
    {"invitation_records", EntryPage::panelInviteRecords560},
    {"share", EntryPage::panelShareLink560},
    {"tutorials", EntryPage::panelTutorialListLoaded1280},
    {"tutorial_detail", EntryPage::panelTutorialDetailArticle},
    {"notices", EntryPage::panelNotices},
    {"about", EntryPage::panelAbout},
    {"settings", EntryPage::panelSettingsPushed},
};

// Counts what reaches the objects of the application, apart from the pace's own timer.
class Watch final : public QObject {
 public:
  explicit Watch(const QObject* pace) : _pace(pace) { qApp->installEventFilter(this); }
  ~Watch() override { qApp->removeEventFilter(this); }

  int timers = 0;
  int paints = 0;
  std::map<std::string, int> timerReceivers;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Timer && watched != _pace) {
      ++timers;
      std::string name = watched->metaObject()->className();
      if (const QObject* parent = watched->parent()) name += std::string(" in ") + parent->metaObject()->className();
      ++timerReceivers[name];
    } else if (event->type() == QEvent::Paint) {
      ++paints;
    }
    return false;
  }

 private:
  const QObject* _pace;
};

struct Rest {
  int timers = 0;
  int clockTimers = 0;
  int paints = 0;
  std::uint64_t frames = 0;
  std::map<std::string, int> timerReceivers;
  int wakes() const { return timers + clockTimers; }
};

// Runs the event loop for `ms`, the fixture's clock following real time.
void runFor(korvel::testing::ManualClock& clock, QTimer& pace, int ms) {
  QElapsedTimer elapsed;
  elapsed.start();
  qint64 moved = 0;
  QEventLoop loop;
  const auto connection = QObject::connect(&pace, &QTimer::timeout, &loop, [&] {
    const qint64 now = elapsed.elapsed();
    clock.advance(std::chrono::milliseconds(now - moved));
    moved = now;
    if (now >= ms) loop.quit();
  });
  pace.start(kPaceMs);
  loop.exec();
  pace.stop();
  QObject::disconnect(connection);
}

// The page (none: a bare window) shown at its size over a fresh fixture, settled, then watched.
Rest watchAtRest(std::optional<EntryPage> page) {
  screens::entry::ScreensFixture fixture(page ? screens::entry::entryOverrides(*page) : std::vector<container::Override>{},
                                         page && screens::entry::entryRunsInSafeMode(*page));
  std::unique_ptr<QWidget> window;
  if (page) {
    screens::entry::seedEntryPage(fixture, *page);
    window = screens::entry::makeEntryRoot(fixture, *page, false);
    window->resize(screens::entry::entrySize(*page));
  } else {
    window = std::make_unique<QWidget>();
    window->resize(screens::entry::kPageSize);
  }
  window->show();
  QTimer pace;
  runFor(fixture.clock(), pace, kSettleMs);
  const std::size_t firedBefore = fixture.clock().firedTimerCount();
  const std::uint64_t framesBefore = brisel::FrameClock::instance().frameCount();
  Rest rest;
  {
    Watch watch(&pace);
    runFor(fixture.clock(), pace, kWatchMs);
    rest.timers = watch.timers;
    rest.paints = watch.paints;
    rest.timerReceivers = watch.timerReceivers;
  }
  rest.clockTimers = int(fixture.clock().firedTimerCount() - firedBefore);
  rest.frames = brisel::FrameClock::instance().frameCount() - framesBefore;
  window.reset();
  // What the page queued on its way out ends while the fixture still stands.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
  return rest;
}

void printWakes(const char* name, const Rest& rest) {
  if (rest.wakes() == 0 && rest.paints == 0) return;
  std::fprintf(stderr, "%s: %d timer events, %d of the fixture's clock, %d paints, %llu frames of the frame clock\n",
               name, rest.timers, rest.clockTimers, rest.paints, static_cast<unsigned long long>(rest.frames));
  for (const auto& [receiver, count] : rest.timerReceivers) std::fprintf(stderr, "  %5d  %s\n", count, receiver.c_str());
}

void PageAtRest(benchmark::State& state, Shown shown) {
  static bool pageFirst = true;
  Rest page;
  Rest bare;
  for (auto _ : state) {
    if (pageFirst) {
      page = watchAtRest(shown.page);
      bare = watchAtRest(std::nullopt);
    } else {
      bare = watchAtRest(std::nullopt);
      page = watchAtRest(shown.page);
    }
    pageFirst = !pageFirst;
    state.SetIterationTime(double(kWatchMs) / 1000);
  }
  printWakes(shown.name, page);
  state.counters["wakes"] = page.wakes();
  state.counters["paints"] = page.paints;
  state.counters["bare_wakes"] = bare.wakes();
  state.counters["bare_paints"] = bare.paints;
  state.counters["beyond_floor"] = std::max(0, page.wakes() - bare.wakes());
  state.counters[korvel::bench::kRatioCounter] =
      double(page.wakes() + page.paints + 1) / double(bare.wakes() + bare.paints + 1);
}

int run(int argc, char** argv) {
  std::vector<korvel::bench::Ratio> ratios;
  for (const Shown& shown : kPages) {
    const std::string name = std::string("PageAtRest/") + shown.name;
    benchmark::RegisterBenchmark(name.c_str(), PageAtRest, shown)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(1);
    ratios.push_back({std::string(shown.name) + " at rest / a bare window, wake-ups and paints over 3 s",
                      name + "/iterations:1/manual_time", ""});
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  return korvel::bench::runWithRatios(argc, argv, ratios, [] {
    std::printf("each panel tab and page at rest over 3 s against a bare window; goals: beyond_floor = 0, ratio = 1\n");
  });
}

KORVEL_BENCH_ENTRY(panel_rest_bench, run);

}  // namespace panel_rest_bench
