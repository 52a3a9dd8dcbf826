// The invitation pages: the invitation page 560 and 1280 wide with a code and its share links,
// and without a code while the share links are being prepared or failed; the commission records
// and their empty state; the share page with a link, and without one wide and narrow.

#include "korvel_app/providers/state_notifier.h"
#include "korvel_app/screens/entry/screens_entry.h"
#include "korvel_app/xboard/models/xb_domain_error.h"
#include "korvel_app/xboard/pages/commission_records_page.h"
#include "korvel_app/xboard/pages/invite_commission_page.h"
#include "korvel_app/xboard/pages/share_page.h"
#include "korvel_app/xboard/providers/auth_state_provider.h"
#include "korvel_app/xboard/providers/invite_provider.h"
#include "korvel_app/xboard/providers/share_link_provider.h"
#include "korvel_app/xboard/providers/xboard_connectivity_provider.h"
#include "korvel_app/xboard/providers/xboard_service_providers.h"
#include "korvel_app/xboard/tests/providers/scripted_service.h"
#include "platform/container/container.h"

namespace korvel::screens::entry {

namespace inviteentry {

using namespace xboard;

enum class Screen { invite, records, share };
enum class Links { shown, preparing, failed, none };

struct InviteCase {
  EntryPage page;
  Screen screen;
  int width;
  bool code = true;
  Links links = Links::shown;
  bool records = true;
};
constexpr InviteCase kInvitePages[] = {
    {EntryPage::panelInviteCode560, Screen::invite, 560},
    {EntryPage::panelInviteCode1280, Screen::invite, 1280},
    {EntryPage::panelInviteNoCodePreparing560, Screen::invite, 560, false, Links::preparing},
    {EntryPage::panelInviteNoCodeFailed1280, Screen::invite, 1280, false, Links::failed},
    {EntryPage::panelInviteRecords560, Screen::records, 560},
    {EntryPage::panelInviteRecordsEmpty560, Screen::records, 560, true, Links::shown, false},
    {EntryPage::panelShareLink560, Screen::share, 560},
    {EntryPage::panelShareNone1280, Screen::share, 1280, true, Links::none},
    {EntryPage::panelShareNone560, Screen::share, 560, true, Links::none},
};

const InviteCase* caseOf(EntryPage page) { return entryCaseOf(kInvitePages, page); }

// The case the providers answer for: the picture being made.
const InviteCase*& current() {
  static const InviteCase* shown = &kInvitePages[0];
  return shown;
}

XbInviteInfo inviteInfo() {
  XbInviteInfo info;
  if (current()->code) info.code = "KV8H2Q5M";
  info.registeredCount = 18;
  info.pendingCommissionYuan = 36.9;
  info.totalCommissionYuan = 1286.4;
  info.commissionRate = 20;
  info.commissionBalanceYuan = 268.5;
  info.balanceYuan = 42;
  return info;
}

List<XbCommissionRecord> records() {
  if (!current()->records) return {};
  const auto at = [](const char* time) { return *DateTime::parse(time); };
  return List<XbCommissionRecord>(std::vector<XbCommissionRecord>{
      {.id = 305, .amountYuan = 39.8, .createdAt = at("2025-03-08T14:20:00")},
      {.id = 298, .amountYuan = 5.98, .createdAt = at("2025-03-02T09:05:00")},
      {.id = 276, .amountYuan = 119.6, .createdAt = at("2025-02-11T21:47:00")},
      {.id = 240, .amountYuan = 0.5, .createdAt = at("2025-01-20T08:00:00")},
  });
}

XbShareLink shareLink() {
  switch (current()->links) {
    case Links::preparing:
      throw ShareServicePreparing();
    case Links::failed:
      throw XbServer("服务暂时不可用", 503);
    case Links::none:
      return XbShareLink{};
    case Links::shown:
      break;
  }
  return XbShareLink{.enabled = true,
                     .primaryUrl = "https://download.example.com/r/korvel",
                     .backupUrl = "https://mirror.example.net/r/korvel"};
}

struct Fixture {
  std::shared_ptr<xboard::testing::ScriptedService> service = std::make_shared<xboard::testing::ScriptedService>();
  container::ProviderContainer container{{
      providers::seededWith(authStateProvider, AuthState::authenticated),
      isOfflineProvider.overrideWithBuild([](container::Ref) { return false; }),
      xboardServiceProvider.overrideWithBuild(
          [service = service](container::Ref) -> std::shared_ptr<XboardService> { return service; }),
      inviteInfoProvider.overrideWithBuild([](container::Ref) -> QCoro::Task<XbInviteInfo> { co_return inviteInfo(); }),
      commissionRecordsProvider.overrideWithBuild(
          [](container::Ref) -> QCoro::Task<List<XbCommissionRecord>> { co_return records(); }),
      shareLinkProvider.overrideWithBuild([](container::Ref) -> QCoro::Task<XbShareLink> { co_return shareLink(); }),
  }};
};

Fixture& fixture() {
  // Made once for the program: the pictures of both brightnesses read the same state.
  static Fixture* made = new Fixture;
  return *made;
}

}  // namespace inviteentry

bool isPanelInvitePage(EntryPage page) { return inviteentry::caseOf(page) != nullptr; }

QSize panelInvitePageSize(EntryPage page) {
  const inviteentry::InviteCase* shown = inviteentry::caseOf(page);
  if (!shown) return {560, 1180};
  if (shown->screen == inviteentry::Screen::invite) return {shown->width, shown->width < 700 ? 1260 : 700};
  return {shown->width, shown->width < 700 ? 900 : 760};
}

QWidget* makePanelInvitePage(EntryPage page) {
  using namespace xboard;
  using inviteentry::Screen;
  const inviteentry::InviteCase* shown = inviteentry::caseOf(page);
  inviteentry::current() = shown;
  container::ProviderContainer& c = inviteentry::fixture().container;
  // The page made now reads this picture's case.
  c.invalidate(inviteInfoProvider);
  c.invalidate(commissionRecordsProvider);
  c.invalidate(shareLinkProvider);
  switch (shown->screen) {
    case Screen::invite:
      return new InviteCommissionPage(c);
    case Screen::records:
      return new CommissionRecordsPage(c);
    case Screen::share:
      return new ShareFriendPage(c);
  }
  return new QWidget;
}

}  // namespace korvel::screens::entry
