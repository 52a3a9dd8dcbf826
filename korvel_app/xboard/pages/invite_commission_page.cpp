#include "korvel_app/xboard/pages/invite_commission_page.h"

#include <QHBoxLayout>
#include <QResizeEvent>
#include <QVBoxLayout>

#include "korvel_app/xboard/pages/commission_dialog_openers.h"
#include "korvel_app/xboard/pages/commission_read_view.h"
#include "korvel_app/xboard/pages/invite_commission_cards.h"
#include "korvel_app/xboard/pages/invite_commission_sections.h"
#include "korvel_app/xboard/providers/share_link_provider.h"
#include "korvel_app/xboard/widgets/xb_components.h"
#include "korvel_app/xboard/widgets/xb_kit.h"
#include "platform/container/container.h"

namespace korvel::xboard {

namespace {

// A refresh never creates an invite code, and never reads behind a money move.
QCoro::Task<void> refreshInvite(container::ProviderContainer* container) {
  const std::shared_ptr<CommissionSession> session = container->read(commissionSessionProvider);
  if (commissionWriteHeld(*session)) co_return;
  session->takeGenerationAllowance();
  co_await reloadCommissionRead(container, inviteInfoProvider);
}

void dropWidget(QWidget* widget) {
  if (!widget) return;
  widget->hide();
  widget->deleteLater();
}

// Empties `layout` and its nested layouts, keeping their widgets.
void clearLayout(QLayout* layout) {
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QLayout* inner = item->layout()) clearLayout(inner);
    delete item;
  }
}

}  // namespace

namespace detail {

InviteContent::InviteContent(container::ProviderContainer& container, const XbInviteInfo& info, QWidget* parent)
    : QWidget(parent), _container(&container), _info(info) {
  setObjectName(QStringLiteral("invite-content"));
  new QVBoxLayout(this);
  _recordsLabel = new XbGroupLabel(QStringLiteral("返佣记录"), this);
  _records = new RecordsEntry(container, this);
  _share = new ShareLinksSection(container, info.code, this);
  _tip = new PendingTip(this);
  _makeSections();
  _arrange(false);
}

void InviteContent::_makeSections() {
  container::ProviderContainer* c = _container;
  QPointer<InviteContent> self(this);
  _balance = new BalanceCard(
      _info,
      [self, c] {
        if (self) openCommissionTransfer(self, *c, self->_info);
      },
      [self, c] {
        if (self) openCommissionWithdrawal(self, *c);
      },
      this);
  _stats = new StatsGrid(_info, this);
  _code = new InviteCodeCard(*_container, _info.code, {}, this);
  _flow = new FlowSection(_info.commissionRate, this);
}

void InviteContent::setInfo(const XbInviteInfo& info) {
  if (info == _info) return;
  _info = info;
  dropWidget(_balance);
  dropWidget(_stats);
  dropWidget(_code);
  dropWidget(_flow);
  _makeSections();
  _share->setInviteCode(info.code);
  _arranged = false;
  _arrange(_wide);
}

void InviteContent::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const bool wide = width() >= kTwoColumnsFrom;
  if (wide != _wide) _arrange(wide);
}

void InviteContent::_arrange(bool wide) {
  if (_arranged && wide == _wide) return;
  _arranged = true;
  _wide = wide;
  auto* root = static_cast<QVBoxLayout*>(layout());
  clearLayout(root);
  root->setContentsMargins(16, 12, 16, 24);
  root->setSpacing(0);
  const auto column = [](std::initializer_list<QWidget*> widgets) {
    auto* rows = new QVBoxLayout;
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(12);
    for (QWidget* widget : widgets) rows->addWidget(widget);
    return rows;
  };
  if (wide) {
    auto* pair = new QHBoxLayout;
    pair->setSpacing(kColumnGap);
    QVBoxLayout* left = column({_balance, _stats, _tip, _recordsLabel, _records});
    left->addStretch(1);
    QVBoxLayout* right = column({_share, _code, _flow});
    right->addStretch(1);
    pair->addLayout(left, 1);
    pair->addLayout(right, 1);
    root->addLayout(pair);
  } else {
    root->addLayout(column({_balance, _stats, _tip, _share, _code, _flow, _recordsLabel, _records}));
  }
  root->addStretch(1);
  for (QWidget* widget : {static_cast<QWidget*>(_balance), static_cast<QWidget*>(_stats), _tip, _recordsLabel,
                          static_cast<QWidget*>(_records), static_cast<QWidget*>(_code), _flow})
    widget->show();
}

}  // namespace detail

InviteCommissionPage::InviteCommissionPage(container::ProviderContainer& container, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("invite-commission-page"));
  container::ProviderContainer* c = &container;
  _view = new CommissionReadView<XbInviteInfo>(container, watchCommissionRead(inviteInfoProvider),
                                               [c](const XbInviteInfo& info, QWidget* current) -> QWidget* {
                                                 if (auto* content = dynamic_cast<detail::InviteContent*>(current)) {
                                                   content->setInfo(info);
                                                   return content;
                                                 }
                                                 return new detail::InviteContent(*c, info);
                                               },
                                               {.refresh = [c] { return refreshInvite(c); },
                                                .errorLabel = QStringLiteral("加载邀请信息失败"),
                                                .skeletonKind = models::XbSkeletonKind::invite,
                                                .onPullRefresh =
                                                    [c] {
                                                      if (!c->read(shareLinkProvider).isLoading())
                                                        c->invalidate(shareLinkProvider);
                                                      if (!c->read(commissionRecordsProvider).isLoading())
                                                        c->invalidate(commissionRecordsProvider);
                                                    }});
  _scaffold = new XbBrandScaffold({.title = QStringLiteral("邀请返佣"), .body = _view, .maxWidth = kMaxWidth}, this);
}

detail::InviteContent* InviteCommissionPage::content() const {
  return dynamic_cast<detail::InviteContent*>(_view->content());
}

void InviteCommissionPage::resizeEvent(QResizeEvent*) { _scaffold->setGeometry(rect()); }

}  // namespace korvel::xboard
