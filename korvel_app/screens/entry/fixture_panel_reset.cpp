// The traffic reset dialog over the shop: its price loading, priced, the last quote after a
// failed re-read, an expired plan, a plan without a reset price, and the dialog of an ended
// sign-in.

#include <QPointer>
#include <functional>
#include <map>

#include "korvel_app/providers/state_notifier.h"
#include "korvel_app/screens/entry/screens_entry.h"
#include "korvel_app/xboard/models/xb_domain_error.h"
#include "korvel_app/xboard/pages/reset_traffic_page.h"
#include "korvel_app/xboard/providers/auth_state_provider.h"
#include "korvel_app/xboard/providers/user_profile_provider.h"
#include "korvel_app/xboard/providers/xboard_connectivity_provider.h"
#include "korvel_app/xboard/providers/xboard_service_providers.h"
#include "korvel_app/xboard/shell/tabs/nodes/xb_reset_traffic.h"
#include "korvel_app/xboard/tests/providers/scripted_service.h"
#include "korvel_app/xboard/widgets/xb_kit.h"
#include "korvel_app/xboard/widgets/xb_sheet.h"
#include "korvel_app/xboard/widgets/xb_theme.h"
#include "platform/async/completer.h"
#include "platform/async/detach.h"
#include "platform/container/container.h"

namespace korvel::screens::entry {

namespace resetentry {

using namespace xboard;
using models::XbPlanPeriod;
using PlanRead = XbResult<List<PlanItem>>;

enum class Shown { loading, priced, lastQuote, expired, unsupported, inert };

constexpr std::int64_t kDayUs = 86'400'000'000;
// 2025-03-07 09:05 local: the remaining times stay the same on every run.
const DateTime kNow = *DateTime::parse("2025-03-07T09:05:00");

XbDomainSubscription entryAccount(bool expired) {
  XbDomainSubscription s;
  s.email = "alice@example.com";
  s.uuid = std::string("6f1c2a9e-entry");
  s.planId = 3;
  s.planName = "基础套餐";
  s.totalBytes = 100LL * 1024 * 1024 * 1024;
  s.usedBytes = 87LL * 1024 * 1024 * 1024 + 600LL * 1024 * 1024;
  s.expiredAt = kNow.add(std::chrono::microseconds((expired ? -2 : 41) * kDayUs));
  s.nextResetAt = expired ? std::nullopt : std::optional(kNow.add(std::chrono::microseconds(12 * kDayUs + 1)));
  s.resetDay = expired ? std::optional<std::int64_t>(-1) : std::nullopt;
  return s;
}

PlanRead planList(bool withReset) {
  std::vector<PricePlan> prices{PricePlan{XbPlanPeriod::monthly, 19.9}, PricePlan{XbPlanPeriod::yearly, 199}};
  if (withReset) prices.push_back(PricePlan{XbPlanPeriod::resetTraffic, 9.9});
  return PlanRead(XbSuccess<List<PlanItem>>{List<PlanItem>({PlanItem{.id = 3,
                                                                     .name = "基础套餐",
                                                                     .renewable = true,
                                                                     .description = std::nullopt,
                                                                     .transferEnableGb = 100,
                                                                     .prices = List<PricePlan>(std::move(prices))}})});
}

// One picture's state: a signed-in account and a panel whose plan list answers as the picture
// needs, at once, or never for the loading picture.
struct Fixture {
  explicit Fixture(Shown shown) : shown(shown) {
    service->onGetPlans = [this]() -> QCoro::Task<PlanRead> {
      if (this->shown == Shown::loading) {
        auto never = pending.future();
        co_return co_await std::move(never);
      }
      const bool first = reads++ == 0;
      if (this->shown == Shown::lastQuote && !first)
        co_return PlanRead(XbFailure{std::make_shared<XbServer>("服务器繁忙，请稍后再试", 503)});
      co_return planList(this->shown != Shown::unsupported);
    };
  }
  Shown shown;
  int reads = 0;
  async::Completer<PlanRead> pending;
  std::shared_ptr<xboard::testing::ScriptedService> service = std::make_shared<xboard::testing::ScriptedService>();
  container::ProviderContainer container{{
      providers::seededWith(authStateProvider, AuthState::authenticated),
      isOfflineProvider.overrideWithBuild([](container::Ref) { return false; }),
      xboardServiceProvider.overrideWithBuild(
          [service = service](container::Ref) -> std::shared_ptr<XboardService> { return service; }),
      userProfileProvider.overrideWithBuild([this](container::Ref) -> QCoro::Task<XbDomainSubscription> {
        co_return entryAccount(this->shown == Shown::expired);
      }),
  }};
};

struct ResetCase {
  EntryPage page;
  Shown shown;
};
constexpr ResetCase kResetPages[] = {
    {EntryPage::panelResetLoading, Shown::loading},         {EntryPage::panelResetPriced, Shown::priced},
    {EntryPage::panelResetLastQuote, Shown::lastQuote},     {EntryPage::panelResetExpired, Shown::expired},
    {EntryPage::panelResetUnsupported, Shown::unsupported}, {EntryPage::panelResetInert, Shown::inert},
};

const ResetCase* caseOf(EntryPage page) { return entryCaseOf(kResetPages, page); }

Fixture& fixture(const ResetCase& shown) {
  // Made once per picture for the program: both brightnesses read the same state.
  static auto* made = new std::map<EntryPage, Fixture*>;
  Fixture*& f = (*made)[shown.page];
  if (!f) f = new Fixture(shown.shown);
  return *f;
}

}  // namespace resetentry

bool isPanelResetPage(EntryPage page) { return resetentry::caseOf(page) != nullptr; }

QSize panelResetPageSize(EntryPage) { return {760, 780}; }

QWidget* makePanelResetPage(EntryPage) {
  return new xboard::XbBrandScaffold({.title = QStringLiteral("商店"), .body = new QWidget});
}

void openPanelResetOverlay(EntryPage page, brisel::BriselApp& root) {
  using namespace xboard;
  const resetentry::ResetCase* shown = resetentry::caseOf(page);
  if (!shown) return;
  resetentry::Fixture& f = resetentry::fixture(*shown);
  container::ProviderContainer& c = f.container;
  c.read(userProfileProvider);
  const XbDomainSubscription account = resetentry::entryAccount(shown->shown == resetentry::Shown::expired);
  // The ended sign-in: a revision the session never had.
  const int revision = c.read(authStateProvider.notifier())->session()->sessionGeneration() +
                       (shown->shown == resetentry::Shown::inert ? 1 : 0);
  const bool lastQuote = shown->shown == resetentry::Shown::lastQuote;
  async::detach([](QPointer<QWidget> at, ResetTrafficPage::Props props,
                   bool lastQuote) -> QCoro::Task<void> {
    if (!at) co_return;
    const std::function<QWidget*()> build = [&props, lastQuote] {
      auto* made = new ResetTrafficPage(props);
      // The second read fails: the first price stays, marked as the last quote.
      if (lastQuote) made->loadResetPrice();
      return made;
    };
    co_await showXbDialog(at, build, xbBrandColor());
  }(&root,
                                   ResetTrafficPage::Props{.container = &c,
                                                           .planId = 3,
                                                           .planName = account.planName,
                                                           .subscription = account,
                                                           .eligible = xbTrafficResetOffered,
                                                           .service = f.service,
                                                           .revision = revision,
                                                           .paymentPage = {},
                                                           .orderListPage = {},
                                                           .recovery = nullptr,
                                                           .lifecycle = nullptr,
                                                           .now = [] { return resetentry::kNow; }},
                                   lastQuote));
}

}  // namespace korvel::screens::entry
