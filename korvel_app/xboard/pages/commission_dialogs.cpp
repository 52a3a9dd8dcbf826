#include "korvel_app/xboard/pages/commission_dialogs.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

#include "brisel_ui/controls/checkbox.h"
#include "brisel_ui/controls/common_button.h"
#include "brisel_ui/core/scope.h"
#include "brisel_ui/icons/glyph_icon.h"
#include "brisel_ui/icons/glyphs.h"
#include "brisel_ui/overlays/anchored_popup.h"
#include "brisel_ui/overlays/popup_layout.h"
#include "brisel_ui/overlays/popup_menu.h"
#include "brisel_ui/text/text_field.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/screens/components/app_glyphs.h"
#include "korvel_app/screens/components/page_layout.h"
#include "korvel_app/xboard/models/plan_offer.h"
#include "korvel_app/xboard/models/xb_domain_error.h"
#include "korvel_app/xboard/models/xb_domain_types.h"
#include "korvel_app/xboard/pages/commission_pending_review.h"
#include "korvel_app/xboard/pages/commission_write_guard.h"
#include "korvel_app/xboard/pages/invite_commission_cards.h"
#include "korvel_app/xboard/providers/auth_state_provider.h"
#include "korvel_app/xboard/providers/invite_provider.h"
#include "korvel_app/xboard/providers/xboard_service_providers.h"
#include "korvel_app/xboard/services/xboard_service.h"
#include "korvel_app/xboard/widgets/xb_components.h"
#include "korvel_app/xboard/widgets/xb_dialogs.h"
#include "korvel_app/xboard/widgets/xb_guards.h"
#include "korvel_app/xboard/widgets/xb_html_view.h"
#include "korvel_app/xboard/widgets/xb_kit.h"
#include "korvel_app/xboard/widgets/xb_sheet.h"
#include "korvel_app/xboard/widgets/xb_theme.h"
#include "korvel_app/xboard/widgets/xb_toast.h"
#include "korvel_app/xboard/xb_format.h"
#include "platform/async/detach.h"
#include "platform/container/container.h"
#include "platform/container/widget_watcher.h"

