#include "korvel_app/xboard/pages/reset_traffic_page.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cmath>

#include "brisel_ui/colour/color.h"
#include "brisel_ui/controls/common_button.h"
#include "brisel_ui/core/scope.h"
#include "brisel_ui/icons/glyph_icon.h"
#include "brisel_ui/status/loading.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/screens/components/page_layout.h"
#include "korvel_app/xboard/models/plan_offer.h"
#include "korvel_app/xboard/models/xb_domain_error.h"
#include "korvel_app/xboard/providers/auth_state_provider.h"
#include "korvel_app/xboard/providers/user_profile_provider.h"
#include "korvel_app/xboard/providers/xboard_connectivity_provider.h"
#include "korvel_app/xboard/providers/xboard_service_providers.h"
#include "korvel_app/xboard/services/confirmed_order.h"
#include "korvel_app/xboard/services/sentry_bootstrap.h"
#include "korvel_app/xboard/services/xboard_service.h"
#include "korvel_app/xboard/widgets/xb_components.h"
#include "korvel_app/xboard/widgets/xb_dialogs.h"
#include "korvel_app/xboard/widgets/xb_existing_order_dialog.h"
#include "korvel_app/xboard/widgets/xb_glyphs.h"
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

using models::XbPlanPeriod;

const QString kTitle = QStringLiteral("流量重置包购买须知");
const QString kInert = QStringLiteral("账号或套餐状态已变化，请关闭后重新打开。");
const QString kNoPrice = QStringLiteral("当前套餐不支持单独购买流量重置包，或暂未提供有效价格。");

std::exception_ptr asException(const XbDomainError& error) {
  try {
    rethrowDomainError(error);
  } catch (...) {
    return std::current_exception();
  }
}

bool isTransient(const std::shared_ptr<const XbDomainError>& error) {
  return error && isTransientPanelError(asException(*error));
}

// Valid: no expiry, or one still ahead.
bool validAt(const XbDomainSubscription& s, DateTime now) { return !s.expiredAt || s.expiredAt->isAfter(now); }

QString yuanOfCents(std::int64_t cents) { return formatYuan(static_cast<double>(cents) / 100); }

// `part` in a holder that keeps `top` of room above it; the holder is shown and hidden for it.
QWidget* spacedAbove(QWidget* part, int top, Qt::Alignment alignment = {}) {
  auto* holder = new QWidget;
  auto* column = new QVBoxLayout(holder);
  column->setContentsMargins(0, top, 0, 0);
  column->addWidget(part, 0, alignment);
  return holder;
}
void showPart(QWidget* part, bool shown) { part->parentWidget()->setVisible(shown); }
bool partShown(const QWidget* part) { return !part->parentWidget()->isHidden(); }

}  // namespace

