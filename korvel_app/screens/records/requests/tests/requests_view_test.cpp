// The requests page in a kit root over a real container: the feed and the grouping are kept in
// the settings (a page with a fixed feed keeps neither), and the recent feed follows the ring of
// requests.

#include <gtest/gtest.h>

#include <QApplication>
#include <QWheelEvent>

#include "brisel_ui/core/children_of_type.h"
#include "brisel_ui/lists/brisel_list.h"
#include "brisel_ui/overlays/popup_menu.h"

#include "korvel_app/providers/app.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/screens/components/record/record_table.h"
#include "korvel_app/screens/components/record/tracker_detail.h"
#include "korvel_app/screens/components/record/tracker_lists.h"
#include "korvel_app/screens/components/record/tracker_rows.h"
#include "korvel_app/screens/components/scaffold/scaffold.h"
#include "korvel_app/screens/components/tests/kit_root_test.h"
#include "korvel_app/screens/components/tests/language_switch.h"
#include "korvel_app/screens/records/requests/requests_view.h"
#include "platform/container/container.h"
#include "platform/testsupport/event_loop.h"
#include "korvel_app/screens/components/record/record_views.h"

namespace korvel::screens {
namespace {

using namespace std::chrono_literals;
using models::RequestFeed;
using models::TrackerInfo;

class RequestsViewTest : public KitRootTest {
 protected:
  models::AppSettingProps settings() { return container.read(providers::appSettingProvider); }
  container::ProviderContainer container;
  Subscription watching = container.listen(providers::appSettingProvider, [](const auto&, const auto&) {});
};

TEST_F(RequestsViewTest, TheFeedAndTheGroupingAreKept) {
  EXPECT_EQ(settings().requestFeed, RequestFeed::live);
  {
    auto* page = new RequestsView(container);
    root.setHome(page);
    page->switchFeed(RequestFeed::recent);
    EXPECT_EQ(settings().requestFeed, RequestFeed::recent);
    page->filters().setGrouping(models::RecordGrouping::exit);
    EXPECT_EQ(*settings().recordGroupings.find("requests"), "exit");
  }
  auto* again = new RequestsView(container);
  root.setHome(again);
  EXPECT_EQ(again->feed(), RequestFeed::recent);
  EXPECT_EQ(again->filters().value().grouping, models::RecordGrouping::exit);
  // A page with a fixed feed switches without saving.
  auto* fixed = new RequestsView(container, RequestFeed::live);
  root.setHome(fixed);
  fixed->switchFeed(RequestFeed::recent);
  fixed->switchFeed(RequestFeed::live);
  EXPECT_EQ(settings().requestFeed, RequestFeed::recent);
}

TEST_F(RequestsViewTest, TheRecentFeedFollowsTheRingOfRequests) {
  auto* page = new RequestsView(container, RequestFeed::recent);
  root.setHome(page);
  for (const char* id : {"a", "b"})
    container.read(providers::requestsProvider.notifier())->add(TrackerInfo{.id = id, .rule = "Match"});
  ASSERT_TRUE(korvel::testing::processEventsUntil([&] { return page->recentRecords().size() == 2; }, 3s));
  EXPECT_EQ(page->recentRecords().back().id, "b");
  // The rule became an option of the page's filter.
  ASSERT_TRUE(page->filters().facetOptions->value().contains(models::RecordFacetKind::rule));
}

TEST_F(RequestsViewTest, ScrollingAwayStopsFollowingAndComingBackReloads) {
  root.resize(500, 600);
  auto* page = new RequestsView(container, RequestFeed::recent);
  root.setHome(page);
  auto requests = container.read(providers::requestsProvider.notifier());
  for (int i = 0; i < 80; ++i) requests->add(TrackerInfo{.id = std::to_string(i), .rule = "Match"});
  ASSERT_TRUE(korvel::testing::processEventsUntil([&] { return page->recentRecords().size() == 80; }, 3s));
  auto* list = brisel::childOfType<brisel::BriselListView>(page);
  ASSERT_NE(list, nullptr);
  korvel::testing::processEventsUntil([] { return false; }, 50ms);
  QWheelEvent away(QPointF(200, 300), list->mapToGlobal(QPointF(200, 300)), QPoint(0, -600), QPoint(0, -720),
                   Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(list->viewport(), &away);
  ASSERT_TRUE(korvel::testing::processEventsUntil([&] { return !page->recentFollowsEnd(); }, 2s));
  QWheelEvent back(QPointF(200, 300), list->mapToGlobal(QPointF(200, 300)), QPoint(0, 5000), QPoint(0, 6000),
                   Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(list->viewport(), &back);
  EXPECT_TRUE(korvel::testing::processEventsUntil([&] { return page->recentFollowsEnd(); }, 2s));
}

}  // namespace
}  // namespace korvel::screens
namespace korvel::screens {
namespace {

// The title is the feed's menu; a pressable region used to report no size, so the bar left it
// out.
TEST_F(RequestsViewTest, TheTitleIsTheFeedsMenu) {
  auto* page = new RequestsView(container, RequestFeed::recent);
  root.setHome(page);
  korvel::testing::processEventsUntil([] { return false; }, 100ms);
  QWidget* title = page->scaffold().findChild<QWidget*>("title menu");
  ASSERT_NE(title, nullptr);
  EXPECT_GT(title->width(), 100);
  EXPECT_GT(title->height(), 0);
  ASSERT_EQ(page->scaffold().options().titleMenuItems.size(), 2u);
  EXPECT_EQ(page->scaffold().options().titleMenuItems[0].label, "Recent requests");
  EXPECT_EQ(page->scaffold().options().titleMenuItems[0].checked, true);
  page->scaffold().options().titleMenuItems[1].onTap();
  EXPECT_EQ(page->feed(), RequestFeed::live);
}

}  // namespace
}  // namespace korvel::screens
namespace korvel::screens {
namespace {

// A tap on a row opens the connection's detail in a sheet titled by the feed.
TEST_F(RequestsViewTest, ATapOnARowOpensItsDetail) {
  root.resize(500, 700);
  auto* page = new RequestsView(container, RequestFeed::recent);
  root.setHome(page);
  TrackerInfo info{.id = "a", .rule = "Match"};
  info.metadata.host = "example.com";
  container.read(providers::requestsProvider.notifier())->add(info);
  TrackerInfoItem* row = nullptr;
  ASSERT_TRUE(korvel::testing::processEventsUntil(
      [&] {
        row = brisel::childOfType<TrackerInfoItem>(page);
        return row && row->isVisible() && row->height() > 0;
      },
      3s));
  clickCentre(row);
  TrackerInfoDetailView* detail = nullptr;
  ASSERT_TRUE(korvel::testing::processEventsUntil(
      [&] { return (detail = brisel::childOfType<TrackerInfoDetailView>(&root)) != nullptr; }, 3s));
  QWidget* up = detail->parentWidget();
  while (up && !dynamic_cast<Scaffold*>(up)) up = up->parentWidget();
  auto* scaffold = dynamic_cast<Scaffold*>(up);
  ASSERT_NE(scaffold, nullptr);
  EXPECT_EQ(scaffold->options().title, "Request details");
  EXPECT_FALSE(detail->offersExchanges());
}

}  // namespace
}  // namespace korvel::screens
namespace korvel::screens {
namespace {

// The recent feed's scrub names the start of the request under it, newest at the top; grouped,
// the first request of the group under it.
TEST_F(RequestsViewTest, TheRecentScrubTellsWhenTheRequestUnderItStarted) {
  root.resize(500, 700);
  auto* page = new RequestsView(container, RequestFeed::recent);
  root.setHome(page);
  const DateTime start = DateTime::fromSecondsSinceEpoch(1'766'000'000, true);
  for (int i = 0; i < 3; ++i) {
    TrackerInfo info{.id = std::to_string(i), .rule = "Match"};
    info.start = start.add(std::chrono::seconds(60 * i));
    info.metadata.host = i == 2 ? "b.example" : "a.example";
    container.read(providers::requestsProvider.notifier())->add(info);
  }
  ASSERT_TRUE(korvel::testing::processEventsUntil([&] { return page->recentRecords().size() == 3; }, 3s));
  const auto labelAt = [&](double fraction) -> std::optional<QString> {
    const auto* list = brisel::childOfType<brisel::BriselListView>(page);
    return list && list->scrubLabel() ? list->scrubLabel()(fraction) : std::nullopt;
  };
  ASSERT_TRUE(korvel::testing::processEventsUntil([&] { return labelAt(0).has_value(); }, 3s));
  EXPECT_EQ(labelAt(0), recordTimeText(start.add(std::chrono::seconds(120))));
  EXPECT_EQ(labelAt(1), recordTimeText(start));

  page->filters().setGrouping(models::RecordGrouping::host);
  ASSERT_TRUE(korvel::testing::processEventsUntil(
      [&] { return brisel::childOfType<TrackerInfoGroupedList>(page) && labelAt(0).has_value(); }, 3s));
  // The group of the newest request comes first.
  EXPECT_EQ(labelAt(0), recordTimeText(start.add(std::chrono::seconds(120))));
  EXPECT_EQ(labelAt(1).has_value(), true);
}

}  // namespace
}  // namespace korvel::screens
namespace korvel::screens {
namespace {

// The labels of the table's header as shown.
std::vector<QString> headerLabels(QWidget* page) {
  std::vector<QString> labels;
  for (RecordHeaderCell* cell : brisel::childrenOfType<RecordHeaderCell>(page))
    if (cell->isVisible()) labels.push_back(cell->label());
  return labels;
}

bool holds(const std::vector<QString>& texts, const QString& text) {
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// The table's header takes a new language in place, and keeps it when a tap on a column sorts
// the table and makes the header again.
TEST_F(RequestsViewTest, TheTableHeaderFollowsAChangeOfLanguage) {
  LanguageSwitch language(root);
  auto* page = new RequestsView(container, RequestFeed::recent);
  root.setHome(page);
  container.read(providers::requestsProvider.notifier())->add(TrackerInfo{.id = "a", .rule = "Match"});
  ASSERT_TRUE(korvel::testing::processEventsUntil([&] { return !headerLabels(page).empty(); }, 3s));
  const QString englishTarget = l10n::currentAppLocalizations().target();
  const QString englishRule = l10n::currentAppLocalizations().rule();
  ASSERT_TRUE(holds(headerLabels(page), englishTarget));

  language.to("zh_CN");
  const auto& chinese = l10n::currentAppLocalizations();
  korvel::testing::processEventsUntil([&] { return !headerLabels(page).empty(); }, 3s);
  std::vector<QString> shown = headerLabels(page);
  EXPECT_TRUE(holds(shown, chinese.target()) && holds(shown, chinese.rule()))
      << QStringList(shown.begin(), shown.end()).join(", ").toStdString();
  EXPECT_FALSE(holds(shown, englishTarget) || holds(shown, englishRule));

  RecordHeaderCell* target = nullptr;
  for (RecordHeaderCell* cell : brisel::childrenOfType<RecordHeaderCell>(page))
    if (cell->isVisible() && cell->label() == chinese.target()) target = cell;
  ASSERT_NE(target, nullptr);
  clickCentre(target);
  ASSERT_TRUE(korvel::testing::processEventsUntil(
      [&] {
        for (RecordHeaderCell* cell : brisel::childrenOfType<RecordHeaderCell>(page))
          if (cell->isVisible() && cell->descending()) return true;
        return false;
      },
      3s));
  shown = headerLabels(page);
  EXPECT_TRUE(holds(shown, chinese.target()) && holds(shown, chinese.rule()))
      << QStringList(shown.begin(), shown.end()).join(", ").toStdString();
}

}  // namespace
}  // namespace korvel::screens
namespace korvel::screens {
namespace {

brisel::PopupMenu* openMenu() {
  for (QWidget* widget : QApplication::allWidgets())
    if (auto* menu = dynamic_cast<brisel::PopupMenu*>(widget); menu && menu->isVisible()) return menu;
  return nullptr;
}

// The title, drawn by the page, and the feeds' menu it opens, kept since the page was made,
// both follow a change of language.
TEST_F(RequestsViewTest, TheTitleAndItsMenuFollowAChangeOfLanguage) {
  LanguageSwitch language(root);
  auto* page = new RequestsView(container, RequestFeed::live);
  root.setHome(page);
  korvel::testing::processEventsUntil([] { return false; }, 100ms);

  language.to("zh_CN");
  const auto& chinese = l10n::currentAppLocalizations();
  korvel::testing::processEventsUntil([] { return false; }, 100ms);
  auto* title = page->scaffold().findChild<QWidget*>("title menu");
  ASSERT_NE(title, nullptr);
  const QImage switched = title->grab().toImage();

  clickCentre(title);
  ASSERT_TRUE(korvel::testing::processEventsUntil([] { return openMenu() != nullptr; }, 3s));
  const auto& entries = openMenu()->state().entries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].label, chinese.recentRequests());
  EXPECT_EQ(entries[1].label, chinese.running());

  auto* fresh = new RequestsView(container, RequestFeed::live);
  root.setHome(fresh);
  korvel::testing::processEventsUntil([] { return false; }, 100ms);
  auto* freshTitle = fresh->scaffold().findChild<QWidget*>("title menu");
  ASSERT_NE(freshTitle, nullptr);
  EXPECT_EQ(switched, freshTitle->grab().toImage()) << "the switched title is drawn as a title made in Chinese";
}

}  // namespace
}  // namespace korvel::screens