namespace korvel::xboard {

namespace {

const QString kInvalidAmount = QStringLiteral("请输入有效的划转金额，最多两位小数");

// A money move whose outcome these kinds leave open may have happened on the panel.
bool mayHaveHappened(XbErrorKind kind) {
  return kind == XbErrorKind::unconfirmed || kind == XbErrorKind::unexpected || kind == XbErrorKind::server ||
         kind == XbErrorKind::network;
}

// The amount as typed, in whole cents, when the amount rule takes it and cents / 100 as the panel
// service sends it reads back as the same cents.
std::optional<std::int64_t> transferCents(const QString& typed) {
  const std::optional<std::int64_t> cents = parseYuanToCents(typed.trimmed().toStdString());
  if (!cents || yuanToCents(static_cast<double>(*cents) / 100) != cents) return std::nullopt;
  return cents;
}

std::exception_ptr asException(const XbDomainError& error) {
  try {
    rethrowDomainError(error);
  } catch (...) {
    return std::current_exception();
  }
}

bool isTransient(const std::exception_ptr& error) { return error && isTransientPanelError(error); }

// `part` in a holder that keeps `top` of room above it; shown and hidden with it.
QWidget* spacedAbove(QWidget* part, int top, Qt::Alignment alignment = {}) {
  auto* holder = new QWidget;
  auto* column = new QVBoxLayout(holder);
  column->setContentsMargins(0, top, 0, 0);
  column->addWidget(part, 0, alignment);
  return holder;
}
void showPart(QWidget* part, bool shown) { part->parentWidget()->setVisible(shown); }
bool partShown(const QWidget* part) { return !part->parentWidget()->isHidden(); }

// The amount row inside its box: as wide as the box allows, so that the field takes what the
// labels leave.
class AmountRow final : public QWidget {
 public:
  QSize sizeHint() const override {
    const QSize natural = QWidget::sizeHint();
    return {std::max(natural.width(), 320), natural.height()};
  }
};

// Never narrower than its text: the field shrinks instead.
template <class W>
W* keptWhole(W* widget) {
  widget->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
  return widget;
}

brisel::TextField* bareAmountField() {
  auto* field = new brisel::TextField;
  field->setMaxLines(1);
  field->input()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  return field;
}

}  // namespace

XbDialogFrame commissionDialogFrame(const QWidget* context) {
  XbDialogFrame frame;
  if (context && context->window()->width() < 360) frame.insets = QMargins(10, 10, 10, 10);
  return frame;
}

// ---- the transfer ----

QWidget* makeTransferDialog(container::ProviderContainer& container, XbInviteInfo info,
                            std::shared_ptr<XboardService> service, std::shared_ptr<CommissionSession> session) {
  return new detail::TransferDialog(container, std::move(info), std::move(service), std::move(session));
}

namespace detail {

TransferDialog::TransferDialog(container::ProviderContainer& container, XbInviteInfo info,
                               std::shared_ptr<XboardService> service, std::shared_ptr<CommissionSession> session,
                               QWidget* parent)
    : QWidget(parent), _container(&container), _info(std::move(info)), _service(std::move(service)),
      _session(std::move(session)) {
  setObjectName(QStringLiteral("commission-transfer"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);

  _form = new QWidget;
  auto* column = new QVBoxLayout(_form);
  column->setContentsMargins(22, 22, 22, 16);
  column->setSpacing(0);
  column->addWidget(new XbLabel(QStringLiteral("划转到账户余额"), {.size = 18, .weight = 700, .alignment = Qt::AlignHCenter}));
  column->addSpacing(8);
  column->addWidget(new XbLabel(QStringLiteral("佣金余额划转到账户余额后，可在购买 / 续费套餐时直接抵扣。"),
                                {.size = 13, .ink = XbInk::textSecondary, .lineHeight = 1.5,
                                 .alignment = Qt::AlignHCenter}));
  column->addSpacing(16);
  column->addWidget(new TransferRow(_info.commissionBalanceYuan, _info.balanceYuan));
  column->addSpacing(14);

  auto* amountRow = new AmountRow;
  auto* across = new QHBoxLayout(amountRow);
  across->setContentsMargins(0, 0, 0, 0);
  across->setSpacing(8);
  across->addWidget(keptWhole(new XbLabel(QStringLiteral("划转金额"), {.size = 13.5, .ink = XbInk::textSecondary})),
                    0, Qt::AlignVCenter);
  across->addWidget(keptWhole(new XbLabel(QStringLiteral("¥"), {.size = 16, .weight = 700})), 0, Qt::AlignVCenter);
  _amount = bareAmountField();
  _amount->setObjectName(QStringLiteral("transfer-amount"));
  _amount->setText(QString::number(_info.commissionBalanceYuan, 'f', 2));
  _amount->setMinimumWidth(60);
  _amount->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  across->addWidget(_amount, 1, Qt::AlignVCenter);
  auto* all = detail::commissionTextButton(QStringLiteral("全部"), "transfer-all");
  all->setOnPressed([this] { _fillAll(); });
  _all = keptWhole(all);
  across->addWidget(_all, 0, Qt::AlignVCenter);
  column->addWidget(new BoxedRow(amountRow));

  _statusLine = new XbLabel({}, {.size = 12.5, .ink = XbInk::textSecondary, .lineHeight = 1.45});
  column->addWidget(spacedAbove(_statusLine, 10));
  column->addSpacing(18);
  auto* actions = new XbPurchaseActions({.confirmLabel = QStringLiteral("确认划转"),
                                         .onConfirm = [this] { async::detach(submit()); },
                                         .onCancel = [this] { _close(); },
                                         .cancelLabel = QStringLiteral("取消"),
                                         .fontSize = 14});
  _confirm = actions->confirmButton();
  _cancel = actions->cancelButton();
  column->addWidget(actions);
  outer->addWidget(_form);

  _watcher = new container::WidgetWatcher(this, container, [this] { _refresh(); });
  _watcher->refreshNow();
}

TransferDialog::~TransferDialog() { *_alive = false; }

QWidget* TransferDialog::form() const { return _form->isHidden() ? nullptr : _form; }

QString TransferDialog::statusText() const { return partShown(_statusLine) ? _statusLine->text() : QString(); }

bool TransferDialog::_isCurrent() const {
  if (!*_alive) return false;
  container::ProviderContainer& c = *_container;
  if (c.read(authStateProvider) != AuthState::authenticated) return false;
  if (xbSessionRevision(c) != _session->generation()) return false;
  return c.read(commissionReadOwnerProvider) == CommissionReadOwner{_session, _service};
}

bool TransferDialog::_routeCurrent() const { return *_alive && xbSheetIsCurrent(this); }

void TransferDialog::_fillAll() {
  if (_busy) return;
  _amount->setText(QString::number(_info.commissionBalanceYuan, 'f', 2));
}

void TransferDialog::_close() {
  if (_busy) return;
  closeXbSheet(this);
}

void TransferDialog::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    // No way back out while the transfer runs.
    if (!_busy) closeXbSheet(this);
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

void TransferDialog::_refresh() {
  const CommissionReadOwner owner = _watcher->watch(commissionReadOwnerProvider);
  _watcher->watch(authStateProvider);
  const bool showsForm = owner == CommissionReadOwner{_session, _service} && !_session->pendingLabel();
  if (!showsForm && !_review) {
    _review = new CommissionPendingReview(*_container, _service, _session);
    layout()->addWidget(_review);
  }
  _form->setVisible(showsForm);
  if (_review) _review->setVisible(!showsForm);

  _statusLine->setText(_status.value_or(QString()));
  showPart(_statusLine, _status.has_value());
  _amount->setFieldEnabled(!_busy);
  static_cast<brisel::TextButton*>(_all)->setOnPressed(_busy ? std::function<void()>() : [this] { _fillAll(); });
  XbGradientAction::Props look = _confirm->props();
  look.busyLabel = _busy ? std::optional(QStringLiteral("正在处理划转…")) : std::nullopt;
  _confirm->setProps(std::move(look));
  _cancel->setEnabled(!_busy);
  xbSheetContentChanged(this);
  updateGeometry();
}

QCoro::Task<void> TransferDialog::submit() {
  if (_busy || !_isCurrent() || !_routeCurrent()) co_return;
  const std::optional<std::int64_t> cents = transferCents(_amount->text());
  if (!cents) {
    showShortToastIfMounted(this, kInvalidAmount);
    co_return;
  }
  // Against the page's figure, in cents: a balance that is no whole number of cents allows none.
  const std::optional<std::int64_t> shown = amountToCents(_info.commissionBalanceYuan);
  if (!shown || *cents > *shown) {
    showShortToastIfMounted(this, QStringLiteral("划转金额不能超过佣金余额"));
    co_return;
  }
  CommissionWriteHold hold = CommissionWriteHold::take(_session);
  if (!hold) co_return;

  QPointer<TransferDialog> self(this);
  const std::shared_ptr<bool> alive = _alive;
  const std::shared_ptr<CommissionSession> session = _session;
  const std::shared_ptr<XboardService> service = _service;
  _busy = true;
  _status = QStringLiteral("正在核对最新余额…");
  _watcher->refreshNow();
  const auto live = [self, alive] { return *alive && self; };
  const auto current = [self, live] { return live() && self->_isCurrent() && self->_routeCurrent(); };
  bool sent = false;
  try {
    auto reads = waitForCommissionReads(session);
    co_await std::move(reads);
    if (current()) {
      auto reading = service->getInviteInfo(current);
      const XbResult<XbInviteInfo> latest = co_await std::move(reading);
      if (current()) {
        // Cents of the fresh balance; a failed read or a balance that is no whole number of
        // cents cannot be verified.
        const std::optional<std::int64_t> latestCents =
            latest.isSuccess() ? amountToCents(latest.value().commissionBalanceYuan) : std::nullopt;
        if (!latestCents) {
          _status = QStringLiteral("暂时无法核实最新余额，未提交划转。");
        } else if (*latestCents < *cents) {
          _status = QStringLiteral("最新佣金余额不足，未提交划转。");
        } else {
          _status = QStringLiteral("正在提交并核对结果，请勿重复操作。");
          _watcher->refreshNow();
          sent = true;
          const auto sending = [self, live] { return live() && self->_isCurrent() && self->_busy; };
          auto transferring = service->transferCommissionToBalance(static_cast<double>(*cents) / 100, sending);
          const XbResult<bool> result = co_await std::move(transferring);
          if ((result.isSuccess() && !result.value()) || (!result.isSuccess() && mayHaveHappened(result.error().kind())))
            session->markUnconfirmed("划转", *cents);
          if (live() && self->_isCurrent()) {
            if (result.isSuccess() && result.value()) {
              // A reload after a money move never creates an invite code.
              session->takeGenerationAllowance();
              _container->invalidate(inviteInfoProvider);
              _container->invalidate(commissionRecordsProvider);
              showShortToastIfMounted(this, QStringLiteral("划转成功，已转入账户余额"));
              _busy = false;
              hold.release();
              closeXbSheet(this);
              co_return;
            }
            if (!result.isSuccess()) _status = QString::fromStdString(result.error().userMessage("划转失败，请重试"));
          }
        }
      }
    }
  } catch (...) {
    if (sent) session->markUnconfirmed("划转", *cents);
    if (live()) _status = QStringLiteral("暂时无法核实，请检查网络。");
  }
  hold.release();
  if (!live()) co_return;
  _busy = false;
  _watcher->refreshNow();
}

}  // namespace detail

// ---- the withdrawal ----

namespace detail {

// A tinted box with a small label over a large amount.
class WithdrawAmountTile final : public XbPainted {
 public:
  explicit WithdrawAmountTile(const QString& label) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(4);
    column->addWidget(new XbLabel(label, {.size = 12.5, .ink = XbInk::textSecondary, .alignment = Qt::AlignHCenter}));
    _amount = new XbLabel(QStringLiteral("—"), {.size = 26, .weight = 700, .alignment = Qt::AlignHCenter});
    column->addWidget(_amount);
  }
  void setAmount(const QString& text) { _amount->setText(text); }
  const QString& amount() const { return _amount->text(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(brisel::Color::lerp(tokens().muted, scheme().primary, 0.06).toQColor());
    painter.drawRoundedRect(rect(), 14, 14);
  }

 private:
  XbLabel* _amount;
};

// One withdrawal condition: its label, and on the right a mark with the check's state.
class WithdrawConditionRow final : public QWidget {
 public:
  enum class Mark { checking, met, notMet, unknown };