namespace detail {

// The tinted box: three label and value rows with an optional detail line under
// the value, divided by hairlines.
class ResetTrafficRows final : public XbPainted {
 public:
  ResetTrafficRows() {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 4, 14, 4);
    column->setSpacing(0);
    for (int i = 0; i < 3; ++i) {
      if (i > 0) {
        auto* line = new Divider;
        column->addWidget(line);
      }
      auto* row = new QWidget;
      auto* across = new QHBoxLayout(row);
      across->setContentsMargins(0, 10, 0, 10);
      across->setSpacing(12);
      _labels[i] = new XbLabel({}, {.size = 13, .ink = XbInk::textSecondary});
      across->addWidget(_labels[i], 0, Qt::AlignTop);
      auto* values = new QVBoxLayout;
      values->setSpacing(2);
      _values[i] = new XbLabel({}, {.size = 14, .weight = 700, .alignment = Qt::AlignRight});
      _details[i] = new XbLabel({}, {.size = 11.5, .ink = XbInk::textSecondary, .alignment = Qt::AlignRight});
      values->addWidget(_values[i]);
      values->addWidget(_details[i]);
      across->addLayout(values, 1);
      column->addWidget(row);
    }
    _labels[0]->setText(QStringLiteral("套餐到期日"));
    _labels[1]->setText(QStringLiteral("下次自动重置"));
    _labels[2]->setText(QStringLiteral("重置包价格"));
  }
  void set(int row, const QString& value, const QString& detail) {
    _values[row]->setText(value);
    _details[row]->setText(detail);
    _details[row]->setVisible(!detail.isEmpty());
  }
  QString value(int row) const { return _values[row]->text(); }
  QString detail(int row) const { return _details[row]->isHidden() ? QString() : _details[row]->text(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(brisel::Color::lerp(tokens().muted, scheme().primary, 0.06).toQColor());
    painter.drawRoundedRect(rect(), 14, 14);
  }

 private:
  class Divider final : public XbPainted {
   public:
    Divider() { setFixedHeight(1); }

   protected:
    void paintEvent(QPaintEvent*) override {
      QPainter painter(this);
      painter.fillRect(rect(), tokens().textSecondary.withOpacity(0.22).toQColor());
    }
  };

  XbLabel* _labels[3] = {};
  XbLabel* _values[3] = {};
  XbLabel* _details[3] = {};
};

// The used share in bold brand colour, kept readable on the dialog's surface: the brand red on
// the dark surface reads too faintly.
class ResetTrafficShare final : public XbPainted {
 public:
  static constexpr double kFontSize = 13.5;
  void setText(const QString& text) {
    _text = text;
    updateGeometry();
    update();
  }
  const QString& text() const { return _text; }
  QSize sizeHint() const override {
    const QFontMetricsF metrics(font());
    return {int(std::ceil(metrics.horizontalAdvance(_text))) + 1, int(std::ceil(metrics.height()))};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font());
    painter.setPen(xbReadableWithMargin(scheme().primary.toQColor(), tokens().surface.toQColor()));
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, _text);
  }

 private:
  QFont font() const {
    return xbTextStyle(brisel::Theme::of(watcher()), screens::measureIn(watcher()), kFontSize, 700,
                       scheme().primary)
        .toFont();
  }
  QString _text;
};

}  // namespace detail

