// The exchanges of an inspected connection as the stand-in core answers them from its
// recording: their lines, the page of one exchange with its tabs, the texts in place of lines,
// and the connection detail's "HTTP requests" tab.

#include "korvel_app/screens/mitm/exchanges_view.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <chrono>
#include <memory>

#include "brisel_ui/controls/press_region.h"
#include "brisel_ui/controls/segmented_control.h"
#include "brisel_ui/core/children_of_type.h"
#include "brisel_ui/lists/brisel_list.h"
#include "brisel_ui/overlays/context_menu_region.h"
#include "brisel_ui/routes/navigator.h"
#include "brisel_ui/status/null_status.h"
#include "korvel_app/core/tests/desktop/standin_fixture.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/core.h"
#include "korvel_app/screens/components/emoji_text.h"
#include "korvel_app/screens/components/list_item.h"
#include "korvel_app/screens/components/record/detail_tabs.h"
#include "korvel_app/screens/components/record/record_views.h"
#include "korvel_app/screens/components/record/tracker_detail.h"
#include "korvel_app/screens/components/tests/kit_root_test.h"
#include "korvel_app/screens/entry/screens_entry.h"
#include "korvel_app/screens/mitm/exchange_view.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/manual_clock.h"

namespace korvel::screens::mitm {
namespace {

using namespace std::chrono_literals;
using korvel::testing::processEventsUntil;
using models::MitmExchangeList;
using models::MitmExchangeSummary;

const QString kRecording = QStringLiteral(KORVEL_SOURCE_DIR "/korvel_app/common/tests/data/mitm/recording.json");

TEST(MitmExchangeTexts, DurationsTitlesAndTheTextInPlaceOfLines) {
  EXPECT_EQ(mitmDurationText(999), QStringLiteral("999 ms"));
  EXPECT_EQ(mitmDurationText(1000), QStringLiteral("1.0 s"));
  EXPECT_EQ(mitmDurationText(1500), QStringLiteral("1.5 s"));

  const auto title = [](const char* method, const char* url) {
    return mitmExchangeTitle(MitmExchangeSummary{.method = method, .url = url});
  };
  EXPECT_EQ(title("GET", "https://a.example.com/v1/items?page=2"), QStringLiteral("GET /v1/items?page=2"));
  EXPECT_EQ(title("GET", "http://legacy.example.jp"), QStringLiteral("GET /"));
  // Without an authority the URL is shown whole.
  EXPECT_EQ(title("CONNECT", "example.com:443"), QStringLiteral("CONNECT example.com:443"));

  const MitmExchangeList off{.capturing = false};
  const MitmExchangeList on{.capturing = true};
  const auto failure = std::make_exception_ptr(std::runtime_error("core gone"));
  EXPECT_EQ(mitmExchangesEmptyText(off, failure, true), QStringLiteral("core gone"));
  EXPECT_EQ(mitmExchangesEmptyText(off, nullptr, true), QStringLiteral("Capture is off"));
  EXPECT_EQ(mitmExchangesEmptyText(on, nullptr, true),
            QStringLiteral("Requests made before capture was on, or since cleared, are not listed."));
  EXPECT_EQ(mitmExchangesEmptyText(on, nullptr, false), QStringLiteral("No HTTP requests yet"));
  EXPECT_EQ(mitmExchangesEmptyText(std::nullopt, nullptr, false), QStringLiteral("No HTTP requests yet"));
}

// The labels of the basic-info rows that show (a row whose value is empty does not).
std::vector<QString> shownLabels(const models::MitmExchange& exchange) {
  std::vector<QString> labels;
  for (const auto& [label, value] : mitmExchangeBasicInfo(exchange))
    if (!value.isEmpty()) labels.push_back(label);
  return labels;
}

TEST(MitmExchangeOverview, RowsFollowTheStatusThePendingFlagAndTheSizes) {
  models::MitmExchange pending{.pending = true, .method = "GET", .url = "https://a.example.com/"};
  EXPECT_EQ(shownLabels(pending), (std::vector<QString>{"URL", "Method", "Status", "Creation time", "Response body"}));
  EXPECT_EQ(mitmExchangeBasicInfo(pending)[4].second, QStringLiteral("In progress"));

  models::MitmExchange done = pending;
  done.pending = false;
  done.duration = 1500;
  // Status 0 once it ended: no status row, and no time to the first byte.
  EXPECT_EQ(shownLabels(done), (std::vector<QString>{"URL", "Method", "Creation time", "Duration", "Response body"}));

  done.status = 200;
  done.ttfb = 30;
  done.requestSize = 2048;
  done.originalUrl = "https://b.example.com/";
  EXPECT_EQ(shownLabels(done), (std::vector<QString>{"URL", "Original URL", "Method", "Status", "Creation time",
                                                     "Time to first byte", "Duration", "Request body", "Response body"}));
  const auto info = mitmExchangeBasicInfo(done);
  EXPECT_EQ(info[7].second, QStringLiteral("30 ms"));
  EXPECT_EQ(info[8].second, QStringLiteral("1.5 s"));
  EXPECT_EQ(info[9].second, QStringLiteral("2KB"));
  EXPECT_EQ(info[10].second, QStringLiteral("0B"));

  EXPECT_EQ(mitmActionKindLabel("map-local"), QStringLiteral("Map local"));
  EXPECT_EQ(mitmActionKindLabel("rewrite"), QStringLiteral("rewrite"));
  EXPECT_EQ(mitmActionPhaseLabel("response"), QStringLiteral("Response"));
  EXPECT_EQ(mitmActionPhaseLabel("connect"), QStringLiteral("connect"));
}

QString titleOf(const ListItem* item) {
  const auto texts = brisel::childrenOfType<EmojiText>(item);
  return texts.empty() ? QString() : texts.front()->text();
}

// The texts of the list's lines, shown now.
std::vector<QString> lineTitles(brisel::BriselListView* list) {
  std::vector<QString> titles;
  for (ListItem* item : brisel::childrenOfType<ListItem>(list->viewport()))
    if (item->isVisibleTo(list)) titles.push_back(titleOf(item));
  return titles;
}

class MitmExchangesStandInTest : public KitPageTest {
 protected:
  void SetUp() override {
    KitPageTest::SetUp();
    standIn.open();
    standIn.start(QStringLiteral("mitm-record"), true, {{QStringLiteral("KORVEL_CORE_MITM_RECORD"), kRecording}});
    if (HasFatalFailure()) return;
    standIn.init();
    std::shared_ptr<core::CoreHandlerInterface> core(std::shared_ptr<void>(), &standIn.handler);
    fixture = std::make_unique<entry::ScreensFixture>(std::vector<container::Override>{
        providers::coreHandlerProvider.overrideWithBuild([core](container::Ref) { return core; })});
    navigator = brisel::Navigator::of(page);
    ASSERT_NE(navigator, nullptr);
  }
  void TearDown() override {
    // The pages go before the container they watch.
    while (navigator && navigator->depth() > 1) {
      navigator->pop();
      navigator->finishTransition();
    }
    settle();
    fixture.reset();
    standIn.close();
    KitPageTest::TearDown();
  }

