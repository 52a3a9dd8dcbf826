// The requests page over the stand-in core in its busy mode, which opens connections and
// sends requests all the time: the two feeds, the read that follows a close, the grouping
// kept across pages, and the newest requests kept while the user reads older ones.
//
// The client takes the core's events in order and each one whole, so an answer waits behind
// every event that came before it. A stream faster than the client can take them makes that
// queue, and with it the wait for any answer, grow for as long as the test runs. The tests
// that wait for answers stream at a rate every build keeps up with; the one that needs
// thousands of requests streams requests alone: as many a second, without the three other
// events the mixed stream sends with each, which a sanitized build on a busy machine did not
// take fast enough to see 4,000 of them within the wait.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWheelEvent>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "brisel_ui/core/children_of_type.h"
#include "brisel_ui/lists/brisel_list.h"
#include "brisel_ui/overlays/sheets.h"
#include "korvel_app/common/debounce.h"
#include "korvel_app/core/tests/desktop/standin_fixture.h"
#include "korvel_app/providers/actions/environment.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/app_state.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/core.h"
#include "korvel_app/providers/feed.h"
#include "korvel_app/providers/global_state.h"
#include "korvel_app/screens/components/page_activity_scope.h"
#include "korvel_app/screens/components/record/record_views.h"
#include "korvel_app/screens/components/record/tracker_columns.h"
#include "korvel_app/screens/components/record/tracker_detail.h"
#include "korvel_app/screens/components/record/tracker_lists.h"
#include "korvel_app/screens/components/scaffold/scaffold.h"
#include "korvel_app/screens/components/tests/active_application.h"
#include "korvel_app/screens/components/tests/kit_root_test.h"
#include "korvel_app/screens/records/requests/requests_view.h"
#include "platform/testsupport/event_loop.h"
#include "korvel_app/screens/components/polling/active_polling.h"

namespace korvel::screens {
namespace requests_standin_test {

using namespace std::chrono_literals;
using core::CoreMethod;
using korvel::testing::processEventsUntil;
using models::RequestFeed;
using models::TrackerInfo;

constexpr auto kWait = 30s;
// Events a second (a hundred requests): well under what a sanitized client takes, some 1,400.
constexpr int kAnsweredRate = 400;

// The methods the page calls, passed on to the stand-in core.
class CallCounter : public core::CoreHandlerInterface {
 public:
  explicit CallCounter(core::CoreHandlerInterface& inner) : _inner(inner) {}
  QCoro::Task<core::CoreResult> invoke(CoreMethod method, AnyValue arguments, std::optional<Duration> timeout) override {
    calls.push_back(method);
    return _inner.invoke(method, std::move(arguments), timeout);
  }
  std::size_t count(CoreMethod method) const { return std::size_t(std::count(calls.begin(), calls.end(), method)); }
  std::vector<CoreMethod> calls;

 private:
  core::CoreHandlerInterface& _inner;
};

// "busy-123" → 123: the stand-in numbers its connections in the order it opens them.
long long busyNumber(const std::string& id) { return std::stoll(id.substr(id.find('-') + 1)); }

class RequestsStandInTest : public KitRootTest {
 protected:
  // `kinds`: the kinds of event streamed, all when empty (KORVEL_CORE_BUSY_KINDS).
  explicit RequestsStandInTest(int rate = kAnsweredRate, QString kinds = {}) : _rate(rate), _kinds(std::move(kinds)) {}

