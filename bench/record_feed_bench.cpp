// A live feed's update: the ring under the requests table drops its 3 oldest records and takes
// 3 new ones, and the page lays out and paints, with 5,000 records against 500. Only the rows
// in view exist, so the two should cost about the same. Both sizes are updated in turn in every
// iteration; each repetition is a round and its counter "ratio" the first over the second.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

#include "bench/entry.h"
#include "bench/ratio_reporter.h"
#include "brisel_ui/app/app.h"
#include "brisel_ui/core/children_of_type.h"
#include "brisel_ui/motion/frame_clock.h"
#include "korvel_app/models/connection.h"
#include "korvel_app/screens/components/record/record_feed_list.h"
#include "korvel_app/screens/entry/screens_entry.h"

namespace record_feed_bench {

using namespace korvel;
using models::TrackerInfo;
using Feed = screens::RecordFeedList<TrackerInfo, std::string>;
using Records = std::shared_ptr<const std::vector<TrackerInfo>>;

constexpr int kStep = 3;

[[gnu::noinline]] void update(Feed& feed, const Records& records, QWidget& page, QImage* target) {
  feed.setItems(records);
  feed.list().layoutNow();
  if (!target) return;
  QPainter painter(target);
  page.render(&painter);
}

// The records table's entry page showing a feed of `count` records, and the ring under it.
class FeedPage {
 public:
  FeedPage(screens::entry::ScreensFixture& fixture, std::size_t count)
      : _count(count), _root(screens::entry::makeEntryRoot(fixture, screens::entry::EntryPage::recordsTable, false)) {
    _root->setAttribute(Qt::WA_DontShowOnScreen);
    _root->resize(screens::entry::kPageSize);
    _root->show();
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    _feed = brisel::childOfType<Feed>(_root.get());
    if (!_feed) return;
    // A pool the ring walks through; each window is made while the clock stands still.
    _pool = screens::entry::recordFixtureConnections(count + std::size_t(kStep) * 4096);
    _shown = window();
    _feed->setItems(_shown);
    _feed->list().layoutNow();
    _target = QImage(_root->size(), QImage::Format_ARGB32_Premultiplied);
  }

  bool ready() const { return _feed != nullptr; }
  // The next window of the ring, made untimed.
  void prepare() { _next = window(); }
  // The timed update with the next window.
  void update(bool paints) {
    _previous = std::exchange(_shown, std::move(_next));
    record_feed_bench::update(*_feed, _shown, *_root, paints ? &_target : nullptr);
    benchmark::DoNotOptimize(_target.constBits());
  }
  // The list the feed let go is the buffer's to free, not the feed's.
  void release() { _previous.reset(); }

 private:
  Records window() {
    if (_front + _count > _pool->size()) _front = 0;
    auto records = std::make_shared<const std::vector<TrackerInfo>>(_pool->begin() + std::ptrdiff_t(_front),
                                                                    _pool->begin() + std::ptrdiff_t(_front + _count));
    _front += kStep;
    return records;
  }

  std::size_t _count;
  std::unique_ptr<QWidget> _root;
  Feed* _feed = nullptr;
  Records _pool, _shown, _next, _previous;
  std::size_t _front = 0;
  QImage _target;
};

// Both feeds updated in turn in every iteration, 5,000 records and 500, their order
// alternating, so that a round's ratio meets one machine on both sides.
void BM_FeedUpdateInTurn(benchmark::State& state) {
  const bool paints = state.range(0) != 0;
  screens::entry::ScreensFixture fixture;
  FeedPage large(fixture, 5000), small(fixture, 500);
  if (!large.ready() || !small.ready()) {
    state.SkipWithError("the entry page shows no feed");
    return;
  }
  const auto [largeSeconds, smallSeconds] = korvel::bench::timeInTurn(
      state, [&] { large.update(paints); }, [&] { small.update(paints); },
      [&] {
        large.release();
        small.release();
        large.prepare();
        small.prepare();
      });
  const double n = static_cast<double>(state.iterations());
  state.counters["5000 ms"] = largeSeconds * 1000 / n;
  state.counters["500 ms"] = smallSeconds * 1000 / n;
  state.counters[korvel::bench::kRatioCounter] = largeSeconds / smallSeconds;
}

int run(int argc, char** argv) {
  // The update with the page's paint, and the update and layout alone; each repetition a round.
  korvel::bench::repeated(KORVEL_BENCHMARK(BM_FeedUpdateInTurn)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond));
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  brisel::FrameClock::instance().setReducedMotion(true);
  return korvel::bench::runWithRatios(argc, argv,
                                      {{"5,000 records / 500, painted (goal <= 1.3)", "BM_FeedUpdateInTurn/1"},
                                       {"5,000 records / 500, laid out (goal <= 1.3)", "BM_FeedUpdateInTurn/0"}},
                                      [] { std::printf("target: an update of 5,000 records within 1.3x of 500\n"); });
}

KORVEL_BENCH_ENTRY(record_feed_bench, run);

}  // namespace record_feed_bench