  models::TrackerInfo connection(const char* id, const char* start) {
    models::TrackerInfo info;
    info.id = id;
    info.start = *DateTime::parse(start);
    info.metadata.mitm = true;
    return info;
  }
  MitmExchangesView* showList(const models::TrackerInfo& info) {
    auto* view = new MitmExchangesView(fixture->container(), info);
    navigator->push(view);
    EXPECT_TRUE(processEventsUntil([&] { return !lineTitles(view->list()).empty() || view->switcher()->loaded(); }, 5s));
    return view;
  }

  core::testing::StandInCore standIn;
  std::unique_ptr<entry::ScreensFixture> fixture;
  brisel::Navigator* navigator = nullptr;
};

TEST_F(MitmExchangesStandInTest, ListsTheLinesInTheCoresOrderAndOpensAnExchangesPage) {
  // The connection began after capture: no note about earlier requests.
  MitmExchangesView* view = showList(connection("c1", "2026-01-02T03:04:06Z"));
  ASSERT_TRUE(processEventsUntil([&] { return lineTitles(view->list()).size() == 2; }, 5s));
  EXPECT_EQ(lineTitles(view->list()),
            (std::vector<QString>{QStringLiteral("GET /v1/items?page=2&q=a%20b"), QStringLiteral("POST /pkg.Service/Call")}));
  EXPECT_FALSE(view->showsMissingFooter());
  ListItem* first = brisel::childrenOfType<ListItem>(view->list()->viewport()).front();
  const auto texts = brisel::childrenOfType<EmojiText>(first);
  ASSERT_GE(texts.size(), 2u);
  EXPECT_EQ(texts[1]->text(), QStringLiteral("200"));
  const auto trailing = brisel::childrenOfType<screens::detail::RecordStyledText>(first);
  ASSERT_EQ(trailing.size(), 1u);
  EXPECT_EQ(trailing[0]->text(), QStringLiteral("120 ms"));
  // Each line carries the exchange menu.
  auto* region = brisel::childrenOfType<brisel::ContextMenuRegion>(view->list()->viewport()).front();
  EXPECT_FALSE(region->entries().empty());

  clickCentre(first);
  MitmExchangeView* page = nullptr;
  ASSERT_TRUE(processEventsUntil(
      [&] { return (page = dynamic_cast<MitmExchangeView*>(navigator->currentPage())) && page->detail(); }, 5s));
  EXPECT_EQ(page->scaffold()->options().title, QStringLiteral("Request details"));
  EXPECT_FALSE(page->scaffold()->options().menuItems.empty());
}

TEST_F(MitmExchangesStandInTest, AnOlderConnectionGetsTheNoteAndAPendingLineRefreshesUntilItEnds) {
  MitmExchangesView* view = showList(connection("c2", "2026-01-02T03:04:00Z"));
  ASSERT_TRUE(processEventsUntil([&] { return lineTitles(view->list()).size() == 1; }, 5s));
  EXPECT_TRUE(view->showsMissingFooter());
  EXPECT_FALSE(brisel::childrenOfType<ListFooter>(view->list()->viewport()).empty());
  const auto trailingText = [&] {
    const auto trailing = brisel::childrenOfType<screens::detail::RecordStyledText>(view->list()->viewport());
    return trailing.empty() ? QString() : trailing.front()->text();
  };
  EXPECT_EQ(trailingText(), QStringLiteral("In progress"));
  // The list asks again 2 s after each answer, as the connection's exchange is still pending.
  ASSERT_TRUE(processEventsUntil(
      [&] {
        fixture->clock().advance(2100ms);
        return trailingText() == QStringLiteral("40 ms");
      },
      5s));
}

TEST_F(MitmExchangesStandInTest, TheTabsOfAnExchangeShowItsOverviewHeadersAndBody) {
  auto* page = new MitmExchangeView(fixture->container(), 1);
  navigator->push(page);
  ASSERT_TRUE(processEventsUntil([&] { return page->detail() != nullptr; }, 5s));
  DetailTabs* tabs = page->detail()->tabs();
  ASSERT_NE(tabs->segments(), nullptr);
  // Overview: the basic info and the one matched rule.
  ASSERT_TRUE(processEventsUntil([&] { return !brisel::childrenOfType<DetailRow>(tabs->content()).empty(); }, 5s));
  clickCentre(tabs->segments()->regionAt(1));
  ASSERT_TRUE(processEventsUntil([&] { return tabs->selectedIndex() == 1; }, 5s));
  // The request: its headers by name, one row per value.
  ASSERT_TRUE(processEventsUntil([&] { return brisel::childrenOfType<DetailRow>(tabs->content()).size() == 4; }, 5s));
  clickCentre(tabs->segments()->regionAt(2));
  ASSERT_TRUE(processEventsUntil([&] { return tabs->selectedIndex() == 2; }, 5s));
}

TEST_F(MitmExchangesStandInTest, APendingRequestWithoutHeadersOrBodyIsInProgress) {
  const models::MitmExchange exchange{.id = 7, .pending = true, .method = "GET", .url = "https://a.example.com/"};
  auto* side = new detail::MitmSideView(fixture->container(), exchange, false);
  navigator->push(side);
  ASSERT_TRUE(processEventsUntil([&] { return side->switcher()->loaded(); }, 5s));
  EXPECT_EQ(side->sections(), nullptr);
  EXPECT_EQ(side->switcher()->slot(), brisel::NullStatusSlot::empty);
  EXPECT_EQ(side->emptyText(), QStringLiteral("In progress"));
}

TEST_F(MitmExchangesStandInTest, AnExchangeTheCoreNoLongerKeepsSaysSo) {
  auto* page = new MitmExchangeView(fixture->container(), 999);
  navigator->push(page);
  ASSERT_TRUE(processEventsUntil([&] { return page->switcher()->loaded(); }, 5s));
  EXPECT_EQ(page->detail(), nullptr);
  EXPECT_TRUE(page->scaffold()->options().menuItems.empty());
  // The empty status, whose title is "This request is no longer kept".
  EXPECT_EQ(page->switcher()->slot(), brisel::NullStatusSlot::empty);
}

}  // namespace
}  // namespace korvel::screens::mitm
