#include "korvel_app/xboard/pages/commission_pending_review.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPointer>
#include <QVBoxLayout>
#include <utility>

#include "brisel_ui/controls/common_button.h"
#include "brisel_ui/core/scope.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/xboard/pages/commission_write_guard.h"
#include "korvel_app/xboard/providers/invite_provider.h"
#include "korvel_app/xboard/services/xboard_service.h"
#include "korvel_app/xboard/widgets/xb_components.h"
#include "korvel_app/xboard/widgets/xb_html_view.h"
#include "korvel_app/xboard/widgets/xb_kit.h"
#include "korvel_app/xboard/widgets/xb_sheet.h"
#include "korvel_app/xboard/widgets/xb_theme.h"
#include "korvel_app/xboard/xb_format.h"
#include "platform/async/detach.h"
#include "platform/container/widget_watcher.h"

namespace korvel::xboard {

namespace detail {

brisel::TextButton* commissionTextButton(const QString& label, const char* name) {
  auto* button = new brisel::TextButton(label);
  button->setObjectName(QString::fromLatin1(name));
  auto look = std::make_shared<brisel::ScopeWatcher*>(nullptr);
  *look = new brisel::ScopeWatcher(button, [button, look] {
    brisel::ScopeWatcher& w = **look;
    const QColor ink = xbReadableWithMargin(brisel::Theme::colorSchemeOf(w).primary.toQColor(),
                                            XbTokens::of(w).surface.toQColor());
    button->setStyle(brisel::buttonStyleFrom({.foregroundColor = brisel::Color(ink.rgba())}));
  });
  (*look)->refreshNow();
  return button;
}

}  // namespace detail

namespace {

const QString kCheckLabel = QStringLiteral("只读核对余额和流水");
const QString kGone = QStringLiteral("账号已变化，请关闭。");

}  // namespace

CommissionPendingReview::CommissionPendingReview(container::ProviderContainer& container,
                                                 std::shared_ptr<XboardService> service,
                                                 std::shared_ptr<CommissionSession> session, QWidget* parent)
    : QWidget(parent), _container(&container), _service(std::move(service)), _session(std::move(session)) {
  setObjectName(QStringLiteral("commission-pending-review"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(22, 22, 22, 16);
  column->setSpacing(0);
  column->addWidget(new XbLabel(QStringLiteral("核对上次操作"), {.size = 18, .weight = 700}));
  column->addSpacing(12);
  _body = new XbLabel({}, {.size = 14, .ink = XbInk::textSecondary, .lineHeight = 1.5});
  column->addWidget(_body);
  column->addSpacing(20);
  auto* actions = new QHBoxLayout;
  actions->setSpacing(10);
  _close = detail::commissionTextButton(QStringLiteral("关闭"), "review-close");
  _close->setOnPressed([this] { closeXbSheet(this); });
  actions->addWidget(_close);
  actions->addStretch(1);
  _check = new XbGradientAction({.label = kCheckLabel, .height = 44, .radius = 14, .fontSize = 14});
  _check->setObjectName(QStringLiteral("review-check"));
  actions->addWidget(_check, 2);
  _checkDisabled = new brisel::TextButton(kCheckLabel);
  _checkDisabled->setObjectName(QStringLiteral("review-check-disabled"));
  actions->addWidget(_checkDisabled);
  column->addLayout(actions);

  _watcher = new container::WidgetWatcher(this, container, [this] { _refresh(); });
  _watcher->refreshNow();
}

CommissionPendingReview::~CommissionPendingReview() { *_alive = false; }

QString CommissionPendingReview::bodyText(const std::optional<std::string>& label, std::optional<std::int64_t> cents,
                                          const std::optional<QString>& result) {
  QString text = QString::fromStdString(label.value_or(std::string())) + QStringLiteral("结果尚未确认，金额 ") +
                 formatYuan(static_cast<double>(cents.value_or(0)) / 100) +
                 QStringLiteral("。请核对余额与流水，并联系在线客服核实原交易。余额或流水变化不能证明该笔已到账，"
                                "请勿重复提交。");
  if (result) text += QLatin1Char('\n') + *result;
  return text;
}

QString CommissionPendingReview::resultText(std::optional<double> commissionBalanceYuan,
                                            std::optional<std::size_t> recordCount) {
  const QString balance = commissionBalanceYuan ? formatYuan(*commissionBalanceYuan) : QStringLiteral("无法核实");
  const QString records = recordCount && *recordCount > 0 ? QString::number(*recordCount) + QStringLiteral(" 条")
                                                          : QStringLiteral("未取得可核实的流水");
  return QStringLiteral("佣金余额：") + balance + QStringLiteral("；近期返佣流水：") + records + QStringLiteral("。");
}

bool CommissionPendingReview::owned() const {
  const CommissionReadOwner owner = _container->read(commissionReadOwnerProvider);
  return owner.session == _session && owner.service == _service;
}

bool CommissionPendingReview::_ownerCurrent() const { return *_alive && owned(); }

QString CommissionPendingReview::text() const { return _body->text(); }
QWidget* CommissionPendingReview::closeButton() const { return _close; }
QWidget* CommissionPendingReview::reviewButton() const {
  return _owned ? static_cast<QWidget*>(_check) : static_cast<QWidget*>(_checkDisabled);
}

void CommissionPendingReview::_refresh() {
  const CommissionReadOwner owner = _watcher->watch(commissionReadOwnerProvider);
  _owned = owner.session == _session && owner.service == _service;
  _body->setText(_owned ? bodyText(_session->pendingLabel(), _session->pendingCents(), _result) : kGone);
  _check->setVisible(_owned);
  _checkDisabled->setVisible(!_owned);
  XbGradientAction::Props look = _check->props();
  look.onPressed = [this] { async::detach(review()); };
  look.busyLabel = _reviewing ? std::optional(QStringLiteral("正在核对余额和流水…")) : std::nullopt;
  _check->setProps(std::move(look));
  xbSheetContentChanged(this);
  updateGeometry();
}

QCoro::Task<void> CommissionPendingReview::review() {
  if (!_ownerCurrent() || _reviewing) co_return;
  CommissionWriteHold hold = CommissionWriteHold::take(_session, true);
  if (!hold) co_return;
  QPointer<CommissionPendingReview> self(this);
  const std::shared_ptr<bool> alive = _alive;
  const std::shared_ptr<XboardService> service = _service;
  const std::shared_ptr<CommissionSession> session = _session;
  _reviewing = true;
  _watcher->refreshNow();
  const auto owned = [self] { return self && self->_ownerCurrent(); };
  std::optional<QString> result;
  try {
    auto reads = waitForCommissionReads(session);
    co_await std::move(reads);
    if (owned()) {
      auto inviteRead = service->getInviteInfo(owned);
      const XbResult<XbInviteInfo> invite = co_await std::move(inviteRead);
      if (owned()) {
        auto recordsRead = service->getCommissionRecords(owned);
        const XbResult<List<XbCommissionRecord>> records = co_await std::move(recordsRead);
        if (owned()) {
          result = resultText(invite.isSuccess() ? std::optional(invite.value().commissionBalanceYuan) : std::nullopt,
                              records.isSuccess() ? std::optional(records.value().size()) : std::nullopt);
        }
      }
    }
  } catch (...) {
    result = QStringLiteral("暂时无法核实余额和流水，可稍后重新核对。");
  }
  hold.release();
  if (!*alive || !self) co_return;
  _reviewing = false;
  if (_ownerCurrent() && result) _result = result;
  _watcher->refreshNow();
}

void CommissionPendingReview::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    closeXbSheet(this);
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

}  // namespace korvel::xboard