  explicit WithdrawConditionRow(const QString& label) {
    auto* across = new QHBoxLayout(this);
    across->setContentsMargins(0, 11, 0, 11);
    across->setSpacing(6);
    across->addWidget(new XbLabel(label, {.size = 14, .weight = 500}), 1, Qt::AlignVCenter);
    _mark = new MarkIcon;
    across->addWidget(_mark, 0, Qt::AlignVCenter);
    _status = new XbLabel({}, {.size = 13, .ink = XbInk::textSecondary, .alignment = Qt::AlignRight});
    across->addWidget(_status, 0, Qt::AlignVCenter);
  }
  void set(Mark mark, const QString& status) {
    _mark->setMark(mark);
    _status->setText(status);
  }
  const QString& status() const { return _status->text(); }

 private:
  class MarkIcon final : public XbPainted {
   public:
    MarkIcon() { setFixedSize(18, 18); }
    void setMark(Mark mark) {
      _markShown = mark;
      update();
    }

   protected:
    void paintEvent(QPaintEvent*) override {
      QPainter painter(this);
      painter.setRenderHint(QPainter::Antialiasing);
      const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
      const QPointF c = box.center();
      switch (_markShown) {
        case Mark::checking: {
          painter.setPen(Qt::NoPen);
          painter.setBrush(tokens().textSecondary.toQColor());
          for (int i = -1; i <= 1; ++i) painter.drawEllipse(c + QPointF(i * 5, 0), 1.6, 1.6);
          break;
        }
        case Mark::met:
          painter.setPen(Qt::NoPen);
          painter.setBrush(kXbGreen.toQColor());
          painter.drawEllipse(box);
          brisel::paintGlyphAt(painter, *brisel::glyphs::check(), c, brisel::Color(0xFFFFFFFF), 12, 0);
          break;
        case Mark::notMet: {
          painter.setPen(Qt::NoPen);
          painter.setBrush(kXbRed.toQColor());
          painter.drawEllipse(box);
          QPen pen(Qt::white, 1.8);
          pen.setCapStyle(Qt::RoundCap);
          painter.setPen(pen);
          const double r = 3.6;
          painter.drawLine(c + QPointF(-r, -r), c + QPointF(r, r));
          painter.drawLine(c + QPointF(-r, r), c + QPointF(r, -r));
          break;
        }
        case Mark::unknown:
          brisel::paintGlyphAt(painter, *screens::glyphs::info(), c, tokens().textSecondary, 17, 0);
          break;
      }
    }

   private:
    Mark _markShown = Mark::checking;
  };

