// The proxies page's tab layout in a 1000 × 680 window: one tab switch (the controller's index
// moved, through to the new page painted and the current group stored) with 50 groups of 60
// proxies against the same switch with 5 groups of 6. Only the pages in view are built, so the
// two should cost about the same. The floor is the same layout whose grids hold no cards: one
// plain widget per page paints a picture of each card where the grid placed it, so that what
// remains above it is the cost of the cards being widgets. The headline times cards and pictures
// in turn inside each iteration, so that both meet the same machine; the single-sided figures
// beside it run in repetitions of their own. The first visit to a tab, which builds its page,
// is timed apart.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/await.h"
#include "bench/entry.h"
#include "bench/proxy_groups_seed.h"
#include "bench/ratio_reporter.h"
#include "brisel_ui/app/app.h"
#include "brisel_ui/core/children_of_type.h"
#include "brisel_ui/lists/brisel_list.h"
#include "brisel_ui/motion/frame_clock.h"
#include "brisel_ui/navigation/tab_bar_view.h"
#include "korvel_app/database/database.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/database.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/proxies_state.h"
#include "korvel_app/screens/entry/screens_entry.h"
#include "korvel_app/screens/proxies/proxies_tab_view.h"
#include "korvel_app/screens/proxies/proxies_view.h"
#include "korvel_app/screens/proxies/proxy_card.h"
#include "platform/testsupport/temp_dir.h"

namespace proxies_tabs_bench {

using namespace korvel;

// The tab style, opening on the second group.
void seed(screens::entry::ScreensFixture& fixture, int groups, int members) {
  bench::seedProxyGroups(fixture, groups, members,
                         [](models::Profile& profile, const std::vector<std::string>&) { profile.currentGroupName = "Group 1"; });
  fixture.container().read(providers::proxiesStyleSettingProvider.notifier())->updateState([](models::ProxiesStyleProps style) {
    style.type = models::ProxiesType::tab;
    return style;
  });
}

void settle() {
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
}

// A page's cards as pictures, each drawn where the grid had placed its card.
class PicturePage : public QWidget {
 public:
  struct Picture {
    QPoint at;
    QImage image;
  };
  PicturePage(std::vector<Picture> pictures, QWidget* parent) : QWidget(parent), _pictures(std::move(pictures)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    for (const Picture& picture : _pictures) painter.drawImage(picture.at, picture.image);
  }

 private:
  std::vector<Picture> _pictures;
};

// The proxies page in the tab layout over a database of its own, so that storing the current
// group lands as it does in the app; both pages it switches between are built. With
// `pictures`, those two pages show card pictures in place of their cards.
class TabPage {
 public:
  TabPage(int groups, int members, bool pictures)
      : _db(std::make_unique<database::Database>(database::databaseExecutor(
            [path = _dir.filePath(QStringLiteral("database.sqlite")).toStdString()] { return path; }))),
        _target(screens::entry::kPageSize, QImage::Format_ARGB32_Premultiplied) {
    _holder.emplace(std::vector<container::Override>{providers::databaseBindingProvider.overrideWithBuild(
        [db = _db.get()](container::Ref) { return providers::DatabaseBinding{.db = db}; })});
    seed(*_holder, groups, members);
    _root = screens::entry::makeEntryRoot(*_holder, screens::entry::EntryPage::proxies, false);
    _root->setAttribute(Qt::WA_DontShowOnScreen);
    _root->resize(screens::entry::kPageSize);
    _root->show();
    _tabs = brisel::childOfType<screens::proxies::ProxiesTabView>(_root.get());
    if (!_tabs || !_tabs->tabController()) return;
    settle();
    _tabs->layoutNow();
    switchTab();
    switchTab();
    if (pictures) {
      for (const char* group : {"Group 1", "Group 2"}) {
        if (!showPictures(_tabs->pageOf(group))) return;
      }
    }
    _ready = true;
  }
  ~TabPage() {
    _root.reset();
    settle();
    _holder.reset();
    bench::await(_db->close());
  }