ResetTrafficPage::ResetTrafficPage(Props props, QWidget* parent) : QWidget(parent), _props(std::move(props)) {
  setObjectName(kTitle);
  _ownerService = _props.service;
  _ownerRevision = _props.revision;
  if (!_props.recovery) {
    _ownRecovery = std::make_unique<XbPanelRecoverySource>(*_props.container);
    _props.recovery = _ownRecovery.get();
  }
  _lifecycle = _props.lifecycle ? _props.lifecycle : &XbAppLifecycle::shared();

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  _body = new QWidget;
  auto* column = new QVBoxLayout(_body);
  column->setContentsMargins(22, 22, 22, 18);
  column->setSpacing(0);
  column->addWidget(new XbLabel(kTitle, {.size = 18, .weight = 700, .alignment = Qt::AlignHCenter}));
  _usedBox = new QWidget;
  auto* usedRow = new QHBoxLayout(_usedBox);
  usedRow->setContentsMargins(0, 6, 0, 0);
  usedRow->setSpacing(0);
  usedRow->addStretch(1);
  usedRow->addWidget(new XbLabel(QStringLiteral("已用流量："), {.size = 13.5, .ink = XbInk::textSecondary}));
  _used = new detail::ResetTrafficShare;
  usedRow->addWidget(_used);
  usedRow->addStretch(1);
  column->addWidget(_usedBox);
  // Each part below keeps its room above it only while it is shown.
  _message = new XbLabel({}, {.size = 13, .weight = 500, .ink = XbInk::error});
  column->addWidget(spacedAbove(_message, 14));
  _rows = new detail::ResetTrafficRows;
  column->addWidget(spacedAbove(_rows, 14));
  auto* progress = new brisel::LinearProgressIndicator();
  progress->setFixedHeight(3);
  _progress = progress;
  column->addWidget(spacedAbove(_progress, 12));
  _status = new XbLabel({}, {.size = 12.5, .ink = XbInk::textSecondary});
  column->addWidget(spacedAbove(_status, 12));
  _expired = new XbLabel(QStringLiteral("当前套餐已过期，请续费或选购套餐。"),
                         {.size = 12.5, .weight = 600, .ink = XbInk::error});
  column->addWidget(spacedAbove(_expired, 10));
  _noteBox = new QWidget;
  auto* notes = new QVBoxLayout(_noteBox);
  notes->setContentsMargins(0, 0, 0, 0);
  notes->setSpacing(8);
  _note = new XbLabel({}, {.size = 12.5, .ink = XbInk::textSecondary, .lineHeight = 1.5});
  notes->addWidget(_note);
  auto* emphasis = new QHBoxLayout;
  emphasis->setSpacing(6);
  emphasis->addWidget(new brisel::GlyphIcon({.glyph = glyphs::infoOutline(), .size = 16, .color = kXbBlue}), 0,
                      Qt::AlignTop);
  emphasis->addWidget(new XbLabel(QStringLiteral("流量重置包不会延长套餐有效期。"),
                                  {.size = 12.5, .weight = 700, .ink = XbInk::textPrimary}),
                      1);
  notes->addLayout(emphasis);
  column->addWidget(spacedAbove(_noteBox, 12));
  auto* retry = new brisel::TextButton(QStringLiteral("重试"));
  retry->setObjectName(QStringLiteral("reset-retry"));
  // The brand as text on the dialog, kept readable.
  auto look = std::make_shared<brisel::ScopeWatcher*>(nullptr);
  *look = new brisel::ScopeWatcher(retry, [retry, look] {
    brisel::ScopeWatcher& w = **look;
    const QColor ink = xbReadableWithMargin(brisel::Theme::colorSchemeOf(w).primary.toQColor(),
                                            XbTokens::of(w).surface.toQColor());
    retry->setStyle(brisel::buttonStyleFrom({.foregroundColor = brisel::Color(ink.rgba())}));
  });
  (*look)->refreshNow();
  _retryButton = retry;
  column->addWidget(spacedAbove(_retryButton, 8, Qt::AlignHCenter));
  _actions = new XbPurchaseActions({.confirmLabel = QStringLiteral("确认购买"),
                                    .onConfirm = {},
                                    .onCancel = [this] { _close(); },
                                    .cancelLabel = QStringLiteral("再想想"),
                                    .fontSize = 13});
  column->addSpacing(18);
  column->addWidget(_actions);

  QScrollArea* scroll = makeXbScrollArea(_body);
  outer->addWidget(scroll);

  _watcher = new container::WidgetWatcher(this, *_props.container, [this] { _refresh(); });
  loadResetPrice();
  // A dialog of an ended sign-in reads nothing: no price read runs.
  if (_s.priceRequestSeq == 0) _s.priceLoading = false;
  _watcher->refreshNow();
}

ResetTrafficPage::~ResetTrafficPage() {
  *_alive = false;
  _s.closing = true;
}

QString ResetTrafficPage::usedShareText(std::int64_t usedBytes, std::int64_t totalBytes) {
  if (totalBytes <= 0) return {};
  if (usedBytes >= totalBytes) return QStringLiteral("100.0");
  // Tenths of a percent without overflow: usedBytes < totalBytes here.
  const auto tenths =
      static_cast<std::int64_t>(static_cast<__int128>(std::max<std::int64_t>(usedBytes, 0)) * 1000 / totalBytes);
  return QString::number(tenths / 10) + QLatin1Char('.') + QString::number(tenths % 10);
}

int ResetTrafficPage::heightForWidth(int width) const { return _body->layout()->totalHeightForWidth(width); }

QSize ResetTrafficPage::sizeHint() const { return {380, heightForWidth(380)}; }

DateTime ResetTrafficPage::_now() const { return _props.now ? _props.now() : DateTime::now(); }

bool ResetTrafficPage::_offline() const { return _props.container->read(isOfflineProvider); }

