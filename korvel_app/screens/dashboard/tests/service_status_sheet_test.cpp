// The service status sheet and the page that orders and switches services, over the
// fixture's settings and core, driven with real clicks and a drag.

#include <gtest/gtest.h>

#include <QTest>

#include "brisel_ui/controls/switch.h"
#include "brisel_ui/core/children_of_type.h"
#include "brisel_ui/lists/brisel_list.h"
#include "brisel_ui/lists/brisel_reorderable_list.h"
#include "korvel_app/core/method.h"
#include "korvel_app/models/config.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/outbound_ip.h"
#include "korvel_app/providers/service_status.h"
#include "korvel_app/screens/components/list_item.h"
#include "korvel_app/screens/dashboard/service_status_sheet.h"
#include "korvel_app/screens/dashboard/tests/dashboard_cards_fixture.h"
#include "korvel_app/screens/dashboard/widgets/service_status_card.h"

namespace korvel::screens {
namespace service_status_sheet_test {

using namespace std::chrono_literals;
using core::CoreMethod;
using models::ServiceTarget;
using enum models::ServiceTarget;

class ServiceSheetTest : public cards_fixture::DashboardCardsTest {
 protected:
  void setOrder(std::vector<std::string> order, std::vector<std::string> disabled = {}) {
    fixture.container().read(providers::appSettingProvider.notifier())->updateState([&](models::AppSettingProps s) {
      s.serviceOrder = List<std::string>(order);
      s.disabledServices = List<std::string>(disabled);
      return s;
    });
    settle();
  }
  models::AppSettingProps settings() { return fixture.container().read(providers::appSettingProvider); }
  List<ServiceTarget> ordered() { return fixture.container().read(providers::serviceTargetsProvider); }
  template <class W>
  W* page(W* widget) {
    return place(widget, QRect(0, 0, 480, 640), DashboardDensity::mobile);
  }
};

// A stored order keeps the known services once, in its order, then the rest in declaration order.
TEST_F(ServiceSheetTest, StoredOrderDropsUnknownAndRepeatedIds) {
  setOrder({"netflix", "no-such-service", "google", "netflix", "GOOGLE"});
  const List<ServiceTarget> order = ordered();
  ASSERT_EQ(order.size(), 13u);
  EXPECT_EQ(order[0], netflix);
  EXPECT_EQ(order[1], google);
  EXPECT_EQ(order[2], github);
  EXPECT_EQ(order[3], youtube);
  EXPECT_EQ(order.back(), bilibili);
  // Every service switched off leaves them all on.
  std::vector<std::string> all;
  for (ServiceTarget target : records::enumValues<ServiceTarget>()) all.emplace_back(records::enumWireName(target));
  setOrder({}, all);
  EXPECT_EQ(fixture.container().read(providers::enabledServiceTargetsProvider).size(), 13u);
}

// The sheet lists the enabled services in order; a row's tap checks that one service again.
TEST_F(ServiceSheetTest, TheSheetListsEnabledServicesAndRechecksOnTap) {
  fixture.core().answer(CoreMethod::probeServices,
                        R"([{"name": "github", "status": "unsupported-region", "delay": 0, "chains": ["Relay"],
                             "region": "US", "core-epoch": 1, "route-version": 1}])");
  fixture.core().answer(CoreMethod::probeOutboundIp,
                        R"({"url": "https://www.cloudflare.com/cdn-cgi/trace", "body": "ip=198.51.100.4\nloc=JP\n",
                            "chains": ["Relay"], "core-epoch": 1, "route-version": 1, "hits": [], "node-hits": []})");
  setOrder({"github"}, {"google"});
  // The dashboard's card, under the sheet, holds a service: the route is watched.
  fixture.container().read(providers::serviceStatusProvider.notifier())->hold(google);
  settle();
  auto* sheet = page(new ServiceStatusSheet(fixture.container()));
  ASSERT_EQ(sheet->rowCount(), 12u);
  EXPECT_EQ(sheet->rowFacts(0).service, github);
  const std::size_t before = fixture.core().count(CoreMethod::probeServices);
  ASSERT_TRUE(sheet->rowFacts(0).item);
  click(sheet->rowFacts(0).item);
  advance(0ms);
  EXPECT_GT(fixture.core().count(CoreMethod::probeServices), before);
  EXPECT_EQ(sheet->rowFacts(0).status, "Region not supported");
  // The node that carried the check is held for its address, whose country leads the line.
  EXPECT_EQ(sheet->rowFacts(0).heldNode, "Relay");
  advance(0ms);
  EXPECT_EQ(sheet->rowFacts(0).line.info, (models::IpInfo{"198.51.100.4", "JP"}));
  EXPECT_EQ(outboundLineFlag(sheet->rowFacts(0).line), regionFlagText("JP"));

  // Check all asks for every enabled service.
  const std::size_t again = fixture.core().count(CoreMethod::probeServices);
  sheet->checkAll();
  advance(0ms);
  EXPECT_GE(fixture.core().count(CoreMethod::probeServices), again + 11);
  delete sheet;
  settle();
}

