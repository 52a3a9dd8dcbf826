// The panel's account tab, 560 and 1280 wide: a guest; accounts with normal, high and expired
// usage and a long-term plan; the skeleton while the account loads; and the last account with
// the sync notice after a failed read, with the commission badge.

#include "korvel_app/screens/entry/screens_entry.h"
#include "korvel_app/providers/state_notifier.h"
#include "korvel_app/xboard/models/xb_domain_error.h"
#include "korvel_app/xboard/models/xb_invite.h"
#include "korvel_app/xboard/providers/auth_state_provider.h"
#include "korvel_app/xboard/providers/user_profile_provider.h"
#include "korvel_app/xboard/providers/xboard_providers.h"
#include "korvel_app/xboard/shell/tabs/mine/mine_tab.h"
#include "korvel_app/xboard/shell/tabs/mine/xb_account_card.h"
#include "korvel_app/xboard/widgets/xb_theme.h"
#include "platform/async/completer.h"
#include "platform/container/container.h"

namespace korvel::screens::entry {

namespace mineentry {

using namespace xboard;

enum class Who { guest, normal, high, expired, longTerm, loading, stale };

// The pictures' moment, so that their dates and days left stay the same from run to run.
DateTime pinnedNow() { return *DateTime::parse("2026-03-10T08:00:00Z"); }

XbDomainSubscription accountOf(Who who) {
  XbDomainSubscription account;
  account.email = "ada.lovelace@example.org";
  account.planName = "🚀 专业套餐";
  account.planId = 2;
  account.totalBytes = 200LL << 30;
  account.usedBytes = 46LL << 30;
  account.expiredAt = pinnedNow().add(std::chrono::hours(24 * 40 + 5));
  account.resetDay = 12;
  switch (who) {
    case Who::high: account.usedBytes = 189LL << 30; break;
    case Who::expired:
      account.expiredAt = pinnedNow().add(-std::chrono::hours(24 * 3));
      account.resetDay = std::nullopt;
      break;
    case Who::longTerm:
      account.planName = "终身套餐";
      account.expiredAt = std::nullopt;
      account.resetDay = std::nullopt;
      account.nextResetAt = pinnedNow().add(std::chrono::hours(24 * 9 + 3));
      break;
    default: break;
  }
  return account;
}

QCoro::Task<XbDomainSubscription> neverAnswers() {
  // The account that never arrives: the skeleton stays.
  static async::Completer<void> never;
  co_await never.future();
  co_return XbDomainSubscription{};
}

container::ProviderContainer* mineContainer(Who who) {
  std::vector<container::Override> overrides{
      providers::seededWith(authStateProvider, who == Who::guest ? AuthState::unauthenticated : AuthState::authenticated),
      userProfileProvider.overrideWithBuild([who](container::Ref) -> QCoro::Task<XbDomainSubscription> {
        if (who == Who::loading) return neverAnswers();
        return [](Who who) -> QCoro::Task<XbDomainSubscription> {
          if (who == Who::stale) throw XbNetwork("offline", panelkit::NetworkErrorKind::connectionFailed);
          co_return accountOf(who);
        }(who);
      }),
      rebateRateProvider.overrideWithBuild([who](container::Ref) -> QCoro::Task<std::optional<std::int64_t>> {
        co_return who == Who::guest ? std::nullopt : std::optional<std::int64_t>(20);
      }),
      diskDisplayProvider.overrideWithBuild(
          [](container::Ref) -> QCoro::Task<std::optional<AccountDisplay>> { co_return std::nullopt; }),
  };
  if (who == Who::stale) {
    overrides.push_back(staleAccountDisplayProvider.overrideWithBuild(
        [](container::Ref) -> std::optional<XbDomainSubscription> { return accountOf(Who::normal); }));
  }
  auto* made = new container::ProviderContainer(std::move(overrides));
  made->read(bootstrapReadyProvider.notifier())->set(true);
  return made;
}

container::ProviderContainer* containerFor(Who who) {
  // Made once for the program: the pictures of both brightnesses read the same state. The map
  // lives as long as they do: destroyed at the exit, it would leave them unreachable.
  static auto& made = *new std::map<Who, container::ProviderContainer*>;
  auto [at, added] = made.try_emplace(who, nullptr);
  if (added) at->second = mineContainer(who);
  return at->second;
}

struct MinePageCase {
  EntryPage page;
  Who who;
  int width;
};
constexpr MinePageCase kMinePages[] = {
    {EntryPage::panelMineGuest560, Who::guest, 560},       {EntryPage::panelMineGuest1280, Who::guest, 1280},
    {EntryPage::panelMineNormal560, Who::normal, 560},     {EntryPage::panelMineNormal1280, Who::normal, 1280},
    {EntryPage::panelMineHigh560, Who::high, 560},         {EntryPage::panelMineHigh1280, Who::high, 1280},
    {EntryPage::panelMineExpired560, Who::expired, 560},   {EntryPage::panelMineExpired1280, Who::expired, 1280},
    {EntryPage::panelMineLongTerm560, Who::longTerm, 560}, {EntryPage::panelMineLongTerm1280, Who::longTerm, 1280},
    {EntryPage::panelMineSkeleton560, Who::loading, 560},  {EntryPage::panelMineSkeleton1280, Who::loading, 1280},
    {EntryPage::panelMineStale560, Who::stale, 560},       {EntryPage::panelMineStale1280, Who::stale, 1280},
};

const MinePageCase* caseOf(EntryPage page) { return entryCaseOf(kMinePages, page); }

}  // namespace mineentry

bool isPanelMinePage(EntryPage page) { return mineentry::caseOf(page); }

QSize panelMinePageSize(EntryPage page) {
  const mineentry::MinePageCase* shown = mineentry::caseOf(page);
  return {shown ? shown->width : 560, shown && shown->width < 840 ? 1160 : 860};
}

QWidget* makePanelMinePage(EntryPage page) {
  const mineentry::MinePageCase* shown = mineentry::caseOf(page);
  // Not the current tab: the card shows its figures whole rather than counting up.
  auto* tab = new xboard::MineTab(*mineentry::containerFor(shown->who),
                                  {.active = false, .now = mineentry::pinnedNow, .supportConfigured = true});
  return new xboard::XbBrandTheme(xboard::xbBrandColor(), tab);
}

}  // namespace korvel::screens::entry