bool ResetTrafficPage::_isRequestCurrent() const {
  if (!*_alive || _s.closing) return false;
  // A dialog that is closing, or covered by a newer one, is not current.
  if (xbSheetHolds(this) && !xbSheetIsCurrent(this)) return false;
  container::ProviderContainer& c = *_props.container;
  if (c.read(authStateProvider) != AuthState::authenticated) return false;
  if (xbSessionRevision(c) != _ownerRevision) return false;
  return xbServiceOrNull(c) == _ownerService;
}

bool ResetTrafficPage::_profileLoading() const { return _props.container->read(userProfileProvider).isLoading(); }

std::optional<XbDomainSubscription> ResetTrafficPage::_matchingSubscription() const {
  const auto profile = _props.container->read(userProfileProvider);
  if (!profile.hasValue() || profile.hasError()) return std::nullopt;
  const XbDomainSubscription& s = profile.requireValue();
  const XbDomainSubscription& opened = _props.subscription;
  if (s.planId != _props.planId || s.totalBytes <= 0 || s.usedBytes < 0) return std::nullopt;
  if (s.uuid != opened.uuid || s.email != opened.email) return std::nullopt;
  if (!_props.eligible || !_props.eligible(s)) return std::nullopt;
  return s;
}

void ResetTrafficPage::loadResetPrice(bool retry) {
  if (!_isRequestCurrent()) return;
  if (retry && _s.priceLoading) return;
  const int seq = ++_s.priceRequestSeq;
  const std::int64_t planId = _props.planId;
  _s.priceLoading = true;
  _s.priceRetrying = retry;
  _s.priceError = nullptr;
  if (_s.planItem && _s.planItem->id != planId) {
    _s.planItem.reset();
    _s.resetPriceCents.reset();
  }
  async::Completer<void> done;
  _priceLoad = done;
  async::detach(_readPrice(seq, planId, done));
  _update();
}

QCoro::Task<void> ResetTrafficPage::_readPrice(int seq, std::int64_t planId, async::Completer<void> done) {
  QPointer<ResetTrafficPage> self(this);
  std::optional<XbResult<List<PlanItem>>> result;
  std::exception_ptr thrown;
  if (_offline()) {
    result.emplace(XbFailure{std::make_shared<const XbNetwork>(xbOfflineError())});
  } else {
    try {
      if (!_ownerService) throw std::logic_error("the panel service is not ready");
      auto reading = _ownerService->getPlans();
      result.emplace(co_await std::move(reading));
    } catch (...) {
      thrown = std::current_exception();
    }
  }
  // Only the latest read counts; its end clears the loading marks even when its
  // data are dropped.
  if (self && seq == _s.priceRequestSeq) {
    if (_isRequestCurrent() && planId == _props.planId) {
      if (thrown) {
        SentryBootstrap::captureError(thrown, {}, "reset traffic plans");
        _s.priceError = std::make_shared<const XbUnexpected>("加载失败，请重试", "getPlans");
      } else if (result->isSuccess()) {
        _s.planItem.reset();
        _s.resetPriceCents.reset();
        for (const PlanItem& plan : result->value())
          if (plan.id == planId) {
            _s.planItem = plan;
            break;
          }
        if (_s.planItem) {
          std::optional<double> offer;
          int offers = 0;
          for (const PricePlan& price : _s.planItem->prices)
            if (price.period == XbPlanPeriod::resetTraffic) {
              ++offers;
              offer = price.amountYuan;
            }
          if (offers == 1) _s.resetPriceCents = amountToCents(*offer);
        }
        _s.priceError = nullptr;
      } else {
        _s.priceError = result->failure().error;
      }
    }
    _s.priceLoading = false;
    _s.priceRetrying = false;
    _update();
  }
  done.complete();
}

void ResetTrafficPage::_update() {
  if (*_alive) _watcher->refreshNow();
}