  MarkIcon* _mark;
  XbLabel* _status;
};

// The payout method's drop-down: the chosen method or the hint; a press lists the methods.
class WithdrawMethodChooser final : public XbPainted {
 public:
  explicit WithdrawMethodChooser(std::function<void(QString)> onChosen) : _onChosen(std::move(onChosen)) {
    setObjectName(QStringLiteral("withdraw-method"));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(46);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }
  void set(QStringList methods, std::optional<QString> chosen) {
    _methods = std::move(methods);
    _chosen = std::move(chosen);
    setAccessibleName(_chosen.value_or(kHint));
    update();
  }
  const QStringList& methods() const { return _methods; }
  brisel::AnchoredPopup* popup() const { return _popup; }
  QSize sizeHint() const override { return {200, 46}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    const XbTokens& t = tokens();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(hasFocus() ? scheme().primary.toQColor() : t.border.toQColor(), 1));
    painter.setBrush(t.muted.toQColor());
    painter.drawRoundedRect(box, 12, 12);
    const brisel::Color ink = !isEnabled() || !_chosen ? t.textSecondary : t.textPrimary;
    painter.setFont(xbTextStyle(brisel::Theme::of(watcher()), screens::measureIn(watcher()), 14, 400, ink).toFont());
    painter.setPen(ink.toQColor());
    const QRectF text = QRectF(rect()).adjusted(14, 0, -34, 0);
    painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                     painter.fontMetrics().elidedText(_chosen.value_or(kHint), Qt::ElideRight, int(text.width())));
    const QPointF c(width() - 19, height() / 2.0);
    QPen pen(t.textSecondary.toQColor(), 1.6);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.drawPolyline(QPolygonF({c + QPointF(-4, -2), c + QPointF(0, 2), c + QPointF(4, -2)}));
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) open();
  }
  void keyPressEvent(QKeyEvent* event) override {
    const int key = event->key();
    if (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Down) {
      open();
      return;
    }
    QWidget::keyPressEvent(event);
  }

 private:
  static inline const QString kHint = QStringLiteral("请选择收款方式");

  void open() {
    if (_popup || _methods.isEmpty() || !isEnabled()) return;
    QPointer<WithdrawMethodChooser> self(this);
    std::vector<brisel::PopupMenuItem> entries;
    for (const QString& method : _methods) {
      brisel::PopupMenuItem item;
      item.label = method;
      item.checked = _chosen == method;
      // The chooser may be rebuilt by the pick itself: the callback is copied out first.
      item.onTap = [self, method] {
        if (!self) return;
        std::function<void(QString)> chosen = self->_onChosen;
        if (chosen) chosen(method);
      };
      entries.push_back(std::move(item));
    }
    brisel::PopupMenuLook look;
    look.visibleItems = 6;
    _popup = brisel::showPopupMenu(
        window(),
        [self]() -> std::optional<QRect> {
          if (!self) return std::nullopt;
          return QRect(self->mapToGlobal(QPoint(0, 0)), self->size());
        },
        std::move(entries), brisel::PopupPlacement::overAnchorStart, std::move(look));
  }

  std::function<void(QString)> _onChosen;
  QStringList _methods;
  std::optional<QString> _chosen;
  QPointer<brisel::AnchoredPopup> _popup;
};

}  // namespace detail

namespace {

QWidget* hairline() {
  class Line final : public XbPainted {
   public:
    Line() { setFixedHeight(1); }

   protected:
    void paintEvent(QPaintEvent*) override {
      QPainter painter(this);
      painter.fillRect(rect(), tokens().divider.toQColor());
    }
  };
  return new Line;
}

// An information icon before a line of small text.
QWidget* infoLine(XbLabel* text) {
  auto* row = new QWidget;
  auto* across = new QHBoxLayout(row);
  across->setContentsMargins(0, 0, 0, 0);
  across->setSpacing(6);
  across->addWidget(new brisel::GlyphIcon({.glyph = screens::glyphs::info(), .size = 15, .color = kXbBlue}), 0,
                    Qt::AlignTop);
  across->addWidget(text, 1);
  return row;
}

QString cents(std::int64_t value) { return formatYuan(static_cast<double>(value) / 100); }

}  // namespace

