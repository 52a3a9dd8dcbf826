// The panel's order list, 560 and 1280 wide: all three groups, the last records after a failed
// refresh, an empty list and a failed read.

#include "korvel_app/providers/state_notifier.h"
#include "korvel_app/screens/entry/screens_entry.h"
#include "korvel_app/xboard/models/xb_domain_error.h"
#include "korvel_app/xboard/pages/order_list_page.h"
#include "korvel_app/xboard/providers/auth_state_provider.h"
#include "korvel_app/xboard/providers/xboard_connectivity_provider.h"
#include "korvel_app/xboard/providers/xboard_service_providers.h"
#include "korvel_app/xboard/tests/providers/scripted_service.h"
#include "platform/async/detach.h"
#include "platform/container/container.h"

namespace korvel::screens::entry {

namespace orderlistentry {

using namespace xboard;
using models::XbOrderStatus;
using models::XbPlanPeriod;
using Page = XbPagedList<OrderSummary>;

enum class Shown { groups, stale, empty, failed };

OrderSummary order(const char* tradeNo, std::optional<XbOrderStatus> status, std::optional<XbPlanPeriod> period,
                   std::optional<double> yuan, std::optional<std::string> name, const char* date) {
  return OrderSummary{.tradeNo = tradeNo,
                      .planName = std::move(name),
                      .period = period,
                      .totalAmountYuan = yuan ? std::optional<Real>(Real(*yuan)) : std::nullopt,
                      .status = status,
                      .createdAt = *DateTime::parse(std::string(date) + "T10:30:00Z")};
}

std::vector<OrderSummary> fixtureOrders() {
  return {
      order("P2501", XbOrderStatus::pending, XbPlanPeriod::yearly, 199, "专业套餐 🚀", "2025-03-08"),
      order("U2402", XbOrderStatus::pending, XbPlanPeriod::monthly, std::nullopt, "基础套餐", "2025-03-02"),
      order("H2403", XbOrderStatus::completed, XbPlanPeriod::quarterly, 54.9, "基础套餐", "2025-02-11"),
      order("H2404", XbOrderStatus::discounted, XbPlanPeriod::monthly, 0, "基础套餐", "2025-01-11"),
      order("H2405", XbOrderStatus::processing, XbPlanPeriod::resetTraffic, 9.9, std::nullopt, "2024-12-20"),
      order("H2406", XbOrderStatus::cancelled, XbPlanPeriod::halfYearly, 219, "专业套餐 🚀", "2024-11-03"),
      order("H2407", XbOrderStatus::completed, XbPlanPeriod::twoYearly, 699,
            "家庭共享套餐（五台设备同时在线，不限速）", "2024-06-30"),
  };
}

XbResult<Page> pageOf(std::vector<OrderSummary> orders) {
  const auto total = std::int64_t(orders.size());
  return XbResult<Page>(XbSuccess<Page>{Page{.items = List<OrderSummary>(std::move(orders)), .page = 1,
                                              .pageSize = 100, .total = total}});
}

XbResult<Page> failure(std::shared_ptr<const XbDomainError> error) { return XbResult<Page>(XbFailure{std::move(error)}); }

struct Fixture {
  std::shared_ptr<xboard::testing::ScriptedService> service = std::make_shared<xboard::testing::ScriptedService>();
  container::ProviderContainer container{{
      providers::seededWith(authStateProvider, AuthState::authenticated),
      isOfflineProvider.overrideWithBuild([](container::Ref) { return false; }),
      xboardServiceProvider.overrideWithBuild(
          [service = service](container::Ref) -> std::shared_ptr<XboardService> { return service; }),
  }};
};

Fixture& fixture() {
  // Made once for the program: the pictures of both brightnesses read the same state.
  static Fixture* made = new Fixture;
  return *made;
}

struct OrderListCase {
  EntryPage page;
  Shown shown;
  int width;
};
constexpr OrderListCase kOrderListPages[] = {
    {EntryPage::panelOrderListGroups560, Shown::groups, 560},
    {EntryPage::panelOrderListGroups1280, Shown::groups, 1280},
    {EntryPage::panelOrderListStale560, Shown::stale, 560},
    {EntryPage::panelOrderListStale1280, Shown::stale, 1280},
    {EntryPage::panelOrderListEmpty560, Shown::empty, 560},
    {EntryPage::panelOrderListEmpty1280, Shown::empty, 1280},
    {EntryPage::panelOrderListFailed560, Shown::failed, 560},
    {EntryPage::panelOrderListFailed1280, Shown::failed, 1280},
};

const OrderListCase* caseOf(EntryPage page) { return entryCaseOf(kOrderListPages, page); }

}  // namespace orderlistentry

bool isPanelOrderListPage(EntryPage page) { return orderlistentry::caseOf(page) != nullptr; }

QSize panelOrderListPageSize(EntryPage page) {
  const orderlistentry::OrderListCase* shown = orderlistentry::caseOf(page);
  return {shown ? shown->width : 560, shown && shown->width < 700 ? 1180 : 900};
}

QWidget* makePanelOrderListPage(EntryPage page) {
  using orderlistentry::Shown;
  using orderlistentry::failure;
  using orderlistentry::fixtureOrders;
  using orderlistentry::pageOf;
  const orderlistentry::OrderListCase* shown = orderlistentry::caseOf(page);
  orderlistentry::Fixture& f = orderlistentry::fixture();
  // The reads this picture's page makes are answered at once.
  f.service->orderAnswers.clear();
  switch (shown->shown) {
    case Shown::groups: f.service->orderAnswers.push_back(pageOf(fixtureOrders())); break;
    case Shown::stale: {
      std::vector<xboard::OrderSummary> last = fixtureOrders();
      last.erase(last.begin(), last.begin() + 2);
      f.service->orderAnswers.push_back(pageOf(last));
      f.service->orderAnswers.push_back(failure(std::make_shared<xboard::XbServer>("服务器繁忙，请稍后再试", 503)));
      break;
    }
    case Shown::empty: f.service->orderAnswers.push_back(pageOf({})); break;
    case Shown::failed:
      f.service->orderAnswers.push_back(failure(std::make_shared<xboard::XbServer>("暂时无法查询订单", 403)));
      break;
  }
  auto* made = new xboard::OrderListPage(f.container, {.paymentPage = [](const std::string&) -> QWidget* { return nullptr; }});
  // A refresh after the first read, which fails for a reason that keeps the last list.
  if (shown->shown == Shown::stale && made->list()) async::detach(made->list()->reload());
  return made;
}

}  // namespace korvel::screens::entry
