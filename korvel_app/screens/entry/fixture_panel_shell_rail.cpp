// The panel shell's navigation and page frames: the rail with its account chip in each state,
// the bottom bar with each tab selected, the friendly error view under a boundary and outside
// every one, and the content header with its pill, trailing piece and maximum width.

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <memory>
#include <stdexcept>
#include <vector>

#include "korvel_app/screens/entry/screens_entry.h"
#include "korvel_app/xboard/models/xb_domain_error.h"
#include "korvel_app/xboard/models/xb_notice.h"
#include "korvel_app/xboard/providers/auth_state_provider.h"
#include "korvel_app/xboard/providers/notice_providers.h"
#include "korvel_app/xboard/providers/user_profile_provider.h"
#include "korvel_app/xboard/shell/widgets/xb_content_header.h"
#include "korvel_app/xboard/shell/widgets/xb_error_boundary.h"
#include "korvel_app/xboard/shell/widgets/xb_nav_rail.h"
#include "korvel_app/xboard/widgets/xb_kit.h"
#include "korvel_app/xboard/widgets/xb_notices.h"
#include "platform/async/completer.h"
#include "platform/container/container.h"

namespace korvel::screens::entry {

namespace {

using namespace xboard;

// The moment the chips read their expiry against: 1 March 2027, noon.
DateTime entryNow() { return *DateTime::parse("2027-03-01T12:00:00"); }

enum class ChipState { signedOut, loading, failed, withExpiry, withoutExpiry, expired };

// The sign-in and the account read of one chip; each chip keeps its own for the life of the page.
struct ChipServices {
  AuthState auth = AuthState::authenticated;
  ChipState state;
  async::Completer<void> never;
  std::unique_ptr<container::ProviderContainer> container;
};

XbDomainSubscription entryAccount(ChipState state) {
  XbDomainSubscription account{.email = "lin.wei@example.com", .totalBytes = 200LL << 30, .usedBytes = 73LL << 30};
  switch (state) {
    case ChipState::withExpiry:
      account.planName = "高级套餐 🚀";
      account.expiredAt = *DateTime::parse("2027-03-07T20:00:00");
      break;
    case ChipState::withoutExpiry: break;
    case ChipState::expired:
      account.planName = "月付基础版";
      account.usedBytes = 260LL << 30;
      account.expiredAt = *DateTime::parse("2027-02-27T09:00:00");
      break;
    default: break;
  }
  return account;
}

ChipServices& chipServices(ChipState state) {
  static std::vector<std::unique_ptr<ChipServices>> all;
  auto made = std::make_unique<ChipServices>();
  ChipServices* services = made.get();
  services->state = state;
  services->auth = state == ChipState::signedOut ? AuthState::unauthenticated : AuthState::authenticated;
  services->container = std::make_unique<container::ProviderContainer>(std::vector<container::Override>{
      authStateProvider.overrideWithBuild([services](container::Ref, AuthStateHolder&) { return services->auth; }),
      userProfileProvider.overrideWithBuild([services](container::Ref) -> QCoro::Task<XbDomainSubscription> {
        if (services->state == ChipState::loading) co_await services->never;
        if (services->state == ChipState::failed)
          throw XbNetwork("offline", panelkit::NetworkErrorKind::connectionFailed);
        co_return entryAccount(services->state);
      })});
  all.push_back(std::move(made));
  return *services;
}

// Six rails side by side, each with another chip and another entry selected.
QWidget* railsBody() {
  auto* body = new QWidget;
  auto* row = new QHBoxLayout(body);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(12);
  const ChipState states[] = {ChipState::signedOut,  ChipState::loading,       ChipState::failed,
                              ChipState::withExpiry, ChipState::withoutExpiry, ChipState::expired};
  int selected = 0;
  for (ChipState state : states) {
    row->addWidget(new XbNavRail({.container = chipServices(state).container.get(),
                                  .selectedIndex = selected++ % 5,
                                  .now = [] { return entryNow(); }}));
  }
  row->addStretch(1);
  return body;
}

// The bar with each of its four tabs selected, over a narrow page.
QWidget* barsBody() {
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 16, 0, 16);
  column->setSpacing(16);
  for (int i = 0; i < kXbBottomBarItemCount; ++i) column->addWidget(new XbBottomBar({.selectedIndex = i}));
  column->addStretch(1);
  return body;
}

// The error view of a failing shop page beside one outside every boundary.
QWidget* fallbacksBody() {
  auto* body = new QWidget;
  auto* row = new QHBoxLayout(body);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  row->addWidget(new XbErrorBoundary(QStringLiteral("商店"), []() -> QWidget* { throw std::runtime_error("entry"); }), 1);
  row->addWidget(XbErrorBoundary::friendlyErrorWidgetBuilder(nullptr), 1);
  return body;
}

// The notices of the header's pill: one unread.
container::ProviderContainer& noticeServices() {
  static container::ProviderContainer services{
      {noticeStateProvider.overrideWithBuild([](container::Ref) -> QCoro::Task<std::shared_ptr<const XbNoticeState>> {
         std::vector<XbNotice> notices{
             XbNotice{1, "维护通知", "<p>今晚维护</p>", *DateTime::parse("2027-02-28T09:00:00"), 100}};
         co_return std::make_shared<const XbNoticeState>(XbNoticeState{notices, true, QStringLiteral("u1")});
       }),
       authStateProvider.overrideWithBuild([](container::Ref, AuthStateHolder&) { return AuthState::authenticated; })}};
  return services;
}

// A header with the notice pill and a trailing note, one kept to 640 in the middle, and one
// with a long title cut short beside its trailing piece.
QWidget* headersBody() {
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(24);
  auto note = [](const QString& text) { return new XbLabel(text, {.size = 13, .ink = XbInk::textSecondary}); };
  column->addWidget(new XbContentHeader({.title = QStringLiteral("首页"),
                                         .pill = new XbNoticePill({.container = &noticeServices()}),
                                         .trailing = note(QStringLiteral("更新于 09:30"))}));
  column->addWidget(
      new XbContentHeader({.title = QStringLiteral("节点"), .trailing = note(QStringLiteral("共 24 条线路")), .maxWidth = 640}));
  column->addWidget(new XbContentHeader({.title = QStringLiteral("商店里的全部套餐与流量包，按周期与价格排列，长标题在此处截断"),
                                         .trailing = note(QStringLiteral("6 个套餐")),
                                         .maxWidth = 520}));
  column->addStretch(1);
  return body;
}

}  // namespace

bool isPanelShellRailPage(EntryPage page) {
  switch (page) {
    case EntryPage::panelShellRail:
    case EntryPage::panelShellBar:
    case EntryPage::panelShellFallback:
    case EntryPage::panelShellHeader: return true;
    default: return false;
  }
}

QWidget* makePanelShellRailPage(EntryPage page) {
  switch (page) {
    case EntryPage::panelShellRail: return makePanelBackground(railsBody());
    case EntryPage::panelShellBar: return makePanelBackground(barsBody());
    case EntryPage::panelShellFallback: return makePanelBackground(fallbacksBody());
    default: return makePanelBackground(headersBody());
  }
}

}  // namespace korvel::screens::entry