WithdrawCommissionDialog::WithdrawCommissionDialog(container::ProviderContainer& container,
                                                   std::shared_ptr<XboardService> service, int authGeneration,
                                                   CommissionDialogHooks hooks, QWidget* parent)
    : QWidget(parent), _container(&container), _service(std::move(service)), _authGeneration(authGeneration),
      _hooks(hooks) {
  setObjectName(QStringLiteral("commission-withdrawal"));
  if (!_hooks.recovery) {
    _ownRecovery = std::make_unique<XbPanelRecoverySource>(container);
    _hooks.recovery = _ownRecovery.get();
  }
  if (!_hooks.lifecycle) _hooks.lifecycle = &XbAppLifecycle::shared();

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  _body = new QWidget;
  auto* column = new QVBoxLayout(_body);
  column->setContentsMargins(22, 22, 22, 16);
  column->setSpacing(0);
  column->addWidget(new XbLabel(QStringLiteral("佣金提现"), {.size = 18, .weight = 700, .alignment = Qt::AlignHCenter}));
  column->addSpacing(10);

  _inert = new XbLabel(QStringLiteral("账号状态已变化，请关闭后重新检测。"),
                       {.size = 14, .ink = XbInk::textSecondary, .lineHeight = 1.5, .alignment = Qt::AlignHCenter});
  column->addWidget(spacedAbove(_inert, 6));

  // The conditions stage.
  _conditions = new QWidget;
  auto* checks = new QVBoxLayout(_conditions);
  checks->setContentsMargins(0, 0, 0, 0);
  checks->setSpacing(0);
  checks->addWidget(new XbLabel(QStringLiteral("满足两项条件后可提交申请"),
                                {.size = 13, .ink = XbInk::textSecondary, .alignment = Qt::AlignHCenter}));
  checks->addSpacing(12);
  _availableTile = new detail::WithdrawAmountTile(QStringLiteral("可用佣金"));
  checks->addWidget(_availableTile);
  checks->addSpacing(6);
  // The invitation row counts commission bookings on the first page of ten, not invitees: one
  // invitee with ten orders meets it, ten invitees who bought nothing do not.
  _amountRow = new detail::WithdrawConditionRow(QStringLiteral("可用佣金 ≥ ¥200"));
  _countRow = new detail::WithdrawConditionRow(QStringLiteral("成功邀请 ≥10 次"));
  checks->addWidget(_amountRow);
  checks->addWidget(hairline());
  checks->addWidget(_countRow);
  checks->addSpacing(8);
  _summary = new XbLabel({}, {.size = 13.5, .weight = 600, .alignment = Qt::AlignHCenter});
  checks->addWidget(_summary);
  _networkLine = new XbLabel(QStringLiteral("网络暂时不可用，恢复连接后会重新核对失败项。"),
                             {.size = 12.5, .ink = XbInk::textSecondary, .alignment = Qt::AlignHCenter});
  checks->addWidget(spacedAbove(_networkLine, 6));
  _recheck = detail::commissionTextButton(QStringLiteral("重新检测"), "withdraw-recheck");
  _recheck->setOnPressed([this] { checkConditions(); });
  checks->addWidget(spacedAbove(_recheck, 4, Qt::AlignHCenter));
  checks->addSpacing(8);
  checks->addWidget(new XbLabel(QStringLiteral("提现前请先联系在线客服。提交后由人工审核。"),
                                {.size = 12.5, .ink = XbInk::textSecondary, .alignment = Qt::AlignHCenter}));
  column->addWidget(_conditions);

  // The form stage.
  _form = new QWidget;
  auto* form = new QVBoxLayout(_form);
  form->setContentsMargins(0, 0, 0, 0);
  form->setSpacing(0);
  form->addWidget(new XbLabel(QStringLiteral("佣金整笔提现，不可拆分。到账以审核和收款渠道处理结果为准，提交不代表已打款。"),
                              {.size = 13, .ink = XbInk::textSecondary, .lineHeight = 1.5,
                               .alignment = Qt::AlignHCenter}));
  form->addSpacing(12);
  _wholeTile = new detail::WithdrawAmountTile(QStringLiteral("整笔提现额"));
  form->addWidget(_wholeTile);
  _methodsFailed = new XbLabel({}, {.size = 13, .ink = XbInk::error, .alignment = Qt::AlignHCenter});
  form->addWidget(spacedAbove(_methodsFailed, 14));
  _retry = detail::commissionTextButton(QStringLiteral("重试"), "withdraw-methods-retry");
  _retry->setOnPressed([this] { loadMethods(); });
  form->addWidget(spacedAbove(_retry, 4, Qt::AlignHCenter));
  _fields = new QWidget;
  auto* fields = new QVBoxLayout(_fields);
  fields->setContentsMargins(0, 14, 0, 0);
  fields->setSpacing(6);
  fields->addWidget(new XbLabel(QStringLiteral("收款方式"), {.size = 13, .weight = 600}));
  _chooser = new detail::WithdrawMethodChooser([this](const QString& method) { chooseMethod(method); });
  fields->addWidget(_chooser);
  fields->addSpacing(6);
  fields->addWidget(new XbLabel(QStringLiteral("收款账户"), {.size = 13, .weight = 600}));
  _account = new brisel::TextField;
  _account->setObjectName(QStringLiteral("withdraw-account"));
  _account->setMaxLines(1);
  _account->setDecoration(brisel::InputDecoration{.hintText = QStringLiteral("请输入收款账户")});
  _account->setOnChanged([this](const QString&) {
    _confirmed = false;
    _update();
  });
  fields->addWidget(_account);
  _methodNote = new XbLabel(QStringLiteral("支付宝提现请联系在线客服提供收款码。"),
                            {.size = 12.5, .weight = 600, .ink = XbInk::textPrimary});
  fields->addWidget(spacedAbove(_methodNote, 2));
  auto* tickRow = new QHBoxLayout;
  tickRow->setContentsMargins(-12, 0, 0, 0);
  tickRow->setSpacing(0);
  _tick = new brisel::Checkbox;
  _tick->setObjectName(QStringLiteral("withdraw-confirm"));
  _tick->setOnChanged([this](bool value) {
    if (!formValid() || _submitting || _outcomeUnconfirmed) return;
    _confirmed = value;
    _update();
  });
  tickRow->addWidget(_tick);
  tickRow->addWidget(new XbLabel(QStringLiteral("确认收款方式和账户真实、准确"), {.size = 13}), 1, Qt::AlignVCenter);
  fields->addLayout(tickRow);
  form->addWidget(_fields);
  form->addSpacing(12);
  form->addWidget(infoLine(new XbLabel(QStringLiteral("提现门槛 ¥200，申请由人工审核。"),
                                       {.size = 12.5, .ink = XbInk::textSecondary})));
  column->addWidget(_form);

  // The actions.
  column->addSpacing(18);
  _conditionActions = new XbPurchaseActions({.confirmLabel = QStringLiteral("提交提现申请"),
                                             .onConfirm = {},
                                             .onCancel = [this] { _close(); },
                                             .cancelLabel = QStringLiteral("关闭"),
                                             .fontSize = 14});
  column->addWidget(_conditionActions);
  _formActions = new XbPurchaseActions({.confirmLabel = QStringLiteral("提交申请"),
                                        .onConfirm = {},
                                        .onCancel = [this] { _close(); },
                                        .cancelLabel = QStringLiteral("取消"),
                                        .fontSize = 14});
  column->addWidget(_formActions);
  _closeOnlyRow = new QWidget;
  auto* closeRow = new QHBoxLayout(_closeOnlyRow);
  closeRow->setContentsMargins(0, 0, 0, 0);
  _closeOnly = detail::commissionTextButton(QStringLiteral("关闭"), "withdraw-close");
  _closeOnly->setOnPressed([this] { _close(); });
  closeRow->addStretch(1);
  closeRow->addWidget(_closeOnly);
  column->addWidget(_closeOnlyRow);
  outer->addWidget(_body);

  _watcher = new container::WidgetWatcher(this, container, [this] { _refresh(); });
  _watcher->refreshNow();
  checkConditions();
}

WithdrawCommissionDialog::~WithdrawCommissionDialog() {
  *_alive = false;
  _closing = true;
}

