#include "korvel_app/xboard/pages/plan_detail_page.h"

#include <QAccessible>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

#include "brisel_ui/core/scope.h"
#include "brisel_ui/icons/glyph_icon.h"
#include "brisel_ui/routes/navigator.h"
#include "brisel_ui/text/text_field.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/screens/components/page_layout.h"
#include "korvel_app/xboard/models/plan_offer.h"
#include "korvel_app/xboard/models/xb_domain_error.h"
#include "korvel_app/xboard/providers/auth_state_provider.h"
#include "korvel_app/xboard/providers/xboard_connectivity_provider.h"
#include "korvel_app/xboard/providers/xboard_providers.h"
#include "korvel_app/xboard/providers/xboard_service_providers.h"
#include "korvel_app/xboard/services/sentry_bootstrap.h"
#include "korvel_app/xboard/services/xboard_service.h"
#include "korvel_app/xboard/widgets/xb_components.h"
#include "korvel_app/xboard/widgets/xb_glyphs.h"
#include "korvel_app/xboard/widgets/xb_guards.h"
#include "korvel_app/xboard/widgets/xb_kit.h"
#include "korvel_app/xboard/widgets/xb_notices.h"
#include "korvel_app/xboard/widgets/xb_plan_details.h"
#include "korvel_app/xboard/widgets/xb_theme.h"
#include "korvel_app/xboard/widgets/xb_toast.h"
#include "korvel_app/xboard/xb_format.h"
#include "platform/async/detach.h"
#include "platform/container/container.h"
#include "platform/container/widget_watcher.h"

namespace korvel::xboard {

using brisel::Color;
using models::XbPlanPeriod;

namespace {

const QString kSessionEnded = QStringLiteral("账号状态已变化，请登录后重新进入结算。");
const QString kSessionChangedBody = QStringLiteral("账号状态已变化，请返回后重新打开结算。");
const QString kPeriodGoneBody = QStringLiteral("所选周期已不可购买，请返回重选。");

struct PageStyle {
  QMargins narrowPadding{16, 12, 16, 24};
  QMargins widePadding{24, 16, 24, 32};
  int blockGap = 14;
  int gridGap = 10;
  int couponRowGap = 10;
  int lineGap = 8;
  double checkButtonHeight = 44;
  double actionHeight = 52;
};
constexpr PageStyle kStyle;

// The plan's name over its compact description.
class PlanHeader : public QWidget {
 public:
  PlanHeader(const PlanItem& plan, std::optional<QString> apiBase) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    _name = new XbEmojiText(QString::fromStdString(plan.name), std::nullopt, 0);
    column->addWidget(_name);
    column->addWidget(new XbPlanDetails(plan.description, true, std::move(apiBase), systemUrlLauncher()));
    _watcher = new brisel::ScopeWatcher(this, [this] {
      const brisel::ThemeData& theme = brisel::Theme::of(*_watcher);
#ifdef Q_OS_WIN
      const int weight = 500;
#else
      const int weight = 700;
#endif
      _name->setStyle(
          xbTextStyle(theme, screens::measureIn(*_watcher), 22, weight, XbTokens::of(*_watcher).textPrimary));
    });
    _watcher->refreshNow();
  }

 private:
  XbEmojiText* _name;
  brisel::ScopeWatcher* _watcher;
};

// The check mark of the applied coupon, in the readable accent.
class AppliedMark : public XbPainted {
 public:
  AppliedMark() {
    setFixedSize(18, 18);
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Color ink = contrastOn(scheme().primary, tokens().card, tokens().textPrimary);
    brisel::paintGlyphIcon(painter, rect(), *glyphs::checkCircleOutline(), 18, 0, ink, layoutDirection());
  }
};

// A line of muted text in the middle of the room it is given.
QWidget* centredBox(XbLabel*& label) {
  auto* box = new QWidget;
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(24, 24, 24, 24);
  column->addStretch(1);
  label =
      new XbLabel(QString(), {.size = 15, .weight = 500, .ink = XbInk::textSecondary, .alignment = Qt::AlignHCenter});
  column->addWidget(label);
  column->addStretch(1);
  return box;
}

void dropLayout(QWidget* widget) {
  if (QLayout* old = widget->layout()) delete old;
}

}  // namespace