void ResetTrafficPage::_refresh() {
  container::WidgetWatcher& w = *_watcher;
  w.watch(authStateProvider);
  w.watch(xboardServiceProvider);
  w.watch(isOfflineProvider);
  const bool current = _isRequestCurrent();
  const auto profile = current ? w.watch(userProfileProvider) : w.read(userProfileProvider);
  const bool offline = _offline();
  const bool loading = profile.isLoading();
  const bool stale = current && profile.hasError() && isTransientPanelError(profile.error());
  const std::optional<XbDomainSubscription> matching = _matchingSubscription();
  if (!loading && !stale) _s.lastSubscription = matching;
  const std::optional<XbDomainSubscription> shown =
      stale ? (_s.lastSubscription ? _s.lastSubscription : std::optional(_props.subscription)) : matching;
  _shown = shown;
  const DateTime now = _now();
  const bool valid = shown && validAt(*shown, now);

  // Title and the used share.
  if (shown) _used->setText(usedShareText(shown->usedBytes, shown->totalBytes) + QStringLiteral("%"));
  _usedBox->setVisible(shown.has_value());

  // The message: the first that applies.
  QString message;
  if (current && profile.hasError())
    message = stale ? QStringLiteral("套餐资料未更新，显示上次记录。请重新读取后确认。")
                    : QStringLiteral("当前套餐资料未更新，请重新读取后确认。");
  else if (!current || (!shown && !loading))
    message = kInert;
  _message->setText(message);
  showPart(_message, !message.isEmpty());

  // The rows.
  showPart(_rows, shown.has_value());
  if (shown) {
    if (!shown->expiredAt)
      _rows->set(0, QStringLiteral("长期有效"), {});
    else
      _rows->set(0, formatRemainingTime(*shown->expiredAt, QStringLiteral("已过期"), now),
                 formatXbDateTime(*shown->expiredAt));
    if (shown->nextResetAt)
      _rows->set(1, formatRemainingTime(*shown->nextResetAt, QStringLiteral("重置时间已过"), now),
                 formatXbDateTime(*shown->nextResetAt));
    else if (!shown->resetDay || *shown->resetDay < 0)
      _rows->set(1, QStringLiteral("未提供"), {});
    else if (*shown->resetDay == 0)
      _rows->set(1, QStringLiteral("今天"), {});
    else
      _rows->set(1, QStringLiteral("剩余 ") + QString::number(*shown->resetDay) + QStringLiteral(" 天"), {});
    QString price;
    if (_s.priceError && _s.resetPriceCents)
      price = yuanOfCents(*_s.resetPriceCents) + QStringLiteral("（上次报价）");
    else if (_s.priceLoading)
      price = QStringLiteral("查询中…");
    else if (!_s.resetPriceCents)
      price = QStringLiteral("未提供");
    else
      price = yuanOfCents(*_s.resetPriceCents);
    _rows->set(2, price, {});
  }

  // The price state, the expiry and the note.
  const bool explains = current && (shown || loading);
  const bool busy = _s.priceLoading || loading;
  QString status;
  if (explains && !busy) {
    if (_s.priceError)
      status = QString::fromStdString(_s.priceError->userMessage("暂时无法获取重置价格"));
    else if (!_s.resetPriceCents)
      status = kNoPrice;
  }
  _status->setText(status);
  showPart(_status, !status.isEmpty());
  showPart(_progress, explains && busy);
  showPart(_expired, explains && shown && !valid);
  if (explains && shown) {
    const bool resetAhead =
        shown->nextResetAt ? shown->nextResetAt->isAfter(now) : (shown->resetDay && *shown->resetDay >= 0);
    _note->setText(resetAhead ? QStringLiteral("购买成功后，已用流量立即清零。重置包仅在下次自动"
                                               "重置前有效，届时未用完的流量将清零。")
                              : QStringLiteral("购买成功后，已用流量立即清零。如有自动重置，届时"
                                               "未用完的流量将清零。"));
  }
  showPart(_noteBox, explains && shown);

  // The actions.
  auto* retry = static_cast<brisel::TextButton*>(_retryButton);
  const bool offersRetry = current && (_s.priceError || profile.hasError());
  showPart(_retryButton, offersRetry);
  if (offersRetry && !_s.priceLoading && !offline)
    retry->setOnPressed([this] { _retry(); });
  else
    retry->setOnPressed({});
  const bool confirmable = current && !offline && valid && !loading && !stale && !_s.priceLoading && !_s.submitting &&
                           !_s.priceError && _s.resetPriceCents;
  XbGradientAction* confirm = _actions->confirmButton();
  XbGradientAction::Props look = confirm->props();
  look.onPressed = confirmable ? std::function<void()>([this] {
    if (_shown) async::detach(_submitReset(*_shown));
  })
                               : std::function<void()>();
  look.busyLabel = current && _s.submitting ? std::optional(QStringLiteral("正在核对订单…")) : std::nullopt;
  confirm->setProps(std::move(look));
  _actions->cancelButton()->setEnabled(!(current && _s.submitting));

  xbSheetContentChanged(this);
  updateGeometry();
}