QStringList WithdrawCommissionDialog::offeredMethods(const List<std::string>& methods) {
  QStringList offered;
  std::set<std::string> seen;
  for (const std::string& method : methods) {
    if (QString::fromStdString(method).trimmed().isEmpty() || !seen.insert(method).second) continue;
    offered.push_back(QString::fromStdString(method));
  }
  return offered;
}

std::shared_ptr<CommissionSession> WithdrawCommissionDialog::_session() const {
  return _container->read(commissionSessionProvider);
}

bool WithdrawCommissionDialog::_isCurrent() const {
  if (!*_alive || _closing) return false;
  if (xbSheetHolds(this) && !xbSheetIsOpen(this)) return false;
  container::ProviderContainer& c = *_container;
  if (c.read(authStateProvider) != AuthState::authenticated) return false;
  if (xbSessionRevision(c) != _authGeneration) return false;
  return xbServiceOrNull(c) == _service;
}

bool WithdrawCommissionDialog::_routeCurrent() const { return *_alive && xbSheetIsCurrent(this); }

bool WithdrawCommissionDialog::conditionsMet() const {
  return !_amountLoading && !_countLoading && _availableCents && *_availableCents >= kThresholdCents &&
         _inviteCount && *_inviteCount >= kInviteThreshold;
}

bool WithdrawCommissionDialog::formValid() const {
  return _selectedMethod && _methods.contains(*_selectedMethod) && !_account->text().trimmed().isEmpty();
}

bool WithdrawCommissionDialog::canSubmit() const {
  return _formStage && conditionsMet() && !_methodsLoading && formValid() && _confirmed && !_submitting &&
         !_outcomeUnconfirmed;
}

QString WithdrawCommissionDialog::amountTileText() const {
  return _availableCents ? cents(*_availableCents) : QStringLiteral("—");
}

QString WithdrawCommissionDialog::amountRowStatus() const { return _amountRow->status(); }
QString WithdrawCommissionDialog::countRowStatus() const { return _countRow->status(); }
QString WithdrawCommissionDialog::summaryText() const { return _conditions->isHidden() ? QString() : _summary->text(); }

QString WithdrawCommissionDialog::noticeText() const {
  if (!_inert->parentWidget()->isHidden()) return _inert->text();
  if (!_conditions->isHidden() && partShown(_networkLine)) return _networkLine->text();
  if (!_form->isHidden() && partShown(_methodsFailed)) return _methodsFailed->text();
  return {};
}

QString WithdrawCommissionDialog::methodNoteText() const {
  return !_form->isHidden() && !_fields->isHidden() && partShown(_methodNote) ? _methodNote->text() : QString();
}

XbPurchaseActions* WithdrawCommissionDialog::actions() const {
  if (!_conditionActions->isHidden()) return _conditionActions;
  if (!_formActions->isHidden()) return _formActions;
  return nullptr;
}

QWidget* WithdrawCommissionDialog::retryButton() const {
  if (!_conditions->isHidden() && partShown(_recheck)) return _recheck;
  if (!_form->isHidden() && partShown(_retry)) return _retry;
  return nullptr;
}

QWidget* WithdrawCommissionDialog::methodChooser() const { return _chooser; }
brisel::AnchoredPopup* WithdrawCommissionDialog::methodPopup() const { return _chooser->popup(); }

QWidget* WithdrawCommissionDialog::closeOnlyButton() const { return _closeOnlyRow->isHidden() ? nullptr : _closeOnly; }

void WithdrawCommissionDialog::chooseMethod(const QString& method) {
  if (_submitting || _outcomeUnconfirmed || !_methods.contains(method)) return;
  _selectedMethod = method;
  _confirmed = false;
  _update();
}

bool WithdrawCommissionDialog::_checkActive(int generation) const {
  return _isCurrent() && _generation == generation && !_formStage;
}

void WithdrawCommissionDialog::checkConditions(bool failedOnly) {
  if (!_isCurrent() || _formStage || _amountLoading || _countLoading || _submitting) return;
  const bool amount = !failedOnly || isTransient(_amountError);
  const bool count = !failedOnly || isTransient(_countError);
  if (!amount && !count) return;
  CommissionWriteHold hold = CommissionWriteHold::take(_session());
  if (!hold) return;
  const int generation = ++_generation;
  if (amount) {
    _amountLoading = true;
    _availableCents.reset();
    _amountError = nullptr;
  }
  if (count) {
    _countLoading = true;
    _inviteCount.reset();
    _countError = nullptr;
  }
  _update();
  async::detach(_runChecks(amount, count, generation, std::move(hold)));
}

QCoro::Task<void> WithdrawCommissionDialog::_runChecks(bool amount, bool count, int generation,
                                                       CommissionWriteHold hold) {
  QPointer<WithdrawCommissionDialog> self(this);
  const std::shared_ptr<bool> alive = _alive;
  try {
    auto reads = waitForCommissionReads(_session());
    co_await std::move(reads);
  } catch (...) {
    // Waiting for the reads cannot fail; the checks go on.
  }
  if (*alive && self) {
    // Both start before either is awaited.
    std::optional<QCoro::Task<void>> amountCheck;
    std::optional<QCoro::Task<void>> countCheck;
    if (amount) amountCheck.emplace(_checkAmount(generation));
    if (count) countCheck.emplace(_checkCount(generation));
    if (amountCheck) co_await std::move(*amountCheck);
    if (countCheck) co_await std::move(*countCheck);
  }
  hold.release();
  if (*alive && self) _resumeAfterRecovery();
}