  void SetUp() override {
    KitRootTest::SetUp();
    activateApplication();
    ASSERT_EQ(qGuiApp->applicationState(), Qt::ApplicationActive);
    standIn.open();
    std::map<QString, QString> stream{{QStringLiteral("KORVEL_CORE_BUSY_RATE"), QString::number(_rate)}};
    if (!_kinds.isEmpty()) stream.emplace(QStringLiteral("KORVEL_CORE_BUSY_KINDS"), _kinds);
    standIn.start(QStringLiteral("busy"), true, stream);
    if (HasFatalFailure()) return;
    standIn.init();
    auto environment = std::make_shared<providers::ActionEnvironment>(*providers::processActionEnvironment());
    environment->state = &state;
    state.setErrorPresenter([this](const providers::ErrorNotice& notice) { banners.push_back(notice.message); });
    state.setContainer(providers::createAppContainer(
        providers::makeInitialAppState(14, providers::Brightness::light), models::defaultConfig(),
        {providers::coreHandlerProvider.overrideWithBuild(
             [handler = counter](container::Ref) -> std::shared_ptr<core::CoreHandlerInterface> { return handler; }),
         providers::actionEnvironmentProvider.overrideWithBuild(
             [environment](container::Ref) -> std::shared_ptr<const providers::ActionEnvironment> { return environment; })}));
    container().read(providers::initProvider.notifier())->setValue(true);
    container().read(providers::coreStatusProvider.notifier())->setValue(models::CoreStatus::connected);
    feed = std::make_unique<providers::CoreStateFeed>(container(), throttler, debouncer, providers::CoreStateFeed::Hooks{},
                                                      &standIn.events);
  }
  void TearDown() override {
    root.setHome(new QWidget);
    feed.reset();
    standIn.close();
    KitRootTest::TearDown();
  }

  container::ProviderContainer& container() { return state.container(); }
  std::shared_ptr<const std::vector<TrackerInfo>> ring() { return container().read(providers::requestsProvider).list(); }

  // A page inside an activity scope, so that a test can take the page off screen.
  RequestsView* showPage(std::optional<RequestFeed> fixed = std::nullopt) {
    auto* host = new QWidget;
    activity = new PageActivityScope(host, true);
    auto* page = new RequestsView(container(), fixed, host);
    page->resize(root.size());
    root.setHome(host);
    host->resize(root.size());
    page->show();
    return page;
  }

  core::testing::StandInCore standIn;
  std::shared_ptr<CallCounter> counter = std::make_shared<CallCounter>(standIn.handler);
  std::vector<std::string> banners;
  providers::GlobalState state;
  common::Throttler throttler;
  common::Debouncer debouncer;
  std::unique_ptr<providers::CoreStateFeed> feed;
  PageActivityScope* activity = nullptr;

