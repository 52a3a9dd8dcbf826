#include "korvel_app/xboard/pages/share_page.h"

#include <QHBoxLayout>
#include <QResizeEvent>
#include <QVBoxLayout>

#include "korvel_app/screens/components/app_glyphs.h"
#include "korvel_app/xboard/pages/commission_glyphs.h"
#include "korvel_app/xboard/pages/commission_read_view.h"
#include "korvel_app/xboard/providers/share_link_provider.h"
#include "korvel_app/xboard/widgets/xb_components.h"
#include "korvel_app/xboard/widgets/xb_kit.h"
#include "korvel_app/xboard/widgets/xb_share_link_row.h"
#include "korvel_app/xboard/widgets/xb_states.h"
#include "platform/container/container.h"
#include "platform/container/widget_watcher.h"

namespace korvel::xboard {

namespace {

const QString kNoAddress = QStringLiteral("暂无分享地址");

bool isPreparing(const std::exception_ptr& error) {
  if (!error) return false;
  try {
    std::rethrow_exception(error);
  } catch (const ShareServicePreparing&) {
    return true;
  } catch (...) {
    return false;
  }
}

QWidget* centredLine(const QString& text) {
  auto* box = new QWidget;
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(24, 24, 24, 24);
  column->addStretch(1);
  column->addWidget(
      new XbLabel(text, {.size = 14, .weight = 500, .ink = XbInk::textSecondary, .alignment = Qt::AlignHCenter}));
  column->addStretch(1);
  box->setAccessibleName(text);
  return box;
}

// The info mark and the advice under the addresses.
QWidget* shareHint() {
  auto* row = new QWidget;
  row->setObjectName(QStringLiteral("share-hint"));
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(4, 0, 4, 0);
  line->setSpacing(8);
  line->addWidget(new XbIconBadge({.icon = screens::glyphs::info(),
                                   .size = 18,
                                   .radius = 0,
                                   .background = brisel::Color(0x00000000),
                                   .iconSize = 16,
                                   .ink = XbInk::textSecondary}),
                  0, Qt::AlignTop);
  line->addWidget(
      new XbLabel(QStringLiteral("复制链接发给好友，好友通过链接下载安装客户端，包括 Windows、iOS、Android、"
                                 "Mac、Linux 平台的各种客户端。"),
                  {.size = 13, .ink = XbInk::textSecondary, .lineHeight = 1.5}),
      1);
  return row;
}

// A link the service has not set up: the empty state on wide windows, a compact column on narrow
// ones; chosen again whenever the window crosses the width.
class NoShareAddress : public QWidget {
 public:
  NoShareAddress() {
    setObjectName(QStringLiteral("share-none"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    new QVBoxLayout(this);
    layout()->setContentsMargins(0, 0, 0, 0);
  }
  bool isWide() const { return _wide && *_wide; }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    const bool wide = window()->width() >= ShareFriendPage::kWideFrom;
    if (_wide == wide) return;
    _wide = wide;
    if (_shown) {
      _shown->hide();
      _shown->deleteLater();
    }
    _shown = wide ? wideState() : narrowState();
    layout()->addWidget(_shown);
    _shown->show();
  }

 private:
  static QWidget* wideState() {
    auto* state = new XbEmptyState({.icon = commissionglyphs::linkOff(),
                                    .title = kNoAddress,
                                    .message = QStringLiteral("管理员尚未配置分享落地页，请稍后再试。")});
    state->setObjectName(QStringLiteral("share-none-wide"));
    return state;
  }
  static QWidget* narrowState() {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("share-none-narrow"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(24, 48, 24, 24);
    column->setSpacing(0);
    column->addWidget(new XbIconBadge({.icon = commissionglyphs::linkOff(),
                                       .size = 64,
                                       .radius = 20,
                                       .iconSize = 30,
                                       .ink = XbInk::primary,
                                       .tinted = true}),
                      0, Qt::AlignHCenter);
    column->addSpacing(16);
    column->addWidget(new XbLabel(kNoAddress, {.size = 17, .weight = 700, .alignment = Qt::AlignHCenter}));
    column->addSpacing(8);
    column->addWidget(
        new XbLabel(QStringLiteral("管理员尚未配置分享落地页，\n请稍后再试。"),
                    {.size = 14, .ink = XbInk::textSecondary, .lineHeight = 1.6, .alignment = Qt::AlignHCenter}));
    column->addStretch(1);
    return box;
  }

  std::optional<bool> _wide;
  QWidget* _shown = nullptr;
};

}  // namespace

ShareFriendPage::ShareFriendPage(container::ProviderContainer& container, QWidget* parent)
    : QWidget(parent), _container(&container) {
  setObjectName(QStringLiteral("share-friend-page"));
  _host = new QWidget;
  auto* layout = new QVBoxLayout(_host);
  layout->setContentsMargins(0, 0, 0, 0);
  _scaffold = new XbBrandScaffold({.title = QStringLiteral("分享好友"), .body = _host}, this);
  _watcher = new container::WidgetWatcher(this, container, [this] { _refresh(); });
  _watcher->refreshNow();
}

void ShareFriendPage::resizeEvent(QResizeEvent*) { _scaffold->setGeometry(rect()); }

void ShareFriendPage::_refresh() {
  const container::AsyncValue<XbShareLink> value = _watcher->watch(shareLinkProvider);
  if (isPreparing(value.error())) {
    if (_view) {
      _view->hide();
      _view->deleteLater();
      _view = nullptr;
    }
    if (!_preparing) {
      _preparing = centredLine(QStringLiteral("分享服务准备中…"));
      _preparing->setObjectName(QStringLiteral("share-preparing"));
      _host->layout()->addWidget(_preparing);
    }
    return;
  }
  if (_preparing) {
    _preparing->hide();
    _preparing->deleteLater();
    _preparing = nullptr;
  }
  if (_view) return;
  container::ProviderContainer* c = _container;
  _view = new CommissionReadView<XbShareLink>(*_container, watchCommissionRead(shareLinkProvider),
                                              [](const XbShareLink& link, QWidget*) { return makeContent(link); },
                                              {.refresh = [c] { return reloadCommissionRead(c, shareLinkProvider); },
                                               .errorLabel = QStringLiteral("加载分享地址失败"),
                                               .skeletonKind = models::XbSkeletonKind::list});
  _host->layout()->addWidget(_view);
}

QWidget* ShareFriendPage::makeContent(const XbShareLink& link) {
  if (!link.enabled) return new NoShareAddress;
  auto* outer = new QWidget;
  outer->setObjectName(QStringLiteral("share-links"));
  auto* centre = new QHBoxLayout(outer);
  centre->setContentsMargins(16, 16, 16, 24);
  auto* column = new QWidget;
  column->setMaximumWidth(440);
  auto* rows = new QVBoxLayout(column);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(8);
  rows->addWidget(new XbGroupLabel(QStringLiteral("分享链接 · 复制下载各种平台的客户端")));
  rows->addWidget(new XbShareLinksCard(QString::fromStdString(link.primaryUrl), QString::fromStdString(link.backupUrl),
                                       std::nullopt));
  rows->addSpacing(4);
  rows->addWidget(shareHint());
  rows->addStretch(1);
  centre->addStretch(1);
  centre->addWidget(column, 100);
  centre->addStretch(1);
  return outer;
}

}  // namespace korvel::xboard