QCoro::Task<void> WithdrawCommissionDialog::_checkAmount(int generation) {
  QPointer<WithdrawCommissionDialog> self(this);
  const std::shared_ptr<bool> alive = _alive;
  const std::shared_ptr<XboardService> service = _service;
  const auto active = [self, alive, generation] { return *alive && self && self->_checkActive(generation); };
  std::optional<std::int64_t> value;
  std::exception_ptr error;
  try {
    if (!active()) co_return;
    auto reading = service->getInviteInfo(active);
    const XbResult<XbInviteInfo> read = co_await std::move(reading);
    // A balance of zero, or one that is no whole number of cents, cannot be verified.
    if (read.isSuccess())
      value = yuanToCents(read.value().commissionBalanceYuan);
    else
      error = asException(read.error());
  } catch (...) {
    error = std::current_exception();
  }
  if (!active()) co_return;
  _amountLoading = false;
  _availableCents = value;
  _amountError = error;
  _update();
}

QCoro::Task<void> WithdrawCommissionDialog::_checkCount(int generation) {
  QPointer<WithdrawCommissionDialog> self(this);
  const std::shared_ptr<bool> alive = _alive;
  const std::shared_ptr<XboardService> service = _service;
  const auto active = [self, alive, generation] { return *alive && self && self->_checkActive(generation); };
  std::optional<std::int64_t> value;
  std::exception_ptr error;
  try {
    if (!active()) co_return;
    auto reading = service->getWithdrawalRecordCount(active);
    const XbResult<std::int64_t> read = co_await std::move(reading);
    if (read.isSuccess())
      value = read.value();
    else
      error = asException(read.error());
  } catch (...) {
    error = std::current_exception();
  }
  if (!active()) co_return;
  _countLoading = false;
  _inviteCount = value;
  _countError = error;
  _update();
}

void WithdrawCommissionDialog::_continue() {
  if (!_isCurrent() || !conditionsMet() || _formStage) return;
  _formStage = true;
  _update();
  loadMethods();
}

void WithdrawCommissionDialog::loadMethods() {
  if (!_isCurrent() || !_formStage || _methodsLoading || _submitting) return;
  CommissionWriteHold hold = CommissionWriteHold::take(_session());
  if (!hold) return;
  const int generation = ++_generation;
  _methodsLoading = true;
  _methodsError = nullptr;
  _methods.clear();
  _selectedMethod.reset();
  _confirmed = false;
  _update();
  async::detach(_readMethods(generation, std::move(hold)));
}

QCoro::Task<void> WithdrawCommissionDialog::_readMethods(int generation, CommissionWriteHold hold) {
  QPointer<WithdrawCommissionDialog> self(this);
  const std::shared_ptr<bool> alive = _alive;
  const std::shared_ptr<XboardService> service = _service;
  const auto active = [self, alive, generation] {
    return *alive && self && self->_isCurrent() && self->_formStage && self->_generation == generation;
  };
  QStringList methods;
  std::exception_ptr error;
  try {
    auto reads = waitForCommissionReads(_session());
    co_await std::move(reads);
    if (active()) {
      auto reading = service->getWithdrawMethods(active);
      const XbResult<List<std::string>> read = co_await std::move(reading);
      if (read.isSuccess())
        methods = offeredMethods(read.value());
      else
        error = asException(read.error());
    }
  } catch (...) {
    error = std::current_exception();
  }
  hold.release();
  if (!active()) co_return;
  _methods = methods;
  _methodsLoading = false;
  _methodsError = error;
  _update();
  _resumeAfterRecovery();
}

QCoro::Task<void> WithdrawCommissionDialog::_submit() {
  if (!_isCurrent() || !canSubmit()) co_return;
  const std::shared_ptr<CommissionSession> session = _session();
  CommissionWriteHold hold = CommissionWriteHold::take(session);
  if (!hold) co_return;
  QPointer<WithdrawCommissionDialog> self(this);
  const std::shared_ptr<bool> alive = _alive;
  const std::shared_ptr<XboardService> service = _service;
  const std::int64_t amount = *_availableCents;
  const std::string method = _selectedMethod->toStdString();
  const std::string account = _account->text().trimmed().toStdString();
  _submitting = true;
  _update();
  const auto current = [self, alive] { return *alive && self && self->_isCurrent(); };
  try {
    auto reads = waitForCommissionReads(session);
    co_await std::move(reads);
    if (current()) {
      const auto sending = [self, current] { return current() && self->_submitting; };
      auto applying = service->withdrawCommission(method, account, sending);
      const XbResult<bool> result = co_await std::move(applying);
      const bool unconfirmedAnswer =
          (result.isSuccess() && !result.value()) || (!result.isSuccess() && mayHaveHappened(result.error().kind()));
      if (unconfirmedAnswer) session->markUnconfirmed("提现申请", amount);
      if (current()) {
        if (result.isSuccess() && result.value()) {
          // A reload after a money move never creates an invite code.
          session->takeGenerationAllowance();
          _container->invalidate(inviteInfoProvider);
          _container->invalidate(commissionRecordsProvider);
          _toast(QStringLiteral("提现申请已提交，请等待人工审核。"));
          _submitting = false;
          hold.release();
          _close();
          co_return;
        }
        if (result.isSuccess() || result.error().kind() == XbErrorKind::unconfirmed)
          _outcomeUnconfirmed = true;
        else
          _toast(QString::fromStdString(result.error().userMessage("提现失败，请重试")));
      }
    }
  } catch (...) {
    session->markUnconfirmed("提现申请", amount);
    if (current()) _outcomeUnconfirmed = true;
  }
  hold.release();
  if (current()) {
    _submitting = false;
    _update();
  }
}

void WithdrawCommissionDialog::_resumeAfterRecovery() {
  if (!_recoveryPending || _amountLoading || _countLoading || _methodsLoading) return;
  _recoveryPending = false;
  if (!_isCurrent() || !_routeCurrent() || _submitting || _outcomeUnconfirmed || !_hooks.lifecycle->allowsReads() ||
      !isVisible())
    return;
  if (!_formStage)
    checkConditions(true);
  else if (_methods.isEmpty() && isTransient(_methodsError))
    loadMethods();
}

void WithdrawCommissionDialog::_recovered() {
  if (!_isCurrent() || _submitting || _outcomeUnconfirmed || _session()->pendingLabel()) return;
  _recoveryPending = true;
  _resumeAfterRecovery();
}