PlanDetailPage::PlanDetailPage(Props props, QWidget* parent) : QWidget(parent), _props(std::move(props)) {
  setObjectName(QStringLiteral("plan-detail-page"));
  if (!_props.recovery) {
    _ownRecovery = std::make_unique<XbPanelRecoverySource>(*_props.container);
    _props.recovery = _ownRecovery.get();
  }
  // The sign-in this page belongs to, taken once before the first build.
  _ownerRevision = _revisionNow();
  if (_props.container->read(authStateProvider) == AuthState::authenticated) _owner = _serviceNow();
  _offered = detail::eligiblePlanPrices(_props.plan);
  _selected = _preselection();
  _build();
  _watcher = new container::WidgetWatcher(this, *_props.container, [this] {
    _watcher->watch(isOfflineProvider);
    const AuthState auth = _watcher->watch(authStateProvider);
    if (_owner && auth == AuthState::authenticated) {
      try {
        _watcher->watch(xboardServiceProvider);
      } catch (...) {
        // No service now: the page is no longer its owner's.
      }
    }
    _update();
  });
  _watcher->refreshNow();
}

PlanDetailPage::~PlanDetailPage() {
  *_alive = false;
  // A check still under way finds another generation.
  ++_couponGeneration;
  _recoveryListen = {};
}

// ---- session and state ----

std::shared_ptr<XboardService> PlanDetailPage::_serviceNow() const { return xbServiceOrNull(*_props.container); }

int PlanDetailPage::_revisionNow() const {
  return xbSessionRevision(*_props.container);
}

bool PlanDetailPage::_ownerCurrent() const {
  if (!*_alive || !_owner) return false;
  if (_props.container->read(authStateProvider) != AuthState::authenticated) return false;
  if (_revisionNow() != _ownerRevision) return false;
  return _serviceNow() == _owner;
}

bool PlanDetailPage::_offline() const { return _props.container->read(isOfflineProvider); }

DateTime PlanDetailPage::_now() const { return _props.now ? _props.now() : DateTime::now(); }

std::optional<PricePlan> PlanDetailPage::_preselection() const {
  for (const PricePlan& price : _offered)
    if (price.period == _props.period) return price;
  return std::nullopt;
}

std::int64_t PlanDetailPage::priceCents() const {
  if (!_selected) return 0;
  return amountToCents(_selected->amountYuan).value_or(0);
}

std::int64_t PlanDetailPage::discountCents() const { return detail::couponDiscountCents(_appliedCoupon, priceCents()); }

std::int64_t PlanDetailPage::payableCents() const { return priceCents() - discountCents(); }

PlanDetailPage::Body PlanDetailPage::body() const {
  if (_owner && !_ownerCurrent()) return Body::sessionChanged;
  if (!_selected) return Body::periodGone;
  return Body::checkout;
}

QString PlanDetailPage::notice() const {
  switch (body()) {
    case Body::sessionChanged:
      return kSessionChangedBody;
    case Body::periodGone:
      return kPeriodGoneBody;
    case Body::checkout:
      break;
  }
  return QString();
}

void PlanDetailPage::setRequest(PlanItem plan, bool isRenewal, XbPlanPeriod period,
                                std::optional<std::int64_t> currentPlanId) {
  const bool same = plan == _props.plan && period == _props.period && currentPlanId == _props.currentPlanId;
  const bool renewalChanged = isRenewal != _props.isRenewal;
  _props.isRenewal = isRenewal;
  if (same) {
    if (renewalChanged) {
      _buildPeriods();
      _placed = false;
      _scheduleUpdate();
    }
    return;
  }
  const bool planChanged = !(plan == _props.plan);
  _props.plan = std::move(plan);
  _props.period = period;
  _props.currentPlanId = currentPlanId;
  _offered = detail::eligiblePlanPrices(_props.plan);
  _selected = _preselection();
  _invalidateCoupon();
  if (planChanged) {
    // The header shows the new plan.
    _planCard->deleteLater();
    _planCard->hide();
    const std::string base = _props.container->read(apiEndpointProvider);
    _planCard = new XbCard(
        new PlanHeader(_props.plan, base.empty() ? std::nullopt : std::optional(QString::fromStdString(base))), {});
    _planCard->setParent(_column);
  }
  _buildPeriods();
  _placed = false;
  _scheduleUpdate();
}

