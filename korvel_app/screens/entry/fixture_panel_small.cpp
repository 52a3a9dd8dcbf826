// The panel's small components over made-up addresses, reads and traffic: the support chat's
// recovery dialog for a missing runtime and for a slow start, the share-links card with one and
// with two addresses, the home screen's sync notices and its speed tiles.

#include <QVBoxLayout>

#include "brisel_ui/app/app.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/screens/entry/screens_entry.h"
#include "korvel_app/xboard/models/xb_domain_error.h"
#include "korvel_app/xboard/providers/notice_providers.h"
#include "korvel_app/xboard/providers/user_profile_provider.h"
#include "korvel_app/xboard/providers/xboard_connectivity_provider.h"
#include "korvel_app/xboard/widgets/xb_components.h"
#include "korvel_app/xboard/widgets/xb_home_sync_notice.h"
#include "korvel_app/xboard/widgets/xb_kit.h"
#include "korvel_app/xboard/widgets/xb_share_link_row.h"
#include "korvel_app/xboard/widgets/xb_sheet.h"
#include "korvel_app/xboard/widgets/xb_speed_tiles.h"
#include "korvel_app/xboard/widgets/xb_support_row.h"
#include "korvel_app/xboard/widgets/xb_theme.h"
#include "platform/async/detach.h"
#include "platform/container/container.h"

namespace korvel::screens::entry {

namespace {

using namespace xboard;

// The mine tab's support row under the dialog that explains why the chat did not open.
QWidget* recoveryBackdrop() {
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 12, 0, 0);
  column->addWidget(new XbGroupLabel(QStringLiteral("帮助与支持")));
  column->addWidget(new XbListCard({new XbSupportRow({})}));
  column->addStretch(1);
  return new XbBrandScaffold({.title = QStringLiteral("我的"), .body = body});
}

// What the two reads answer in one of the notice's containers, and whether the interface is gone.
struct SyncState {
  bool accountFails;
  bool noticesFail;
  bool offline;
};

container::ProviderContainer* syncContainer(SyncState state) {
  auto* made = new container::ProviderContainer(
      {userProfileProvider.overrideWithBuild([state](container::Ref) -> QCoro::Task<XbDomainSubscription> {
         if (state.accountFails) throw XbNetwork("offline", panelkit::NetworkErrorKind::connectionFailed);
         co_return XbDomainSubscription{};
       }),
       noticeStateProvider.overrideWithBuild([state](container::Ref) -> QCoro::Task<std::shared_ptr<const XbNoticeState>> {
         if (state.noticesFail) throw XbServer("down", 503);
         co_return std::make_shared<const XbNoticeState>();
       })});
  made->read(interfaceUnavailableProvider.notifier())->set(state.offline);
  return made;
}

// A container whose core reported one traffic sample, or none.
container::ProviderContainer* trafficContainer(std::optional<models::Traffic> sample) {
  auto* made = new container::ProviderContainer;
  if (sample) made->read(providers::trafficsProvider.notifier())->add(*sample);
  return made;
}

QWidget* homeCardsBody() {
  // Made once for the program: the pictures of both brightnesses read the same state.
  static container::ProviderContainer* bothFailed = syncContainer({true, true, false});
  static container::ProviderContainer* noticesOffline = syncContainer({false, true, true});
  static container::ProviderContainer* flowing = trafficContainer(models::Traffic{.up = 62'500, .down = 12'437'500});
  static container::ProviderContainer* idle = trafficContainer(std::nullopt);

  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 12, 0, 0);
  column->setSpacing(10);
  column->addWidget(new XbGroupLabel(QStringLiteral("同步提示")));
  column->addWidget(new XbHomeSyncNotice(*bothFailed, false));
  column->addWidget(new XbHomeSyncNotice(*noticesOffline, true));
  column->addWidget(new XbGroupLabel(QStringLiteral("速度与延迟")));
  column->addWidget(new xboard::detail::SpeedTilesDesktop(*flowing, 480));
  column->addWidget(new xboard::detail::SpeedTilesDesktop(*idle, std::nullopt));
  column->addStretch(1);
  return new XbBrandScaffold({.title = QStringLiteral("首页"), .body = body});
}

QWidget* shareLinksBody() {
  // Copying would leave the picture; these copy nowhere.
  const auto keep = [](QString) -> QCoro::Task<bool> { co_return true; };
  const auto quiet = [](const QString&, bool) {};
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 12, 0, 0);
  column->setSpacing(10);
  column->addWidget(new XbGroupLabel(QStringLiteral("分享链接 · 复制下载各种平台的客户端")));
  column->addWidget(new XbShareLinksCard(QStringLiteral("https://dl.example.com/korvel"),
                                         QStringLiteral("https://mirror.example.net/downloads/korvel-client"),
                                         QStringLiteral("KV8Q2M"), keep, quiet));
  column->addWidget(new XbGroupLabel(QStringLiteral("仅主要地址")));
  column->addWidget(new XbShareLinksCard(QStringLiteral("https://dl.example.com/korvel"), QString(), std::nullopt, keep,
                                         quiet));
  column->addStretch(1);
  return new XbBrandScaffold({.title = QStringLiteral("分享好友"), .body = body});
}

}  // namespace

bool isPanelSmallPage(EntryPage page) {
  switch (page) {
    case EntryPage::panelRecoveryRuntime:
    case EntryPage::panelRecoveryNetwork:
    case EntryPage::panelShareLinks:
    case EntryPage::panelHomeCards: return true;
    default: return false;
  }
}

QWidget* makePanelSmallPage(EntryPage page) {
  switch (page) {
    case EntryPage::panelShareLinks: return shareLinksBody();
    case EntryPage::panelHomeCards: return homeCardsBody();
    default: return recoveryBackdrop();
  }
}

void openPanelSmallOverlay(EntryPage page, brisel::BriselApp& root) {
  if (page != EntryPage::panelRecoveryRuntime && page != EntryPage::panelRecoveryNetwork) return;
  const models::CrispChatFailure failure = page == EntryPage::panelRecoveryRuntime
                                               ? models::CrispChatFailure::webView2Unavailable
                                               : models::CrispChatFailure::startupTimeout;
  async::detach([](QWidget* at, models::CrispChatFailure failure) -> QCoro::Task<void> {
    QCoro::Task<QVariant> showing =
        showXbDialog(at, [failure] { return new CrispRecoveryDialog(failure, {}); }, xbBrandColor());
    co_await std::move(showing);
  }(&root, failure));
}

}  // namespace korvel::screens::entry