QCoro::Task<void> ResetTrafficPage::_submitReset(XbDomainSubscription shown) {
  if (!*_alive || _s.submitting || _s.priceLoading || _s.priceError || !_s.resetPriceCents || !_s.planItem ||
      _s.planItem->id != _props.planId || !_isRequestCurrent() || _offline())
    co_return;
  QPointer<ResetTrafficPage> self(this);
  const std::int64_t planId = _props.planId;
  const std::int64_t cents = *_s.resetPriceCents;
  const ConfirmedOrderSubscription snapshot{
      .planId = shown.planId,
      .transferEnable = shown.totalBytes,
      .expiredAt = shown.expiredAt,
      .hasActivePlan = ConfirmedOrderSubscription::activeAt(shown.planId, shown.expiredAt, _now())};
  const auto subscriptionCurrent = [self, shown, snapshot] {
    if (!self || self->_profileLoading()) return false;
    const std::optional<XbDomainSubscription> matching = self->_matchingSubscription();
    if (!matching || !(*matching == shown)) return false;
    if (!validAt(shown, self->_now())) return false;
    return snapshot.planId == shown.planId && snapshot.transferEnable == shown.totalBytes &&
           snapshot.expiredAt == shown.expiredAt;
  };
  const auto current = [self, planId, cents, subscriptionCurrent] {
    return self && self->_isRequestCurrent() && self->_props.planId == planId && self->_s.resetPriceCents == cents &&
           subscriptionCurrent();
  };
  if (!current()) co_return;
  _s.submitting = true;
  _update();

  ConfirmedOrderQuote quote{.planId = planId,
                            .planName = shown.planName    ? *shown.planName
                                        : _props.planName ? *_props.planName
                                                          : _s.planItem->name,
                            .period = XbPlanPeriod::resetTraffic,
                            .payableAmount = cents,
                            .listPrice = cents,
                            .couponCode = std::nullopt,
                            .couponEndsAt = std::nullopt,
                            .subscription = snapshot};
  std::optional<XbResult<std::optional<std::string>>> result;
  std::exception_ptr thrown;
  try {
    ConfirmedOrderPage page{
        .isMounted = [self] { return !self.isNull(); },
        .isCurrentRoute = {},
        .ownCheck = current,
        .showConflictDialog = [self, current](ConfirmedOrderConflict conflict) -> QCoro::Task<bool> {
          if (!self) co_return false;
          auto asking = askOrderConflict(XbOrderPage::of(self, current), std::move(conflict));
          co_return co_await std::move(asking);
        },
        .onStage = {}};
    auto running = runConfirmedOrder(*_ownerService, std::move(quote), std::move(page));
    result.emplace(co_await std::move(running));
  } catch (...) {
    thrown = std::current_exception();
  }
  const auto end = [self] {
    if (self && !self->_s.closing) {
      self->_s.submitting = false;
      self->_update();
    }
  };
  if (!self) co_return;
  if (thrown) {
    if (current()) {
      SentryBootstrap::captureError(thrown, {}, "reset traffic order");
      _toast(QStringLiteral("订单结果暂未确认，请前往订单记录核对，勿重复提交。"));
      _closeWith(_props.orderListPage ? _props.orderListPage() : nullptr);
    }
    end();
    co_return;
  }
  if (!_isRequestCurrent() || _props.planId != planId || _s.resetPriceCents != cents || !subscriptionCurrent()) {
    end();
    co_return;
  }
  if (result->isSuccess()) {
    if (const std::optional<std::string>& tradeNo = result->value(); tradeNo && _props.paymentPage)
      _closeWith(_props.paymentPage(*tradeNo));
  } else if (result->error().kind() == XbErrorKind::unconfirmed) {
    _toast(QString::fromStdString(result->error().userMessage()));
    if (self) _closeWith(_props.orderListPage ? _props.orderListPage() : nullptr);
  } else {
    _toast(QStringLiteral("提交订单失败：") + QString::fromStdString(result->error().userMessage("请稍后重试")));
  }
  end();
}