void PlanDetailPage::_invalidateCoupon() {
  ++_couponGeneration;
  _couponError = nullptr;
  _appliedCoupon.reset();
  _couponMessage.reset();
  _checkingCoupon = false;
  _scheduleUpdate();
}

void PlanDetailPage::_onCouponTextChanged(const QString& text) {
  if (text == _lastCouponText) return;
  _lastCouponText = text;
  _invalidateCoupon();
}

void PlanDetailPage::_clearCoupon() {
  if (_submitting) return;
  _invalidateCoupon();
  _lastCouponText.clear();
  _couponField->setText(QString());
  if (QLineEdit* line = _couponField->editor()) line->setCursorPosition(0);
  _scheduleUpdate();
}

void PlanDetailPage::_choosePeriod(const PricePlan& price) {
  if (_submitting || (_selected && _selected->period == price.period)) return;
  _invalidateCoupon();
  _selected = price;
  _scheduleUpdate();
}

void PlanDetailPage::_toast(const QString& text) {
  if (*_alive) showShortToastIfMounted(this, text);
}

// ---- coupon check ----

QCoro::Task<void> PlanDetailPage::_checkCoupon() {
  if (!_selected || _submitting || _checkingCoupon) co_return;
  if (!_ownerCurrent()) {
    _couponMessage = kSessionEnded;
    _scheduleUpdate();
    co_return;
  }
  const int generation = ++_couponGeneration;
  _couponError = nullptr;
  const std::int64_t planId = _props.plan.id;
  const XbPlanPeriod period = _selected->period;
  const QString code = _couponField->text().trimmed();
  if (code.isEmpty()) {
    _appliedCoupon.reset();
    _couponMessage = QStringLiteral("请输入优惠码");
    _scheduleUpdate();
    co_return;
  }
  _checkingCoupon = true;
  _couponMessage.reset();
  _appliedCoupon.reset();
  _scheduleUpdate();

  QPointer<PlanDetailPage> self(this);
  const std::shared_ptr<bool> alive = _alive;
  std::optional<XbResult<std::optional<CouponInfo>>> result;
  std::exception_ptr thrown;
  if (_offline()) {
    // Nothing is sent while offline.
    result.emplace(XbFailure{std::make_shared<const XbNetwork>(xbOfflineError())});
  } else {
    try {
      auto checking = _owner->checkCoupon(code.toStdString(), planId, period);
      result.emplace(co_await std::move(checking));
    } catch (...) {
      thrown = std::current_exception();
    }
  }
  if (!*alive || !self) co_return;
  const bool current = _ownerCurrent() && _couponGeneration == generation && _props.plan.id == planId && _selected &&
                       _selected->period == period && _couponField->text().trimmed() == code;
  if (current && result) {
    if (result->isSuccess()) {
      const std::optional<CouponInfo>& answer = result->value();
      if (detail::couponUsable(answer, _now()))
        _appliedCoupon = answer;
      else
        _couponMessage = QStringLiteral("优惠码无效");
    } else {
      // Kept as thrown, so that a recovery can tell a transient failure.
      try {
        rethrowDomainError(result->error());
      } catch (...) {
        _couponError = std::current_exception();
      }
      _couponMessage = QString::fromStdString(result->error().userMessage("优惠码验证失败"));
    }
  } else if (thrown && _ownerCurrent() && _couponGeneration == generation) {
    _couponError = thrown;
    SentryBootstrap::captureError(thrown, {}, "check coupon");
    _couponMessage = QStringLiteral("优惠码验证失败");
  }
  if (_couponGeneration == generation) _checkingCoupon = false;
  _scheduleUpdate();
}

void PlanDetailPage::_recovered() {
  if (!_ownerCurrent() || _submitting || _checkingCoupon || !isTransientPanelError(_couponError)) return;
  async::detach(_checkCoupon());
}

void PlanDetailPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  _recoveryListen = listenNetworkReadRecovery(this, *_props.recovery, [this] { _recovered(); });
}

void PlanDetailPage::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  if (!isVisible()) _recoveryListen = {};
}

// ---- screen ----

