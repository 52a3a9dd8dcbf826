// The connection statistics card over the fixture's fake core and manual clock: its three
// figures, the polled count only while its page is shown, and the feed sheets its tiles open.

#include <gtest/gtest.h>

#include <QPointer>
#include <QTest>
#include <chrono>

#include "brisel_ui/core/children_of_type.h"
#include "brisel_ui/overlays/sheets.h"
#include "brisel_ui/status/dashboard_stat.h"
#include "korvel_app/core/method.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/screens/components/page_activity_scope.h"
#include "korvel_app/screens/components/polling/active_polling.h"
#include "korvel_app/screens/components/tests/active_application.h"
#include "korvel_app/screens/dashboard/tests/dashboard_cards_fixture.h"
#include "korvel_app/screens/dashboard/widgets/connection_stats_card.h"
#include "korvel_app/screens/records/dns/dns_queries_view.h"
#include "korvel_app/screens/records/requests/requests_view.h"

namespace korvel::screens {
namespace connection_stats_card_test {

using namespace std::chrono_literals;
using core::CoreMethod;
using models::DashboardFeed;

class ConnectionStatsCardTest : public cards_fixture::DashboardCardsTest {
 protected:
  void SetUp() override {
    showRoot();
    activateApplication();
  }
  std::size_t calls(CoreMethod method) { return fixture.core().count(method); }
};

// The request and DNS figures follow their counters, throttled, grouped up to 99 999 and
// compact above; the connection figure follows the core, 0 once it is gone.
TEST_F(ConnectionStatsCardTest, TheFiguresFollowTheCountersAndTheCore) {
  fixture.core().answer(CoreMethod::connectionCount, "12");
  auto* card = place(new ConnectionStatsCard(fixture.container()), QRect(16, 16, 420, 120));
  EXPECT_EQ(card->countText(DashboardFeed::connections), "12");
  fixture.container().read(providers::requestCountProvider.notifier())->setValue(123'456);
  fixture.container().read(providers::dnsQueryCountProvider.notifier())->setValue(99'999);
  advance(300ms);
  EXPECT_EQ(card->countText(DashboardFeed::requests), "123K");
  EXPECT_EQ(card->countText(DashboardFeed::dns), "99,999");

  fixture.container().read(providers::coreStatusProvider.notifier())->setValue(models::CoreStatus::disconnected);
  const std::size_t asked = calls(CoreMethod::connectionCount);
  advance(2s);
  EXPECT_EQ(card->countText(DashboardFeed::connections), "0");
  EXPECT_EQ(calls(CoreMethod::connectionCount), asked);
}

// With its page off screen the card makes no count calls.
TEST_F(ConnectionStatsCardTest, AHiddenPageMakesNoCalls) {
  auto* page = new QWidget(root->home());
  page->setGeometry(root->home()->rect());
  new PageActivityScope(page, false);
  new DashboardDensityScope(page, {DashboardDensity::standard, 1});
  auto* card = new ConnectionStatsCard(fixture.container(), page);
  card->setGeometry(16, 16, 420, 120);
  page->show();
  advance(6s);
  EXPECT_EQ(calls(CoreMethod::connectionCount), 0u);
  EXPECT_FALSE(card->polling().polling());
}

// Each tile opens its feed's live view in a side sheet on a wide window.
TEST_F(ConnectionStatsCardTest, TilesOpenTheirFeedsInASheet) {
  auto* card = place(new ConnectionStatsCard(fixture.container()), QRect(16, 16, 420, 120));
  click(card->stat(DashboardFeed::requests));
  settle(400ms);
  auto* requests = brisel::childOfType<RequestsView>(root.get());
  ASSERT_NE(requests, nullptr);
  EXPECT_EQ(requests->feed(), models::RequestFeed::recent);
  QPointer<brisel::SideSheet> sheet = brisel::childOfType<brisel::SideSheet>(root.get());
  ASSERT_NE(sheet, nullptr);
  // A tap on the barrier beside the panel closes the sheet.
  QTest::mouseClick(sheet, Qt::LeftButton, {}, QPoint(10, sheet->height() / 2));
  settle(600ms);
  settle();
  EXPECT_TRUE(sheet.isNull());

  click(card->stat(DashboardFeed::dns));
  settle(400ms);
  EXPECT_NE(brisel::childOfType<DnsQueriesView>(root.get()), nullptr);
}

}  // namespace connection_stats_card_test
}  // namespace korvel::screens