void ResetTrafficPage::_retry() {
  const auto profile = _props.container->read(userProfileProvider);
  if (profile.hasError() && !profile.isLoading()) _props.container->invalidate(userProfileProvider);
  if (_s.priceError) loadResetPrice(true);
}

void ResetTrafficPage::_recovered() {
  if (!_isRequestCurrent() || _s.submitting) return;
  const auto profile = _props.container->read(userProfileProvider);
  if (!profile.isLoading() && profile.hasError() && isTransientPanelError(profile.error()))
    _props.container->invalidate(userProfileProvider);
  if (_s.priceRetrying) return;
  QPointer<ResetTrafficPage> self(this);
  const std::int64_t planId = _props.planId;
  const auto wanted = [self, planId] {
    return self && self->_isRequestCurrent() && self->_props.planId == planId && !self->_s.submitting;
  };
  std::optional<QCoro::Task<void>> pending;
  if (_s.priceLoading && _priceLoad)
    pending.emplace([](async::Completer<void> load) -> QCoro::Task<void> { co_await load.future(); }(*_priceLoad));
  async::detach(runWhenPageVisible(
      this, wanted, std::move(pending),
      [self]() -> QCoro::Task<void> {
        if (self && !self->_s.priceLoading && isTransient(self->_s.priceError)) self->loadResetPrice(true);
        co_return;
      },
      *_lifecycle));
}

void ResetTrafficPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  _recoveryListen = listenNetworkReadRecovery(
      this, *_props.recovery, [this] { _recovered(); }, true, *_lifecycle);
}

void ResetTrafficPage::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  if (!isVisible()) _recoveryListen = {};
}

void ResetTrafficPage::_close() {
  _s.closing = true;
  closeXbSheet(this);
}

void ResetTrafficPage::_closeWith(QWidget* page) {
  _s.closing = true;
  if (!page) {
    closeXbSheet(this);
    return;
  }
  if (!closeXbSheet(this, QVariant::fromValue<QObject*>(page))) delete page;
}

void ResetTrafficPage::_toast(const QString& text) {
  if (*_alive) showShortToastIfMounted(this, text);
}

QString ResetTrafficPage::usedText() const {
  return _usedBox->isHidden() ? QString() : QStringLiteral("已用流量：") + _used->text();
}
QString ResetTrafficPage::messageText() const { return partShown(_message) ? _message->text() : QString(); }
QString ResetTrafficPage::statusText() const { return partShown(_status) ? _status->text() : QString(); }
QString ResetTrafficPage::expiredText() const { return partShown(_expired) ? _expired->text() : QString(); }
QString ResetTrafficPage::noteText() const { return partShown(_noteBox) ? _note->text() : QString(); }
bool ResetTrafficPage::showsRows() const { return partShown(_rows); }
bool ResetTrafficPage::showsProgress() const { return partShown(_progress); }
QString ResetTrafficPage::rowValue(Row row) const { return showsRows() ? _rows->value(int(row)) : QString(); }
QString ResetTrafficPage::rowDetail(Row row) const { return showsRows() ? _rows->detail(int(row)) : QString(); }
XbGradientAction* ResetTrafficPage::confirmButton() const { return _actions->confirmButton(); }
QWidget* ResetTrafficPage::cancelButton() const { return _actions->cancelButton(); }
QWidget* ResetTrafficPage::retryButton() const { return partShown(_retryButton) ? _retryButton : nullptr; }

}  // namespace korvel::xboard