void PlanDetailPage::_build() {
  auto* host = new QWidget;
  auto* stack = new QVBoxLayout(host);
  stack->setContentsMargins(0, 0, 0, 0);
  _noticeBox = centredBox(_noticeLabel);
  stack->addWidget(_noticeBox);
  _column = new QWidget;
  _scroll = makeXbScrollArea(_column);
  stack->addWidget(_scroll);
  _scaffold = new XbBrandScaffold({.title = QString::fromStdString(_props.plan.name), .body = host}, this);

  const std::string base = _props.container->read(apiEndpointProvider);
  _planCard = new XbCard(
      new PlanHeader(_props.plan, base.empty() ? std::nullopt : std::optional(QString::fromStdString(base))), {});
  _planCard->setParent(_column);

  // The action bar: back, and the submit action.
  _actionBar = new QWidget(_column);
  auto* actions = new QHBoxLayout(_actionBar);
  actions->setContentsMargins(int(XbCard::shadowRoom().left()), 0, int(XbCard::shadowRoom().right()), 0);
  actions->setSpacing(10);
  _backButton = new detail::PlanPageButton({.label = QStringLiteral("返回"),
                                            .onPressed =
                                                [this] {
                                                  if (_submitting) return;
                                                  if (auto* navigator = brisel::Navigator::of(this);
                                                      navigator && navigator->depth() > 1)
                                                    navigator->pop();
                                                },
                                            .height = kStyle.actionHeight,
                                            .fontSize = 15});
  _backButton->setObjectName(QStringLiteral("plan-detail-back"));
  actions->addWidget(_backButton, 2);
  _submit = new XbGradientAction({.label = QString(), .height = kStyle.actionHeight, .icon = glyphs::cart()});
  _submit->setObjectName(QStringLiteral("plan-detail-submit"));
  actions->addWidget(_submit, 5);

  // The coupon section: the field and the check button, the applied line, the
  // message.
  auto* coupon = new QWidget;
  auto* couponColumn = new QVBoxLayout(coupon);
  couponColumn->setContentsMargins(0, 0, 0, 0);
  couponColumn->setSpacing(kStyle.lineGap);
  auto* row = new QHBoxLayout;
  row->setSpacing(kStyle.couponRowGap);
  _couponField = new brisel::TextField;
  // Bare: the frame around it draws the outline.
  _couponField->setDecoration(brisel::InputDecoration{.hintText = QStringLiteral("输入优惠码（如有）"),
                                                      .contentPadding = QMarginsF(0, 0, 0, 0),
                                                      .isDense = true,
                                                      .isCollapsed = true,
                                                      .filled = false,
                                                      .border = brisel::InputBorder(brisel::NoInputBorder{})});
  _couponField->setInputLimit(kCouponMaxLength);
  _couponField->setMinLines(1);
  _couponField->setMaxLines(std::nullopt);
  _couponField->setNewlineOnReturn(false);
  _couponField->setOnChanged([this](const QString& text) { _onCouponTextChanged(text); });
  _couponField->setOnSubmitted([this](const QString&) { async::detach(_checkCoupon()); });
  for (QWidget* input :
       {static_cast<QWidget*>(_couponField->editor()), static_cast<QWidget*>(_couponField->linesEditor())})
    if (input) input->installEventFilter(this);
  _couponSurface = new detail::CouponInputSurface(_couponField);
  row->addWidget(_couponSurface, 1);
  _checkButton = new detail::PlanPageButton({.label = QStringLiteral("验证"),
                                             .onPressed = [this] { async::detach(_checkCoupon()); },
                                             .height = kStyle.checkButtonHeight,
                                             .accent = true,
                                             .scaledMinWidth = true,
                                             .widestLabel = QStringLiteral("正在验证…")});
  _checkButton->setObjectName(QStringLiteral("coupon-check"));
  row->addWidget(_checkButton, 0, Qt::AlignVCenter);
  couponColumn->addLayout(row);
  _appliedLine = new QWidget;
  auto* applied = new QHBoxLayout(_appliedLine);
  applied->setContentsMargins(0, 0, 0, 0);
  applied->setSpacing(6);
  applied->addWidget(new AppliedMark, 0, Qt::AlignVCenter);
  applied->addWidget(new XbLabel(QStringLiteral("优惠券已应用"), {.size = 13, .weight = 600}), 0, Qt::AlignVCenter);
  _clearButton = new detail::PlanPageButton({.label = QStringLiteral("取消"),
                                             .onPressed = [this] { _clearCoupon(); },
                                             .height = 24,
                                             .fontSize = 13,
                                             .flat = true,
                                             .accent = true});
  _clearButton->setObjectName(QStringLiteral("coupon-clear"));
  applied->addWidget(_clearButton, 0, Qt::AlignVCenter);
  applied->addStretch(1);
  couponColumn->addWidget(_appliedLine);
  _messageLabel = new XbLabel(QString(), {.size = 13, .ink = XbInk::error});
  _messageLabel->setObjectName(QStringLiteral("coupon-message"));
  couponColumn->addWidget(_messageLabel);
  _couponSection = makeXbSectionCard(QStringLiteral("优惠码"), coupon);
  _couponSection->setParent(_column);

  // The saving badge: the primary made readable on white, with black to fall
  // back on.
  _look = new brisel::ScopeWatcher(_column, [this] {
    const Color badge = contrastOn(brisel::Theme::colorSchemeOf(*_look).primary, Color(0xFFFFFFFF), Color(0xFF000000));
    if (badge == _badgeColor) return;
    _badgeColor = badge;
    if (!_periodSection) return;
    _buildPeriods();
    _placed = false;
    _scheduleUpdate();
  });
  _look->refreshNow();
  _buildPeriods();
}

