// The profiles page in a one-column window with room for about four cards: one scroll frame
// (layout and paint) with 500 profiles against the same frame with 5, which already scroll, and
// with 30. The grid builds only the rows near the view and lays them out by arithmetic, so what
// a frame costs follows the cards in view, not the length of the list.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <string>
#include <vector>

#include "bench/entry.h"
#include "bench/ratio_reporter.h"
#include "bench/scroll_frame.h"
#include "brisel_ui/app/app.h"
#include "brisel_ui/core/children_of_type.h"
#include "brisel_ui/lists/brisel_list.h"
#include "brisel_ui/motion/frame_clock.h"
#include "korvel_app/models/profile.h"
#include "korvel_app/screens/entry/screens_entry.h"
#include "korvel_app/screens/profiles/profiles_view.h"
#include "platform/records/datetime.h"

namespace profiles_scroll_bench {

using namespace korvel;

constexpr std::int64_t kGiB = std::int64_t(1) << 30;
// One column of cards with room for about four: five profiles already scroll.
constexpr QSize kWindow{420, 360};

// Subscriptions with usage and an expiry date (the cards with most to draw), among local files.
void seed(screens::entry::ScreensFixture& fixture, int count) {
  std::vector<models::Profile> profiles;
  for (int i = 0; i < count; ++i) {
    const std::string label = "Profile " + std::to_string(i + 1);
    models::Profile profile = i % 3 == 2 ? models::Profile::create(label)
                                         : models::Profile::create(label, "https://sub.example.com/s/" + std::to_string(i));
    if (profile.type == models::ProfileType::url)
      profile.subscriptionInfo = models::SubscriptionInfo{
          .upload = kGiB, .download = (i % 7) * kGiB, .total = 100 * kGiB, .expire = 1'830'000'000 + std::int64_t(i) * 86'400};
    profile.lastUpdateDate = DateTime::now();
    profiles.push_back(std::move(profile));
  }
  const std::int64_t current = profiles.front().id;
  fixture.setProfiles(List<models::Profile>(std::move(profiles)), current);
}

void BM_ScrollFrame(benchmark::State& state) {
  const int count = int(state.range(0));
  screens::entry::ScreensFixture fixture;
  seed(fixture, count);
  auto root = screens::entry::makeEntryRoot(fixture, screens::entry::EntryPage::profiles, false);
  root->setAttribute(Qt::WA_DontShowOnScreen);
  root->resize(kWindow);
  root->show();
  auto* view = brisel::childOfType<screens::ProfilesView>(root.get());
  if (!view) {
    state.SkipWithError("the profiles page is not shown");
    return;
  }
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  brisel::BriselListView* list = view->grid()->list();
  list->layoutNow();
  QImage target(kWindow, QImage::Format_ARGB32_Premultiplied);
  // Back and forth over up to 400 pixels from the middle of the grid, one wheel step a frame.
  const double start = list->maxScrollExtent() / 2;
  const double stretch = std::min(400.0, list->maxScrollExtent() / 2);
  if (count > 100 && stretch < 300) state.SkipWithError("the grid does not scroll far enough");
  bench::ScrollFrames frames([list] { return list->pixels(); }, [list](double to) { list->scrollTo(to); }, start,
                             stretch);
  for (auto _ : state) frames.frame(*root, target);
  const auto live = list->liveItems();
  state.counters["live rows"] = live ? double(live->second - live->first + 1) : 0;
}

int run(int argc, char** argv) {
  KORVEL_BENCHMARK(BM_ScrollFrame)->Arg(5)->Arg(30)->Arg(500)->Unit(benchmark::kMillisecond);
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  brisel::FrameClock::instance().setReducedMotion(true);
  return korvel::bench::runWithRatios(
      argc, argv,
      {{"scroll frame, 500 profiles / 5 profiles", "BM_ScrollFrame/500", "BM_ScrollFrame/5"},
       {"scroll frame, 500 profiles / 30 profiles (a full view)", "BM_ScrollFrame/500", "BM_ScrollFrame/30"}},
      [] { std::printf("target: a scroll frame of 500 profiles within 1.3x of 5 profiles\n"); });
}

KORVEL_BENCH_ENTRY(profiles_scroll_bench, run);

}  // namespace profiles_scroll_bench
