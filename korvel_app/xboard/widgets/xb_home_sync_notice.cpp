#include "korvel_app/xboard/widgets/xb_home_sync_notice.h"

#include <QEvent>
#include <QVBoxLayout>

#include "korvel_app/xboard/providers/notice_providers.h"
#include "korvel_app/xboard/providers/user_profile_provider.h"
#include "korvel_app/xboard/providers/xboard_connectivity_provider.h"
#include "korvel_app/xboard/widgets/xb_glyphs.h"
#include "korvel_app/xboard/widgets/xb_plan_details.h"
#include "platform/container/widget_watcher.h"

namespace korvel::xboard {

std::optional<XbSyncNoticeContent> homeSyncNoticeContent(const XbSyncNoticeInputs& in) {
  if (!in.accountFailed && !in.noticesFailed) return std::nullopt;
  const bool both = in.accountFailed && in.noticesFailed;
  const bool refreshing = (in.accountFailed && in.accountLoading) || (in.noticesFailed && in.noticesLoading);
  XbSyncNoticeContent content;
  content.title = both                ? QStringLiteral("资料暂未更新")
                  : in.accountFailed ? QStringLiteral("账号资料暂未更新")
                                     : QStringLiteral("公告暂未更新");
  content.message = in.offline ? QStringLiteral("请连接网络后刷新")
                    : both     ? QStringLiteral("账号资料和公告未能同步")
                               : QStringLiteral("未能同步，可稍后刷新");
  content.actionLabel = refreshing ? QStringLiteral("刷新中") : QStringLiteral("刷新");
  content.actionEnabled = !in.offline && !refreshing;
  return content;
}

XbHomeSyncNotice::XbHomeSyncNotice(container::ProviderContainer& container, bool compact, QWidget* parent)
    : QWidget(parent), _compact(compact) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  _hiddenByItself = true;
  hide();
  _providers = new container::WidgetWatcher(this, container, [this] { _refresh(); });
  _providers->refreshNow();
}

void XbHomeSyncNotice::_refresh() {
  const auto account = _providers->watch(userProfileProvider);
  const auto notices = _providers->watch(noticeStateProvider);
  const bool offline = _providers->watch(interfaceUnavailableProvider);
  std::optional<XbSyncNoticeContent> next = homeSyncNoticeContent({.accountFailed = account.hasError(),
                                                                   .accountLoading = account.isLoading(),
                                                                   .noticesFailed = notices.hasError(),
                                                                   .noticesLoading = notices.isLoading(),
                                                                   .offline = offline});
  if (next == _content && (_card || !next)) return;
  _content = std::move(next);
  if (_card) {
    layout()->removeWidget(_card);
    _card->hide();
    _card->deleteLater();
    _card = nullptr;
  }
  if (!_content) {
    // Hidden explicitly, so that it stays hidden when its parent is shown.
    _hiddenByItself = true;
    hide();
    return;
  }
  XbPlanNoticeCard::Props props{.title = _content->title,
                                .message = _content->message,
                                .actionLabel = _content->actionLabel,
                                .icon = glyphs::schedule(),
                                .critical = false,
                                .compact = _compact};
  if (_content->actionEnabled) props.onAction = [this] { _refreshFailedReads(); };
  _card = new XbPlanNoticeCard(std::move(props), this);
  layout()->addWidget(_card);
  _showAgain();
}

void XbHomeSyncNotice::_showAgain() {
  // Without a parent a shown widget would be a window of its own: it waits for one.
  if (!_card || !_hiddenByItself || !parentWidget()) return;
  _hiddenByItself = false;
  show();
}

bool XbHomeSyncNotice::event(QEvent* event) {
  const bool handled = QWidget::event(event);
  if (event->type() == QEvent::ParentChange) _showAgain();
  return handled;
}

void XbHomeSyncNotice::_refreshFailedReads() {
  container::ProviderContainer& container = _providers->container();
  const auto account = container.read(userProfileProvider);
  if (account.hasError() && !account.isLoading()) container.invalidate(userProfileProvider);
  const auto notices = container.read(noticeStateProvider);
  if (notices.hasError() && !notices.isLoading()) container.invalidate(noticeStateProvider);
}

}  // namespace korvel::xboard