  bool ready() const { return _ready; }

  // One switch, between the second and third groups, painted.
  void switchTab() {
    visit(_next);
    _next = _next == 2 ? 1 : 2;
  }

  // Moves to the tab at `index` and paints it; a tab not visited before builds its page.
  // Out of line, so that a profiler can collect the switches alone (callgrind --toggle-collect).
  [[gnu::noinline]] void visit(int index) {
    _tabs->tabController()->animateTo(index);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    _tabs->layoutNow();
    QPainter painter(&_target);
    _root->render(&painter);
    painter.end();
    benchmark::DoNotOptimize(_target.constBits());
  }

  // Every widget of the window, on hidden pages too: rendering walks them all.
  double widgets() const { return double(_root->findChildren<QWidget*>().size()); }

  // The cards the current page holds as widgets: none on a page of pictures.
  double liveCards() const {
    const auto current = _tabs->currentGroup();
    return current ? double(_tabs->pageOf(current->name)->liveCardCount()) : 0;
  }

 private:
  // Takes a picture of each card in view, then empties the grid and lays the pictures over it.
  static bool showPictures(screens::proxies::ProxyGroupView* page) {
    if (!page) return false;
    std::vector<PicturePage::Picture> pictures;
    for (const models::Proxy& proxy : page->group().all.items()) {
      screens::proxies::ProxyCard* card = page->cardOf(proxy.name);
      if (!card || !card->isVisibleTo(page)) continue;
      QImage image(card->size(), QImage::Format_ARGB32_Premultiplied);
      image.fill(Qt::transparent);
      card->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
      pictures.push_back({card->mapTo(page, QPoint(0, 0)), std::move(image)});
    }
    if (pictures.empty()) return false;
    page->grid()->setItemCount(0);
    page->grid()->itemsChanged();
    page->grid()->layoutNow();
    auto* shown = new PicturePage(std::move(pictures), page);
    shown->setGeometry(page->rect());
    shown->show();
    return page->liveCardCount() == 0;
  }