 private:
  int _rate;
  QString _kinds;
};

// Thousands of requests within seconds, a thousand a second, on the recent feed, which awaits
// no answer of the core.
class RequestsStandInFloodTest : public RequestsStandInTest {
 protected:
  RequestsStandInFloodTest() : RequestsStandInTest(1000, QStringLiteral("request")) {}
};

TEST_F(RequestsStandInTest, EachFeedShowsItsOwnRecordsAndSwitchingBringsThemBack) {
  RequestsView* page = showPage();
  ASSERT_EQ(page->feed(), RequestFeed::live);
  // The running feed is the core's list as it is: the stand-in keeps its 20 newest open.
  ASSERT_TRUE(processEventsUntil([&] { return !page->liveRecords().empty(); }, kWait))
      << "calls " << counter->calls.size() << " canPoll " << page->polling().canPoll() << " visible "
      << page->polling().pageVisible() << " resumed " << page->polling().appResumed() << " polling "
      << page->polling().polling();
  EXPECT_LE(page->liveRecords().size(), 20u);
  EXPECT_TRUE(page->recentRecords().empty());

  page->switchFeed(RequestFeed::recent);
  // Following the newest, the recent feed is the ring of requests, oldest first.
  ASSERT_TRUE(processEventsUntil(
      [&] {
        const auto now = ring();
        return !page->recentRecords().empty() && !now->empty() && page->recentRecords().size() >= 50 &&
               page->recentRecords().back().id == now->back().id;
      },
      kWait));
  const auto& recent = page->recentRecords();
  EXPECT_TRUE(std::is_sorted(recent.begin(), recent.end(), [](const TrackerInfo& a, const TrackerInfo& b) {
    return busyNumber(a.id) < busyNumber(b.id);
  }));
  // Off the running feed nothing asks the core for its list.
  const std::size_t reads = counter->count(CoreMethod::connectionList);
  processEventsUntil([] { return false; }, 1500ms);
  EXPECT_EQ(counter->count(CoreMethod::connectionList), reads);

  page->switchFeed(RequestFeed::live);
  EXPECT_TRUE(processEventsUntil([&] { return counter->count(CoreMethod::connectionList) > reads; }, kWait));
  EXPECT_TRUE(banners.empty()) << banners.front();
}

TEST_F(RequestsStandInTest, ClosingAConnectionReadsTheListAgainAtOnce) {
  RequestsView* page = showPage();
  ASSERT_TRUE(processEventsUntil([&] { return !page->liveRecords().empty(); }, kWait));
  // Off screen the page polls no more; only the close's own read can bring a new list.
  activity->setValue(false);
  processEventsUntil([] { return false; }, 100ms);
  const std::size_t reads = counter->count(CoreMethod::connectionList);
  processEventsUntil([] { return false; }, 1500ms);
  ASSERT_EQ(counter->count(CoreMethod::connectionList), reads);

  const TrackerInfo closed = page->liveRecords().front();
  page->closeConnection(closed);
  ASSERT_TRUE(processEventsUntil([&] { return counter->count(CoreMethod::connectionList) == reads + 1; }, kWait));
  EXPECT_EQ(counter->count(CoreMethod::connectionClose), 1u);
  const auto close = std::find(counter->calls.begin(), counter->calls.end(), CoreMethod::connectionClose);
  EXPECT_NE(std::find(close, counter->calls.end(), CoreMethod::connectionList), counter->calls.end());
  EXPECT_TRUE(processEventsUntil(
      [&] {
        const auto& live = page->liveRecords();
        return std::none_of(live.begin(), live.end(), [&](const TrackerInfo& info) { return info.id == closed.id; });
      },
      kWait));

  // Counted from here: while the closed row was awaited, a slow machine may have read once more.
  const std::size_t readsBeforeCloseAll = counter->count(CoreMethod::connectionList);
  page->closeAllConnections();
  ASSERT_TRUE(
      processEventsUntil([&] { return counter->count(CoreMethod::connectionList) > readsBeforeCloseAll; }, kWait));
  EXPECT_EQ(counter->count(CoreMethod::connectionCloseAll), 1u);
  EXPECT_TRUE(banners.empty()) << banners.front();
}

TEST_F(RequestsStandInTest, TheGroupingIsKeptForTheNextPage) {
  {
    RequestsView* page = showPage();
    page->switchFeed(RequestFeed::recent);
    page->filters().setGrouping(models::RecordGrouping::host);
  }
  RequestsView* again = showPage();
  EXPECT_EQ(again->feed(), RequestFeed::recent);
  EXPECT_EQ(again->filters().value().grouping, models::RecordGrouping::host);
  EXPECT_TRUE(processEventsUntil([&] { return brisel::childOfType<TrackerInfoGroupedList>(again) != nullptr; }, kWait));
}

TEST_F(RequestsStandInFloodTest, ScrolledAwayTheNewestFourThousandAreKept) {
  root.resize(500, 700);
  RequestsView* page = showPage(RequestFeed::recent);
  ASSERT_TRUE(processEventsUntil([&] { return page->recentRecords().size() >= 200; }, kWait));
  auto* list = brisel::childOfType<brisel::BriselListView>(page);
  ASSERT_NE(list, nullptr);
  processEventsUntil([] { return false; }, 50ms);
  QWheelEvent away(QPointF(200, 300), list->mapToGlobal(QPointF(200, 300)), QPoint(0, -600), QPoint(0, -720),
                   Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(list->viewport(), &away);
  ASSERT_TRUE(processEventsUntil([&] { return !page->recentFollowsEnd(); }, kWait));
  const long long firstSeen = busyNumber(page->recentRecords().front().id);

  // The ring holds 2000; scrolled away, the page's list grows past it up to 4000, then keeps
  // the newest as more arrive.
  ASSERT_TRUE(processEventsUntil(
      [&] {
        const auto& recent = page->recentRecords();
        return recent.size() == 4000 && busyNumber(recent.front().id) > firstSeen;
      },
      kWait));
  // While the stream goes on, the ring moves past what the page took at its last update; held
  // still, its last request is the newest there is, and the page's next update takes it.
  standIn.pause();
  ASSERT_TRUE(processEventsUntil(
      [&] {
        const auto now = ring();
        return !now->empty() && page->recentRecords().back().id == now->back().id;
      },
      kWait));
  standIn.resume();
  const auto& recent = page->recentRecords();
  EXPECT_EQ(recent.size(), 4000u);
  EXPECT_TRUE(std::is_sorted(recent.begin(), recent.end(), [](const TrackerInfo& a, const TrackerInfo& b) {
    return busyNumber(a.id) < busyNumber(b.id);
  }));
  EXPECT_FALSE(page->recentFollowsEnd());
}

// A click on a row of either feed, on records the stand-in core sent, opens its detail filled:
// the sheet on a wide window fits the whole overview, its rows in view.
TEST_F(RequestsStandInTest, AClickOnARowOpensItsDetailFilled) {
  // The desktop window of the live program: table rows, and a form sheet over the page.
  root.resize(1440, 900);
  struct Case {
    RequestFeed feed;
    QString title;
  };
  for (const Case& c : {Case{RequestFeed::live, QStringLiteral("Connection details")},
                        Case{RequestFeed::recent, QStringLiteral("Request details")}}) {
    SCOPED_TRACE(c.title.toStdString());
    RequestsView* page = showPage(c.feed);
    ASSERT_TRUE(processEventsUntil(
        [&] { return !(c.feed == RequestFeed::live ? page->liveRecords() : page->recentRecords()).empty(); }, kWait));
    QWidget* row = nullptr;
    ASSERT_TRUE(processEventsUntil(
        [&] {
          // A row that scrolled under the page's opaque bar is not one a user can click.
          row = nullptr;
          for (TrackerInfoTableRow* candidate : brisel::childrenOfType<TrackerInfoTableRow>(page))
            if (!row && candidate->isVisible() && !candidate->visibleRegion().isEmpty()) row = candidate;
          return row != nullptr;
        },
        kWait));
    clickCentre(row);
    TrackerInfoDetailView* detail = nullptr;
    ASSERT_TRUE(processEventsUntil(
        [&] { return (detail = brisel::childOfType<TrackerInfoDetailView>(&root)) != nullptr && detail->isVisible(); },
        kWait));
    QWidget* up = detail->parentWidget();
    while (up && !dynamic_cast<Scaffold*>(up)) up = up->parentWidget();
    ASSERT_NE(up, nullptr);
    EXPECT_EQ(static_cast<Scaffold*>(up)->options().title, c.title);
    // Settled once the sheet's motion is over.
    std::vector<DetailRow*> rows;
    const auto rowsInView = [&] {
      rows.clear();
      for (QWidget* child : detail->findChildren<QWidget*>())
        if (auto* shown = dynamic_cast<DetailRow*>(child);
            shown && shown->isVisible() && shown->visibleRegion().boundingRect().height() >= shown->height())
          rows.push_back(shown);
      return rows.size();
    };
    EXPECT_TRUE(processEventsUntil([&] { return rowsInView() >= 8; }, kWait))
        << "rows in view: " << rowsInView() << ", detail " << detail->width() << "x" << detail->height();
    // Escape closes the sheet, as it does for the user.
    QWidget* sheet = detail;
    while (sheet && !dynamic_cast<brisel::NestedPagedSheet*>(sheet)) sheet = sheet->parentWidget();
    ASSERT_NE(sheet, nullptr);
    QTest::keyClick(sheet, Qt::Key_Escape);
    const QPointer<TrackerInfoDetailView> gone(detail);
    ASSERT_TRUE(processEventsUntil([&] { return gone.isNull(); }, kWait));
  }
}

}  // namespace requests_standin_test
}  // namespace korvel::screens