// A tap on a row switches its service; the last one on cannot be switched off.
TEST_F(ServiceSheetTest, ManageRowsSwitchServicesButNeverTheLast) {
  std::vector<std::string> allButGoogle;
  for (ServiceTarget target : records::enumValues<ServiceTarget>())
    if (target != google) allButGoogle.emplace_back(records::enumWireName(target));
  setOrder({}, allButGoogle);
  auto* manage = page(new ServiceManageView(fixture.container()));
  manage->list()->list().layoutNow();
  QWidget* googleRow = manage->list()->rowOf(0);
  QWidget* githubRow = manage->list()->rowOf(1);
  ASSERT_TRUE(googleRow && githubRow);
  click(googleRow);
  settle();
  EXPECT_EQ(settings().disabledServices.size(), 12u) << "google is the only one on";
  click(githubRow);
  settle();
  EXPECT_EQ(settings().disabledServices.size(), 11u);
  manage->list()->list().layoutNow();
  click(manage->list()->rowOf(0));
  settle();
  const List<std::string> disabled = settings().disabledServices;
  EXPECT_NE(std::find(disabled.begin(), disabled.end(), "google"), disabled.end());
  EXPECT_EQ(std::find(disabled.begin(), disabled.end(), "github"), disabled.end());
}

// Dragging a row stores the new order of every service.
TEST_F(ServiceSheetTest, DraggingARowStoresTheOrder) {
  auto* manage = page(new ServiceManageView(fixture.container()));
  manage->list()->list().layoutNow();
  QWidget* first = manage->list()->rowOf(0);
  QWidget* third = manage->list()->rowOf(2);
  ASSERT_TRUE(first && third);
  QWidget* view = manage->list();
  const QPoint from = first->mapTo(view, QPoint(40, first->height() / 2));
  const QPoint to = third->mapTo(view, QPoint(40, third->height() - 4));
  QTest::mousePress(first, Qt::LeftButton, {}, QPoint(40, first->height() / 2));
  QTest::mouseMove(first, QPoint(40, first->height() / 2 + 12));
  settle(16ms);
  ASSERT_EQ(manage->list()->draggedIndex(), 0);
  for (int step = 1; step <= 6; ++step) {
    QTest::mouseMove(view, from + (to - from) * step / 6);
    settle(16ms);
  }
  QTest::mouseRelease(view, Qt::LeftButton, {}, to);
  settle(400ms);
  const List<std::string> order = settings().serviceOrder;
  ASSERT_EQ(order.size(), 13u);
  EXPECT_EQ(order[0], "github");
  EXPECT_EQ(order[1], "youtube");
  EXPECT_EQ(order[2], "google");
  EXPECT_TRUE(settings().disabledServices.empty());
}

}  // namespace service_status_sheet_test
}  // namespace korvel::screens