  testing::TempDir _dir;
  std::unique_ptr<database::Database> _db;
  std::optional<screens::entry::ScreensFixture> _holder;
  std::unique_ptr<brisel::BriselApp> _root;
  screens::proxies::ProxiesTabView* _tabs = nullptr;
  QImage _target;
  int _next = 2;
  bool _ready = false;
};

void BM_TabSwitch(benchmark::State& state) {
  TabPage page(int(state.range(0)), int(state.range(1)), false);
  if (!page.ready()) return state.SkipWithError("the proxies page shows no tabs");
  for (auto _ : state) page.switchTab();
  state.counters["live cards"] = page.liveCards();
}

// The floor on its own: the same switch over card pictures.
void BM_TabSwitchPictures(benchmark::State& state) {
  TabPage page(int(state.range(0)), int(state.range(1)), true);
  if (!page.ready()) return state.SkipWithError("the proxies page shows no card pictures");
  for (auto _ : state) page.switchTab();
  state.counters["live cards"] = page.liveCards();
}

// The headline: cards and pictures of the same workload, each switch of one followed by one of
// the other, the first of the pair taking turns.
void BM_TabSwitchCardsVsPictures(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  TabPage cards(int(state.range(0)), int(state.range(1)), false);
  TabPage pictures(int(state.range(0)), int(state.range(1)), true);
  if (!cards.ready() || !pictures.ready()) return state.SkipWithError("the proxies page shows no tabs");
  Clock::duration cardsTime{};
  Clock::duration picturesTime{};
  // What a switch leaves queued (the stored group coming back from the database worker) is
  // handled before the other side's turn, untimed, so that neither pays for the other.
  const auto timed = [](TabPage& page, Clock::duration& sum) {
    const auto start = Clock::now();
    page.switchTab();
    sum += Clock::now() - start;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
  };
  bool cardsFirst = true;
  for (auto _ : state) {
    if (cardsFirst) {
      timed(cards, cardsTime);
      timed(pictures, picturesTime);
    } else {
      timed(pictures, picturesTime);
      timed(cards, cardsTime);
    }
    cardsFirst = !cardsFirst;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["cards ms"] = std::chrono::duration<double, std::milli>(cardsTime).count() / n;
  state.counters["pictures ms"] = std::chrono::duration<double, std::milli>(picturesTime).count() / n;
  state.counters["widgets"] = cards.widgets();
  state.counters["picture widgets"] = pictures.widgets();
  state.counters[korvel::bench::kRatioCounter] =
      std::chrono::duration<double>(cardsTime).count() / std::chrono::duration<double>(picturesTime).count();
}

// The first visit to each tab not yet shown: the page is built, laid out and painted. A fresh
// page replaces the spent one outside the timing.
void BM_TabFirstVisit(benchmark::State& state) {
  const int groups = int(state.range(0));
  const int members = int(state.range(1));
  std::unique_ptr<TabPage> page;
  int index = groups;
  for (auto _ : state) {
    if (index >= groups) {
      state.PauseTiming();
      page.reset();
      page = std::make_unique<TabPage>(groups, members, false);
      if (!page->ready()) {
        state.ResumeTiming();
        return state.SkipWithError("the proxies page shows no tabs");
      }
      index = 3;  // the page opens on the second tab and has shown the third
      state.ResumeTiming();
    }
    page->visit(index++);
  }
}

int run(int argc, char** argv) {
  // 50 of 6 and 5 of 60 part the two causes: more groups and proxies, or fuller pages.
  KORVEL_BENCHMARK(BM_TabSwitch)->Args({5, 6})->Args({50, 60})->Args({50, 6})->Args({5, 60})->Unit(benchmark::kMillisecond);
  KORVEL_BENCHMARK(BM_TabSwitchPictures)->Args({5, 6})->Args({50, 60})->Unit(benchmark::kMillisecond);
  KORVEL_BENCHMARK(BM_TabSwitchCardsVsPictures)->Args({50, 60})->Unit(benchmark::kMillisecond);
  KORVEL_BENCHMARK(BM_TabFirstVisit)->Args({50, 60})->Args({5, 60})->Unit(benchmark::kMillisecond);
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  brisel::FrameClock::instance().setReducedMotion(true);
  // Repetitions take turns, so that the load of the machine weighs on cards and pictures alike.
  return korvel::bench::runInTurns(
      argc, argv, 10,
      {{"tab switch, 50 groups of 60 / 5 groups of 6", "BM_TabSwitch/50/60", "BM_TabSwitch/5/6"},
       {"tab switch, 50 groups of 6 / 5 groups of 6 (more groups, same pages)", "BM_TabSwitch/50/6", "BM_TabSwitch/5/6"},
       {"tab switch, 50 groups of 60 / 5 groups of 60 (more groups, same full pages)", "BM_TabSwitch/50/60",
        "BM_TabSwitch/5/60"},
       {"tab switch, 50 groups of 60, card pictures / cards of 5 groups of 6", "BM_TabSwitchPictures/50/60",
        "BM_TabSwitch/5/6"},
       {"tab switch, 50 groups of 60, cards / card pictures (each in repetitions of its own)", "BM_TabSwitch/50/60",
        "BM_TabSwitchPictures/50/60"},
       {"first visit to a tab, 50 groups of 60 / 5 groups of 60 (a page built)", "BM_TabFirstVisit/50/60",
        "BM_TabFirstVisit/5/60"},
       {"tab switch, 50 groups of 60, cards / card pictures, in turns (goal <= 1.3)", "BM_TabSwitchCardsVsPictures/50/60"}},
      [] { std::printf("target: a tab switch with 50 groups of 60 within 1.3x of the same page of card pictures\n"); });
}

KORVEL_BENCH_ENTRY(proxies_tabs_bench, run);

}  // namespace proxies_tabs_bench