void PlanDetailPage::_buildPeriods() {
  if (_periodSection) {
    _periodSection->hide();
    _periodSection->deleteLater();
  }
  _options.clear();
  _optionContents.clear();
  auto* grid = new QWidget;
  auto* cells = new QGridLayout(grid);
  cells->setContentsMargins(0, 0, 0, 0);
  cells->setHorizontalSpacing(kStyle.gridGap);
  cells->setVerticalSpacing(kStyle.gridGap);
  for (int c = 0; c < 3; ++c) cells->setColumnStretch(c, 1);
  const std::optional<std::int64_t> monthly = detail::planMonthlyCents(_props.plan);
  const Color badgeColor = _badgeColor;
  for (std::size_t i = 0; i < _offered.size(); ++i) {
    const PricePlan price = _offered[i];
    const std::int64_t cents = amountToCents(price.amountYuan).value_or(0);
    const std::optional<int> saving = detail::planSavingPercent(monthly, price.period, cents);
    auto* content = new detail::PeriodOptionContent(
        {.label = xbPlanPeriodLabel(price.period), .price = formatYuan(double(cents) / 100), .wide = _wide});
    auto* option =
        new XbSelectableOption({.selected = _selected && _selected->period == price.period,
                                .onTap = [this, price] { _choosePeriod(price); },
                                .child = content,
                                .badge = saving ? std::optional(QStringLiteral("省 %1%").arg(*saving)) : std::nullopt,
                                .badgeColor = badgeColor,
                                .inlineBadge = _wide});
    option->setObjectName(QStringLiteral("period-") + QString::fromLatin1(records::enumName(price.period).data()));
    content->setSelected(_selected && _selected->period == price.period);
    // Narrow, bottoms aligned: a floating badge adds room above its box only. Wide, the inline
    // badge sits inside the box, so a row's boxes share its height.
    cells->addWidget(option, int(i / 3), int(i % 3), _wide ? Qt::Alignment() : Qt::AlignBottom);
    _options.push_back(option);
    _optionContents.push_back(content);
  }
  if (_wide) {
    // The inline badge sits inside the box: every box as tall as the tallest.
    int tallest = 0;
    for (XbSelectableOption* option : _options) tallest = std::max(tallest, option->sizeHint().height());
    for (XbSelectableOption* option : _options) option->setMinimumHeight(tallest);
  }
  _periodSection =
      makeXbSectionCard(_props.isRenewal ? QStringLiteral("选择续费时长") : QStringLiteral("选择计费周期"), grid);
  _periodSection->setParent(_column);
  _periodSection->show();
}

