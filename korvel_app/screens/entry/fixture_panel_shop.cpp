// The panel's shop tab over made-up state, 560 and 1280 wide: a guest, a signed-in user with a
// current plan, offline with the last prices, with a failed account read, and while the
// catalog loads.

#include "korvel_app/providers/state_notifier.h"
#include "korvel_app/screens/entry/screens_entry.h"
#include "korvel_app/xboard/models/xb_domain_error.h"
#include "korvel_app/xboard/providers/auth_state_provider.h"
#include "korvel_app/xboard/providers/user_profile_provider.h"
#include "korvel_app/xboard/providers/xboard_connectivity_provider.h"
#include "korvel_app/xboard/providers/xboard_providers.h"
#include "korvel_app/xboard/shell/tabs/shop/shop_tab.h"
#include "korvel_app/xboard/widgets/xb_theme.h"
#include "platform/async/completer.h"
#include "platform/container/container.h"

namespace korvel::screens::entry {

namespace shopentry {

using namespace xboard;
using models::XbPlanPeriod;

enum class Shop { guest, current, offline, failed, loading };

List<PlanItem> fixturePlans() {
  const auto plan = [](std::int64_t id, const char* name, const char* description, std::vector<PricePlan> prices) {
    return PlanItem{.id = id, .name = name, .renewable = true, .description = std::string(description),
                    .transferEnableGb = 100, .prices = List<PricePlan>(prices.begin(), prices.end())};
  };
  return List<PlanItem>{
      plan(1, "基础套餐", "<p>设备数量：3 台同时使用</p><p>流量 100 GB / 月，不限速</p>",
           {{XbPlanPeriod::monthly, Real(19.9)}, {XbPlanPeriod::quarterly, Real(54.9)}, {XbPlanPeriod::yearly, Real(199)},
            {XbPlanPeriod::resetTraffic, Real(9.9)}}),
      plan(2, "专业套餐 🚀", "<p>📱 设备限制: 5</p><ul><li>专线接入</li><li>流量 300 GB / 月</li></ul>",
           {{XbPlanPeriod::monthly, Real(39.9)}, {XbPlanPeriod::halfYearly, Real(219)}, {XbPlanPeriod::yearly, Real(399)},
            {XbPlanPeriod::twoYearly, Real(699)}}),
      plan(3, "流量包", "<p>一次性 50 GB，用完即止</p>", {{XbPlanPeriod::onetime, Real(30)}}),
  };
}

QCoro::Task<List<PlanItem>> neverAnswers() {
  // The catalog that never arrives: the skeleton stays.
  static async::Completer<void> never;
  co_await never.future();
  co_return List<PlanItem>{};
}

container::ProviderContainer* shopContainer(Shop shop) {
  const bool guest = shop == Shop::guest;
  std::vector<container::Override> overrides{
      providers::seededWith(authStateProvider, guest ? AuthState::unauthenticated : AuthState::authenticated),
      isOfflineProvider.overrideWithBuild([offline = shop == Shop::offline](container::Ref) { return offline; }),
      // The catalog was read before the network went: the memory cache answers it.
      shopCatalogSourcesProvider.overrideWithBuild([shop](container::Ref) {
        const auto read = [shop](container::Ref) -> QCoro::Task<List<PlanItem>> {
          if (shop == Shop::loading) return neverAnswers();
          return []() -> QCoro::Task<List<PlanItem>> { co_return fixturePlans(); }();
        };
        return std::make_shared<const ShopCatalogSources>(ShopCatalogSources{.member = read, .guest = read});
      }),
      userProfileProvider.overrideWithBuild([shop](container::Ref) -> QCoro::Task<XbDomainSubscription> {
        if (shop == Shop::failed) throw XbServer("暂时无法连接", 503);
        XbDomainSubscription account;
        account.email = "ada@example.org";
        account.planName = "基础套餐";
        account.planId = 1;
        account.totalBytes = 100LL << 30;
        account.usedBytes = 12LL << 30;
        account.expiredAt = DateTime::now().add(std::chrono::hours(24 * 40));
        co_return account;
      }),
  };
  auto* made = new container::ProviderContainer(std::move(overrides));
  made->read(bootstrapReadyProvider.notifier())->set(true);
  return made;
}

container::ProviderContainer* containerFor(Shop shop) {
  // Made once for the program: the pictures of both brightnesses read the same state.
  static container::ProviderContainer* made[] = {shopContainer(Shop::guest), shopContainer(Shop::current),
                                                 shopContainer(Shop::offline), shopContainer(Shop::failed),
                                                 shopContainer(Shop::loading)};
  return made[static_cast<int>(shop)];
}

struct ShopPageCase {
  EntryPage page;
  Shop shop;
  int width;
};
constexpr ShopPageCase kShopPages[] = {
    {EntryPage::panelShopGuest560, Shop::guest, 560},       {EntryPage::panelShopGuest1280, Shop::guest, 1280},
    {EntryPage::panelShopCurrent560, Shop::current, 560},   {EntryPage::panelShopCurrent1280, Shop::current, 1280},
    {EntryPage::panelShopOffline560, Shop::offline, 560},   {EntryPage::panelShopOffline1280, Shop::offline, 1280},
    {EntryPage::panelShopFailed560, Shop::failed, 560},     {EntryPage::panelShopFailed1280, Shop::failed, 1280},
    {EntryPage::panelShopSkeleton560, Shop::loading, 560},  {EntryPage::panelShopSkeleton1280, Shop::loading, 1280},
};

const ShopPageCase* caseOf(EntryPage page) { return entryCaseOf(kShopPages, page); }

}  // namespace shopentry

bool isPanelShopPage(EntryPage page) { return shopentry::caseOf(page) != nullptr; }

QSize panelShopPageSize(EntryPage page) {
  const shopentry::ShopPageCase* shown = shopentry::caseOf(page);
  return {shown ? shown->width : 560, 1000};
}

QWidget* makePanelShopPage(EntryPage page) {
  const shopentry::ShopPageCase* shown = shopentry::caseOf(page);
  const bool narrow = shown->width < 600;
  auto* tab = new xboard::ShopTab(*shopentry::containerFor(shown->shop),
                          {.state = [narrow] { return xboard::XbShopTabState{.active = true, .narrow = narrow}; }});
  return new xboard::XbBrandTheme(xboard::xbBrandColor(), tab);
}

}  // namespace korvel::screens::entry