void WithdrawCommissionDialog::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  _recoveryListen = listenNetworkReadRecovery(
      this, *_hooks.recovery, [this] { _recovered(); }, true, *_hooks.lifecycle);
}

void WithdrawCommissionDialog::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  if (!isVisible()) _recoveryListen = {};
}

void WithdrawCommissionDialog::_close() {
  if (!xbSheetIsOpen(this)) return;
  _closing = true;
  closeXbSheet(this);
}

void WithdrawCommissionDialog::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    // No way back out while the application is sent, unless the dialog no longer belongs here.
    if (!_submitting || !_isCurrent()) _close();
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

void WithdrawCommissionDialog::_toast(const QString& text) {
  if (*_alive) showShortToastIfMounted(this, text);
}

// Every change redraws through the watcher, which follows what the drawing reads.
void WithdrawCommissionDialog::_update() {
  if (*_alive) _watcher->refreshNow();
}

void WithdrawCommissionDialog::_refresh() {
  if (!*_alive) return;
  container::WidgetWatcher& w = *_watcher;
  w.watch(authStateProvider);
  w.watch(commissionReadOwnerProvider);
  const bool current = _isCurrent();
  const std::shared_ptr<CommissionSession> session = _session();
  if (current && session->pendingLabel()) {
    if (!_review) {
      _review = new CommissionPendingReview(*_container, _service, session);
      layout()->addWidget(_review);
    }
    _body->hide();
    _review->show();
    xbSheetContentChanged(this);
    updateGeometry();
    return;
  }
  if (_review) _review->hide();
  _body->show();

  showPart(_inert, !current);
  _conditions->setVisible(current && !_formStage);
  _form->setVisible(current && _formStage);

  // The conditions.
  using Mark = detail::WithdrawConditionRow::Mark;
  _availableTile->setAmount(amountTileText());
  if (_amountLoading)
    _amountRow->set(Mark::checking, QStringLiteral("检测中…"));
  else if (_availableCents)
    _amountRow->set(*_availableCents >= kThresholdCents ? Mark::met : Mark::notMet,
                    *_availableCents >= kThresholdCents ? QStringLiteral("已达标") : QStringLiteral("未达标"));
  else
    _amountRow->set(Mark::unknown, QStringLiteral("无法核实"));
  if (_countLoading) {
    _countRow->set(Mark::checking, QStringLiteral("检测中…"));
  } else if (_inviteCount) {
    const bool met = *_inviteCount >= kInviteThreshold;
    const QString counted =
        met ? QStringLiteral("至少 10 次") : QString::number(*_inviteCount) + QStringLiteral(" 次");
    _countRow->set(met ? Mark::met : Mark::notMet,
                   counted + QStringLiteral(" · ") + (met ? QStringLiteral("已达标") : QStringLiteral("未达标")));
  } else {
    _countRow->set(Mark::unknown, QStringLiteral("读取失败"));
  }
  const bool checking = _amountLoading || _countLoading;
  const bool missing = !_availableCents || !_inviteCount;
  _summary->setText(checking  ? QStringLiteral("正在检测提现条件…")
                    : missing ? QStringLiteral("暂时无法核实提现条件。")
                    : conditionsMet() ? QStringLiteral("两项条件均已满足。")
                                      : QStringLiteral("暂未满足提现条件。"));
  showPart(_networkLine, !checking && missing && (isTransient(_amountError) || isTransient(_countError)));
  showPart(_recheck, !checking && missing);

  // The form.
  _wholeTile->setAmount(amountTileText());
  const bool methodsShown = !_methodsLoading && !_methods.isEmpty();
  const bool methodsMissing = !_methodsLoading && _methods.isEmpty();
  _methodsFailed->setText(isTransient(_methodsError) ? QStringLiteral("网络异常，暂时无法核实可用收款方式。")
                                                     : QStringLiteral("暂时无法核实可用收款方式。"));
  showPart(_methodsFailed, methodsMissing);
  showPart(_retry, methodsMissing);
  _fields->setVisible(methodsShown);
  const bool editable = !_submitting && !_outcomeUnconfirmed;
  _chooser->set(_methods, _selectedMethod);
  _chooser->setEnabled(editable);
  _account->setFieldEnabled(editable);
  showPart(_methodNote, _selectedMethod == QStringLiteral("支付宝"));
  _tick->setValue(_confirmed);
  _tick->setEnabled(editable && formValid());

  // The actions.
  const bool unconfirmedForm = _formStage && _outcomeUnconfirmed;
  _conditionActions->setVisible(current && !_formStage);
  _formActions->setVisible(current && _formStage && !unconfirmedForm);
  _closeOnlyRow->setVisible(!current || unconfirmedForm);
  const std::optional<QString> busy = _submitting                    ? std::optional(QStringLiteral("正在提交提现申请…"))
                                      : _formStage && _methodsLoading ? std::optional(QStringLiteral("正在读取收款方式…"))
                                      : !_formStage && checking       ? std::optional(QStringLiteral("正在核对提现条件…"))
                                                                      : std::nullopt;
  XbGradientAction::Props primary = _conditionActions->confirmButton()->props();
  primary.onPressed = conditionsMet() ? std::function<void()>([this] { _continue(); }) : std::function<void()>();
  primary.busyLabel = !_formStage ? busy : std::nullopt;
  _conditionActions->confirmButton()->setProps(std::move(primary));
  XbGradientAction::Props submit = _formActions->confirmButton()->props();
  submit.onPressed = canSubmit() ? std::function<void()>([this] { async::detach(_submit()); }) : std::function<void()>();
  submit.busyLabel = _formStage ? busy : std::nullopt;
  _formActions->confirmButton()->setProps(std::move(submit));
  _conditionActions->cancelButton()->setEnabled(!_submitting);
  _formActions->cancelButton()->setEnabled(!_submitting);

  xbSheetContentChanged(this);
  updateGeometry();
}

}  // namespace korvel::xboard
