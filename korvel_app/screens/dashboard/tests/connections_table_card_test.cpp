// The connections table card and the throttled count over the fixture's container and fake
// core, on the fixture's manual clock: the throttles, the row cap, the column sets by width,
// the header's sort cycle, the kept widths, and what a lost or failing core leaves on screen.

#include <gtest/gtest.h>

#include <QTest>
#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include "brisel_ui/lists/table_layout.h"
#include "korvel_app/common/tests/log_capture.h"
#include "korvel_app/core/method.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/screens/components/page_activity_scope.h"
#include "korvel_app/screens/components/polling/active_polling.h"
#include "korvel_app/screens/components/tests/active_application.h"
#include "korvel_app/screens/components/tests/language_switch.h"
#include "korvel_app/screens/dashboard/tests/dashboard_cards_fixture.h"
#include "korvel_app/screens/dashboard/widgets/connections_table_card.h"
#include "korvel_app/screens/dashboard/widgets/dashboard_rows.h"
#include "korvel_app/screens/dashboard/widgets/dashboard_segments.h"
#include "platform/async/timeout.h"

namespace korvel::screens {
namespace connections_table_card_test {

using namespace std::chrono_literals;
using common::testing::LogCapture;
using core::CoreMethod;
using models::DashboardFeed;
using models::TrackerInfo;

constexpr const char* kThreeConnections =
    R"({"connections":[
        {"id":"old","start":"2024-01-02T03:04:05Z","upload":10,"download":300,"metadata":{"network":"TCP","host":"old.example","process":"curl"},"chains":["DIRECT"],"rule":"Match","rulePayload":""},
        {"id":"new","start":"2024-01-02T03:09:00Z","upload":20,"download":100,"metadata":{"network":"udp","host":"new.example","process":"dig"},"chains":["Relay"],"rule":"DomainSuffix","rulePayload":"example"},
        {"id":"mid","start":"2024-01-02T03:06:00Z","upload":30,"download":200,"metadata":{"network":"tcp","host":"mid.example","process":"ssh"},"chains":["Relay"],"rule":"Match","rulePayload":""}]})";

