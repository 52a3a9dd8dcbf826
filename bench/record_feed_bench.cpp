// A live feed's update: the ring under the requests table drops its 3 oldest records and takes
// 3 new ones, and the page lays out and paints, with 5,000 records against 500. Only the rows
// in view exist, so the two should cost about the same.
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

void BM_FeedUpdate(benchmark::State& state) {
  const std::size_t count = std::size_t(state.range(0));
  const bool paints = state.range(1) != 0;
  screens::entry::ScreensFixture fixture;
  auto root = screens::entry::makeEntryRoot(fixture, screens::entry::EntryPage::recordsTable, false);
  root->setAttribute(Qt::WA_DontShowOnScreen);
  root->resize(screens::entry::kPageSize);
  root->show();
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  Feed* feed = brisel::childOfType<Feed>(root.get());
  if (!feed) {
    state.SkipWithError("the entry page shows no feed");
    return;
  }
  // A pool the ring walks through; each window is made while the clock stands still.
  const Records pool = screens::entry::recordFixtureConnections(count + std::size_t(kStep) * 4096);
  std::size_t front = 0;
  const auto window = [&] {
    if (front + count > pool->size()) front = 0;
    auto records = std::make_shared<const std::vector<TrackerInfo>>(pool->begin() + std::ptrdiff_t(front),
                                                                    pool->begin() + std::ptrdiff_t(front + count));
    front += kStep;
    return records;
  };
  Records shown = window();
  feed->setItems(shown);
  feed->list().layoutNow();
  QImage target(root->size(), QImage::Format_ARGB32_Premultiplied);
  Records previous;
  for (auto _ : state) {
    state.PauseTiming();
    previous = std::exchange(shown, window());
    state.ResumeTiming();
    update(*feed, shown, *root, paints ? &target : nullptr);
    benchmark::DoNotOptimize(target.constBits());
    // The list the feed let go is the buffer's to free, not the feed's.
    state.PauseTiming();
    previous.reset();
    state.ResumeTiming();
  }
}

int run(int argc, char** argv) {
  // The update with the page's paint, and the update and layout alone.
  KORVEL_BENCHMARK(BM_FeedUpdate)->Args({500, 1})->Args({5000, 1})->Args({500, 0})->Args({5000, 0})->Unit(benchmark::kMillisecond);
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  brisel::FrameClock::instance().setReducedMotion(true);
  return korvel::bench::runWithRatios(argc, argv, {{"5,000 records / 500, painted", "BM_FeedUpdate/5000/1", "BM_FeedUpdate/500/1"},
                                       {"5,000 records / 500, laid out", "BM_FeedUpdate/5000/0", "BM_FeedUpdate/500/0"}},
                                      [] { std::printf("target: an update of 5,000 records within 1.3x of 500\n"); });
}

KORVEL_BENCH_ENTRY(record_feed_bench, run);

}  // namespace record_feed_bench