void PlanDetailPage::_placeBlocks() {
  dropLayout(_column);
  if (!_leftHost) {
    // The two columns share the width 11 : 9 whatever their contents ask for.
    for (QWidget** host : {&_leftHost, &_rightHost}) {
      *host = new QWidget(_column);
      QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Preferred);
      policy.setHeightForWidth(true);
      (*host)->setSizePolicy(policy);
    }
  }
  dropLayout(_leftHost);
  dropLayout(_rightHost);
  if (_wide) {
    auto* columns = new QHBoxLayout(_column);
    columns->setContentsMargins(kStyle.widePadding);
    columns->setSpacing(kColumnGap);
    auto* left = new QVBoxLayout(_leftHost);
    left->setContentsMargins(0, 0, 0, 0);
    left->setSpacing(kStyle.blockGap);
    left->addWidget(_planCard);
    left->addWidget(_periodSection);
    left->addStretch(1);
    auto* right = new QVBoxLayout(_rightHost);
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(kStyle.blockGap);
    right->addWidget(_actionBar);
    right->addWidget(_couponSection);
    right->addStretch(1);
    columns->addWidget(_leftHost, 11);
    columns->addWidget(_rightHost, 9);
    _leftHost->show();
    _rightHost->show();
  } else {
    _leftHost->hide();
    _rightHost->hide();
    auto* rows = new QVBoxLayout(_column);
    rows->setContentsMargins(kStyle.narrowPadding);
    rows->setSpacing(kStyle.blockGap);
    rows->addWidget(_planCard);
    rows->addWidget(_periodSection);
    rows->addWidget(_actionBar);
    rows->addWidget(_couponSection);
    rows->addStretch(1);
  }
  for (QWidget* block : {_planCard, _periodSection, _actionBar, _couponSection}) block->show();
  _placedWide = _wide;
  _placed = true;
}

void PlanDetailPage::resizeEvent(QResizeEvent*) {
  _scaffold->setGeometry(rect());
  const bool wide = width() >= kWideFrom;
  if (wide != _wide) {
    _wide = wide;
    // Option type and badges differ between the layouts.
    _buildPeriods();
    _placed = false;
    _update();
  }
}

bool PlanDetailPage::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
    QWidget* input = _couponField->input();
    _couponSurface->setFocused(input && input->hasFocus());
  }
  return QWidget::eventFilter(watched, event);
}

void PlanDetailPage::_scheduleUpdate() {
  _updateTurn.request();
}

void PlanDetailPage::_update() {
  if (!_placed || _placedWide != _wide) _placeBlocks();
  const Body shown = body();
  _scaffold->setTitle(_props.isRenewal ? QStringLiteral("续费当前套餐")
                      : _wide          ? QStringLiteral("购买套餐")
                                       : QString::fromStdString(_props.plan.name));
  _scaffold->setMaxWidth(_wide ? std::optional(kWideMaxWidth) : std::nullopt);
  _noticeBox->setVisible(shown != Body::checkout);
  _scroll->setVisible(shown == Body::checkout);
  _noticeLabel->setText(notice());
  _noticeBox->setAccessibleName(notice());

  for (std::size_t i = 0; i < _options.size(); ++i) {
    const bool on = _selected && _selected->period == _offered[i].period;
    _options[i]->setSelected(on);
    _optionContents[i]->setSelected(on);
  }
  const bool offline = _offline();
  const QString submitLabel = _props.isRenewal ? QStringLiteral("确认续费") : QStringLiteral("提交订单");
  const bool canSubmit = !_checkingCoupon && !_submitting && !offline;
  XbGradientAction::Props action = _submit->props();
  action.label = submitLabel;
  action.onPressed = canSubmit ? std::function<void()>([this] { async::detach(_submitOrder()); }) : nullptr;
  action.busyLabel = _submitting ? std::optional(_submitStage) : std::nullopt;
  _submit->setProps(action);
  _submit->setAccessibleName(_submitting ? _submitStage : submitLabel);
  _backButton->setActionEnabled(!_submitting);

  const bool couponIdle = !_checkingCoupon && !_submitting;
  _couponField->setFieldEnabled(couponIdle);
  _checkButton->setLabel(_checkingCoupon ? QStringLiteral("正在验证…") : QStringLiteral("验证"));
  _checkButton->setActionEnabled(couponIdle);
  _appliedLine->setVisible(_appliedCoupon.has_value());
  _clearButton->setActionEnabled(!_submitting);
  _couponSurface->setError(_couponMessage.has_value());
  const QString message = _couponMessage.value_or(QString());
  if (_messageLabel->text() != message) {
    _messageLabel->setText(message);
    _messageLabel->setAccessibleName(message);
    if (!message.isEmpty()) {
      QAccessibleEvent announce(_messageLabel, QAccessible::Alert);
      QAccessible::updateAccessibility(&announce);
    }
  }
  _messageLabel->setVisible(_couponMessage.has_value());
  _column->updateGeometry();
}

}  // namespace korvel::xboard