class ConnectionsTableCardTest : public cards_fixture::DashboardCardsTest {
 protected:
  void SetUp() override {
    showRoot();
    activateApplication();
  }
  void setConnected(bool connected) {
    fixture.container().read(providers::coreStatusProvider.notifier())
        ->setValue(connected ? models::CoreStatus::connected : models::CoreStatus::disconnected);
    settle();
  }
  void addRequest(const std::string& id, std::int64_t bytes, int second) {
    TrackerInfo request;
    request.id = id;
    request.download = bytes;
    request.start = DateTime::fromMicrosecondsSinceEpoch(std::int64_t(1'700'000'000 + second) * 1'000'000, true);
    request.metadata.host = id + ".example";
    fixture.container().read(providers::requestsProvider.notifier())->add(request);
  }
  template <class T>
  static std::vector<std::string> ids(const detail::DashboardTable<T>& table) {
    std::vector<std::string> out;
    for (const T& row : *table.shownRows()) out.push_back(row.id);
    return out;
  }
  static detail::DashboardTable<TrackerInfo>& trackerTable(ConnectionsTableCard* card) {
    return dynamic_cast<detail::DashboardTable<TrackerInfo>&>(*card->table());
  }
  ConnectionsTableCard* placeCard(int width = 700) {
    return place(new ConnectionsTableCard(fixture.container()), QRect(16, 16, width, 420));
  }
  void clickSegment(ConnectionsTableCard* card, DashboardFeed feed) {
    DashboardConnectedButton* segment = card->segment(feed);
    QTest::mouseClick(segment->surface(), Qt::LeftButton, {}, segment->surface()->rect().center());
    settle();
  }
  std::size_t calls(CoreMethod method) { return fixture.core().count(method); }
};

// The shown count changes at most once per 300 ms, the newest value of a burst shows when the
// wait ends, and taking the count out of the tree and back keeps to the same pace.
TEST_F(ConnectionsTableCardTest, AThrottledCountChangesAtMostOncePer300Ms) {
  auto* holder = new QWidget(root->home());
  holder->show();
  std::vector<std::pair<async::Clock::TimePoint, std::int64_t>> shown;
  auto* count = new ThrottledCount(fixture.container(), DashboardFeed::requests, [&](std::int64_t value) -> QWidget* {
    shown.emplace_back(appClock().now(), value);
    return new QWidget;
  });
  count->setParent(holder);
  shown.clear();
  const auto set = [&](std::int64_t value) {
    fixture.container().read(providers::requestCountProvider.notifier())->setValue(value);
  };

  set(1);
  advance(299ms);
  EXPECT_EQ(count->count(), 0) << "the first change waits";
  advance(1ms);
  EXPECT_EQ(count->count(), 1);
  set(2);
  advance(100ms);
  set(3);
  advance(200ms);
  EXPECT_EQ(count->count(), 3) << "the newest of a burst";

  // Out of the tree: no wait runs, the value is still followed.
  set(4);
  advance(50ms);
  count->setParent(nullptr);
  EXPECT_FALSE(count->waiting());
  set(5);
  advance(1s);
  EXPECT_EQ(count->count(), 3);
  EXPECT_EQ(count->latest(), 5);
  // Back long after the last change: the newest at once.
  count->setParent(holder);
  EXPECT_EQ(count->count(), 5);
  // Out and back right after a change: the next change still waits for its 300 ms.
  set(6);
  count->setParent(nullptr);
  count->setParent(holder);
  EXPECT_EQ(count->count(), 5);
  advance(300ms);
  EXPECT_EQ(count->count(), 6);

  ASSERT_FALSE(shown.empty());
  for (std::size_t i = 1; i < shown.size(); ++i)
    EXPECT_GE(shown[i].first - shown[i - 1].first, std::chrono::milliseconds(300)) << "change " << i;
  std::vector<std::int64_t> values;
  for (const auto& [at, value] : shown) values.push_back(value);
  EXPECT_EQ(values, (std::vector<std::int64_t>{1, 3, 5, 6}));
  delete count;
}

// Of 150 buffered requests the newest 100 show, newest first; the table follows new requests
// 300 ms after the first of them.
TEST_F(ConnectionsTableCardTest, TheRequestsFeedShowsTheNewestHundredAndFollowsThrottled) {
  for (int i = 0; i < 150; ++i) addRequest("r" + std::to_string(i), i, i);
  auto* card = placeCard();
  clickSegment(card, DashboardFeed::requests);
  ASSERT_EQ(card->feed(), DashboardFeed::requests);
  auto& table = trackerTable(card);
  ASSERT_EQ(table.shownCount(), 100u);
  EXPECT_EQ(ids(table).front(), "r149");
  EXPECT_EQ(ids(table).back(), "r50");
  EXPECT_TRUE(table.fades()) << "a hundred rows do not fit the card";

  addRequest("late", 1, 200);
  advance(299ms);
  EXPECT_EQ(ids(table).front(), "r149");
  advance(1ms);
  EXPECT_EQ(ids(table).front(), "late");
  EXPECT_EQ(table.shownCount(), 100u);
}

// The connections' columns for a width: protocol and duration from 620, the rule from 880.
TEST_F(ConnectionsTableCardTest, TheConnectionColumnsFollowTheWidth) {
  struct Case {
    double width;
    std::vector<QString> ids;
    double sourceWidth;
  };
  const std::vector<Case> cases = {
      {619, {"source", "target", "exit", "download", "upload"}, 140},
      {620, {"source", "target", "protocol", "exit", "download", "upload", "duration"}, 140},
      {879, {"source", "target", "protocol", "exit", "download", "upload", "duration"}, 140},
      {880, {"source", "target", "protocol", "rule", "exit", "download", "upload", "duration"}, 160},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    std::vector<QString> ids;
    for (const auto& column : dashboardConnectionColumns(c.width)) ids.push_back(column.id());
    EXPECT_EQ(ids, c.ids);
    EXPECT_EQ(dashboardConnectionColumns(c.width).front().column.width, c.sourceWidth);
  }
  // The card lays its table out at the table's own width; a table narrower than its fixed
  // columns shows every column narrower rather than cutting the last ones off.
  for (const int width : {940, 360}) {
    SCOPED_TRACE(width);
    auto* card = place(new ConnectionsTableCard(fixture.container()), QRect(16, 16, width, 420));
    const detail::DashboardTableBase* table = card->table();
    EXPECT_EQ(table->columnIds().size(), table->width() >= kDashboardTableWider ? 8u : 5u);
    double sum = 0;
    for (const double w : table->widths()) sum += w;
    EXPECT_NEAR(sum, table->width(), 0.5);
    delete card;
  }
}

// A card too narrow for the segments' texts scales them down alike instead of cutting them.
TEST_F(ConnectionsTableCardTest, NarrowSegmentsScaleTheirTextsDown) {
  const auto cut = [](ConnectionsTableCard* card) {
    int cuts = 0;
    for (const DashboardFeed feed : {DashboardFeed::connections, DashboardFeed::requests, DashboardFeed::dns}) {
      DashboardConnectedButton* segment = card->segment(feed);
      // The segment's content: the count and the label side by side.
      for (QWidget* content : segment->surface()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (content->isVisible() && content->width() + 1 < content->sizeHint().width()) ++cuts;
    }
    return cuts;
  };
  auto* card = placeCard(420);
  settle(300ms);
  EXPECT_EQ(cut(card), 0);
  const int narrow = card->segment(DashboardFeed::requests)->sizeHint().width();
  card->resize(900, 420);
  settle(300ms);
  EXPECT_EQ(cut(card), 0);
  EXPECT_GT(card->segment(DashboardFeed::requests)->sizeHint().width(), narrow) << "full size again when there is room";
}

// In every language, at the widths the dashboard gives the card, each segment shows its count
// and its whole label, clear of the segment's rounded ends.
TEST_F(ConnectionsTableCardTest, EverySegmentsCountAndLabelShowWholeInEveryLanguage) {
  LanguageSwitch language(*root);
  for (const char* locale : {"ru", "fr", "es", "ja", "ko", "zh_CN", "en"}) {
    language.to(locale);
    for (const int width : {420, 600, 900}) {
      auto* card = placeCard(width);
      settle(300ms);
      for (const DashboardFeed feed : {DashboardFeed::connections, DashboardFeed::requests, DashboardFeed::dns}) {
        DashboardConnectedButton* segment = card->segment(feed);
        for (QWidget* text : segment->findChildren<QWidget*>()) {
          if (!text->isVisible() || !text->findChildren<QWidget*>().isEmpty() || text->sizeHint().width() <= 0) continue;
          const QRect shown(text->mapTo(segment, QPoint()), text->size());
          SCOPED_TRACE(std::string(locale) + " at " + std::to_string(width) + ", segment " + std::to_string(int(feed)));
          EXPECT_GE(text->width() + 1, text->sizeHint().width()) << "cut";
          EXPECT_GE(shown.left(), 4) << "against the segment's start";
          EXPECT_LE(shown.right(), segment->width() - 4) << "against the segment's end";
        }
      }
      delete card;
    }
  }
}

// Taps on a header cell sort its column descending, then ascending, then not at all.
TEST_F(ConnectionsTableCardTest, HeaderTapsSortDescendingAscendingThenNone) {
  addRequest("small", 10, 1);
  addRequest("large", 300, 2);
  addRequest("middle", 200, 3);
  auto* card = placeCard();
  clickSegment(card, DashboardFeed::requests);
  auto& table = trackerTable(card);
  const std::vector<std::string> feedOrder = {"middle", "large", "small"};
  ASSERT_EQ(ids(table), feedOrder);
  const auto tapTraffic = [&] {
    const auto columns = table.columnIds();
    const auto at = std::find(columns.begin(), columns.end(), QStringLiteral("traffic")) - columns.begin();
    RecordHeaderCell* cell = table.headerCells().at(std::size_t(at));
    QTest::mouseClick(cell, Qt::LeftButton, {}, cell->rect().center());
    settle();
  };
  tapTraffic();
  EXPECT_EQ(ids(table), (std::vector<std::string>{"large", "middle", "small"}));
  ASSERT_TRUE(table.sort());
  EXPECT_TRUE(table.sort()->descending);
  tapTraffic();
  EXPECT_EQ(ids(table), (std::vector<std::string>{"small", "middle", "large"}));
  tapTraffic();
  EXPECT_FALSE(table.sort());
  EXPECT_EQ(ids(table), feedOrder);
}

// A dragged boundary is kept under the feed's key when the drag ends; a double click resets
// the feed's widths and removes its key, leaving the other feeds' widths.
TEST_F(ConnectionsTableCardTest, ColumnWidthsAreKeptPerFeed) {
  fixture.container().read(providers::appSettingProvider.notifier())->updateState([](models::AppSettingProps settings) {
    settings.tableColumnWidths = withTableColumnWidths({}, "dashboard.dns", {{"domain", 150}});
    return settings;
  });
  addRequest("one", 1, 1);
  auto* card = placeCard();
  clickSegment(card, DashboardFeed::requests);
  detail::DashboardTableBase* table = card->table();
  const double before = table->widths().at(0);
  QWidget* handle = table->resizer()->handles().at(0);
  const QPoint from = handle->rect().center();
  QTest::mousePress(handle, Qt::LeftButton, {}, from);
  QTest::mouseMove(handle, from + QPoint(10, 0));
  QTest::mouseMove(handle, from + QPoint(24, 0));
  QTest::mouseRelease(handle, Qt::LeftButton, {}, from + QPoint(24, 0));
  settle();
  const auto saved = [&] { return fixture.container().read(providers::appSettingProvider).tableColumnWidths; };
  ASSERT_NE(saved().find("dashboard.requests"), nullptr);
  const auto* time = saved().find("dashboard.requests")->find("time");
  ASSERT_NE(time, nullptr);
  EXPECT_GT(*time, before);
  EXPECT_EQ(table->widths().at(0), *time);

  QTest::mouseDClick(handle, Qt::LeftButton, {}, handle->rect().center());
  settle();
  EXPECT_EQ(saved().find("dashboard.requests"), nullptr);
  ASSERT_NE(saved().find("dashboard.dns"), nullptr) << "the other feeds keep theirs";
  EXPECT_EQ(table->widths().at(0), before);
}

// The connections feed: the list newest first with its TCP and UDP counts (upper-case TCP
// counts); a header narrower than 620 hides the chips; a lost core empties the table and
// shows 0 without asking the core; switching away polls only the count, every 2 s.
TEST_F(ConnectionsTableCardTest, TheConnectionsFeedFollowsTheCoreAndALostCoreGivesZero) {
  fixture.core().answer(CoreMethod::connectionList, kThreeConnections);
  fixture.core().answer(CoreMethod::connectionCount, "9");
  auto* card = placeCard(700);
  EXPECT_TRUE(card->polling().appResumed());
  EXPECT_TRUE(card->polling().pageVisible());
  EXPECT_TRUE(card->polling().polling());
  EXPECT_EQ(card->connectionCount(), 3);
  EXPECT_EQ(ids(trackerTable(card)), (std::vector<std::string>{"new", "mid", "old"}));
  EXPECT_EQ(card->tcpCount(), 2);
  EXPECT_EQ(card->udpCount(), 1);
  EXPECT_TRUE(card->chipsShown());
  EXPECT_EQ(card->chips().at(0)->props().text, "TCP 2");
  EXPECT_EQ(card->chips().at(1)->props().text, "UDP 1");
  card->resize(600, card->height());
  settle();
  EXPECT_FALSE(card->chipsShown());
  card->resize(700, card->height());
  settle();

  const std::size_t lists = calls(CoreMethod::connectionList);
  advance(1s);
  EXPECT_EQ(calls(CoreMethod::connectionList), lists + 1) << "every second on the connections feed";

  setConnected(false);
  advance(1s);
  EXPECT_EQ(card->connectionCount(), 0);
  EXPECT_TRUE(card->connections().empty());
  EXPECT_TRUE(card->table()->showsNoData());
  EXPECT_FALSE(card->chipsShown());
  EXPECT_EQ(calls(CoreMethod::connectionList), lists + 1) << "no call while the core is not connected";

  setConnected(true);
  clickSegment(card, DashboardFeed::dns);
  const std::size_t counts = calls(CoreMethod::connectionCount);
  const std::size_t listsBefore = calls(CoreMethod::connectionList);
  // The cycle already due keeps its interval; the count alone from then on, every 2 s.
  advance(1s);
  EXPECT_EQ(calls(CoreMethod::connectionCount), counts + 1);
  advance(1s);
  EXPECT_EQ(calls(CoreMethod::connectionCount), counts + 1);
  advance(1s);
  EXPECT_EQ(calls(CoreMethod::connectionCount), counts + 2);
  EXPECT_EQ(calls(CoreMethod::connectionList), listsBefore);
  EXPECT_EQ(card->connectionCount(), 9);
}

// A core that does not answer in time leaves zeros and is logged at debug level; any other
// failure at warning level; the figures stay as they were.
TEST_F(ConnectionsTableCardTest, FailuresLeaveTheFiguresAndAreLoggedByCause) {
  struct Case {
    const char* name;
    std::exception_ptr error;
    common::LogLevel level;
  };
  const std::vector<Case> cases = {
      {"no answer", std::make_exception_ptr(async::TimeoutError(std::chrono::seconds(180))), common::LogLevel::debug},
      {"bad answer", std::make_exception_ptr(std::runtime_error("bad list")), common::LogLevel::warning},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fixture.core().fail(CoreMethod::connectionList, c.error);
    LogCapture log;
    auto* card = placeCard();
    EXPECT_EQ(card->connectionCount(), 0);
    EXPECT_TRUE(card->table()->showsNoData());
    bool logged = false;
    for (const auto& line : log.lines())
      if (line.text.find("dashboard connections error: ") != std::string::npos) {
        logged = true;
        EXPECT_EQ(line.level, c.level) << line.text;
      }
    EXPECT_TRUE(logged);
    delete card;
  }
}

// Off the shown page the card asks the core nothing; back on it, at once.
TEST_F(ConnectionsTableCardTest, OnlyAShownPagePolls) {
  fixture.core().answer(CoreMethod::connectionList, kThreeConnections);
  auto* page = new QWidget(root->home());
  page->setGeometry(root->home()->rect());
  auto* activity = new PageActivityScope(page, true);
  new DashboardDensityScope(page, {DashboardDensity::standard, 1});
  auto* card = new ConnectionsTableCard(fixture.container(), page);
  card->setGeometry(16, 16, 700, 420);
  page->show();
  settle();
  const std::size_t before = calls(CoreMethod::connectionList);
  EXPECT_GE(before, 1u);
  activity->setValue(false);
  settle();
  advance(5s);
  EXPECT_EQ(calls(CoreMethod::connectionList), before);
  activity->setValue(true);
  settle();
  EXPECT_EQ(calls(CoreMethod::connectionList), before + 1);
}

}  // namespace connections_table_card_test
}  // namespace korvel::screens
