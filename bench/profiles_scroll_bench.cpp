// The profiles page in a one-column window with room for about four cards: one scroll frame
// (layout and paint) with 500 profiles against the same frame with 5, which already scroll, and
// with 30, timed in turn, each stepping across its whole grid. The grid builds only the rows
// near the view, as they come into view, and lays them out by arithmetic, so what a frame
// costs follows the cards in view, not the length of the list.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <map>
#include <memory>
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

class ProfilesScroll : public bench::ScrollStage {
 public:
  explicit ProfilesScroll(int count) {
    seed(_fixture, count);
    _root = screens::entry::makeEntryRoot(_fixture, screens::entry::EntryPage::profiles, false);
    show(*_root, kWindow);
    auto* view = brisel::childOfType<screens::ProfilesView>(_root.get());
    if (!view) {
      fail("the profiles page is not shown");
      return;
    }
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    _list = view->grid()->list();
    _list->layoutNow();
    scrollAcross([list = _list] { return list->pixels(); }, [list = _list](double to) { list->scrollTo(to); },
                 _list->maxScrollExtent(), count > 100 ? 300 : 2 * bench::ScrollFrames::kStep);
  }

  double liveRows() const { return bench::liveRowCount(_list); }

 private:
  screens::entry::ScreensFixture _fixture;
  std::unique_ptr<brisel::BriselApp> _root;
  brisel::BriselListView* _list = nullptr;
};

int run(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  brisel::FrameClock::instance().setReducedMotion(true);
  // Made on first use and kept; the 500 serve both benchmarks.
  std::map<int, std::unique_ptr<ProfilesScroll>> stages;
  const auto stage = [&stages](int count) -> ProfilesScroll& {
    auto& made = stages[count];
    if (!made) made = std::make_unique<ProfilesScroll>(count);
    return *made;
  };
  for (const int shorter : {5, 30}) {
    const std::string name = "BM_ScrollFrame500Against" + std::to_string(shorter);
    bench::repeated(benchmark::RegisterBenchmark(name.c_str(), [stage, shorter](benchmark::State& state) {
      ProfilesScroll& longer = stage(500);
      ProfilesScroll& other = stage(shorter);
      bench::scrollFramesInTurn(state, longer, other);
      state.counters["long live rows"] = longer.liveRows();
      state.counters["short live rows"] = other.liveRows();
    }))->Unit(benchmark::kMillisecond);
  }
  return korvel::bench::runWithRatios(
      argc, argv,
      {{"scroll frame, 500 profiles / 5 profiles, timed in turn", "BM_ScrollFrame500Against5"},
       {"scroll frame, 500 profiles / 30 profiles (a full view), timed in turn", "BM_ScrollFrame500Against30"}},
      [] { std::printf("target: a scroll frame of 500 profiles within 1.3x of 5 profiles\n"); });
}

KORVEL_BENCH_ENTRY(profiles_scroll_bench, run);

}  // namespace profiles_scroll_bench
