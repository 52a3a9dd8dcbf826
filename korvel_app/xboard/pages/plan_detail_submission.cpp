// The plan detail page's submission: the subscription read again, the change
// asked about when the current plan moved meanwhile, the frozen quote handed to
// the confirmed order flow, and the page replaced by the new order's payment
// page or, when the outcome stays unconfirmed, by the order list. Every wait is
// followed by the still-current test: a stale answer only clears the busy flag.

#include <QPointer>

#include "korvel_app/xboard/models/xb_domain_error.h"
#include "korvel_app/xboard/pages/plan_detail_page.h"
#include "korvel_app/xboard/services/confirmed_order.h"
#include "korvel_app/xboard/services/sentry_bootstrap.h"
#include "korvel_app/xboard/services/xboard_service.h"
#include "korvel_app/xboard/widgets/xb_dialogs.h"
#include "korvel_app/xboard/widgets/xb_existing_order_dialog.h"
#include "korvel_app/xboard/widgets/xb_sheet.h"
#include "korvel_app/xboard/widgets/xb_theme.h"
#include "platform/async/detach.h"

namespace korvel::xboard {

namespace {

const QString kSubmissionSessionEnded = QStringLiteral("账号状态已变化，请登录后重新进入结算。");

bool laterThan(const std::optional<DateTime>& at, DateTime now) {
  return at && at->microsecondsSinceEpoch() > now.microsecondsSinceEpoch();
}

// Clears the busy flag however the submission ends, while the page stands.
struct SubmittingMark {
  QPointer<PlanDetailPage> page;
  std::shared_ptr<bool> alive;
  std::function<void()> clear;
  ~SubmittingMark() {
    if (*alive && page && clear) clear();
  }
};

}  // namespace

QCoro::Task<bool> PlanDetailPage::_confirmPlanChange(XbDomainSubscription subscription, bool samePlan) {
  const QString pageName = QString::fromStdString(_props.plan.name);
  QString current;
  if (subscription.planName && !subscription.planName->empty())
    current = QString::fromStdString(*subscription.planName);
  else
    current = samePlan ? pageName : QStringLiteral("当前套餐");
  auto asking = showXbPlanConfirmation(this, current, samePlan ? std::nullopt : std::optional(pageName),
                                       samePlan ? QStringLiteral("确认续费") : QStringLiteral("确认更换"));
  co_return co_await std::move(asking);
}

QCoro::Task<void> PlanDetailPage::_submitOrder() {
  if (!*_alive || _submitting || _checkingCoupon || !_selected) co_return;
  if (_offline()) co_return;
  if (!_ownerCurrent()) {
    _toast(kSubmissionSessionEnded);
    co_return;
  }
  // What the user agreed to, and the test that the page still shows it.
  const PlanItem plan = _props.plan;
  const PricePlan price = *_selected;
  const std::int64_t payable = payableCents();
  const std::int64_t listPrice = priceCents();
  const std::optional<CouponInfo> coupon = _appliedCoupon;
  const int generation = _couponGeneration;
  const std::optional<std::int64_t> currentPlanId = _props.currentPlanId;
  const bool renewal = _props.isRenewal;
  const XbOrderPage route = XbOrderPage::of(this);
  const QPointer<PlanDetailPage> self(this);
  const std::shared_ptr<bool> alive = _alive;
  const std::function<bool()> stillCurrent = [=] {
    if (!*alive || !self || !self->_ownerCurrent() || !isOrderPageCurrent(route)) return false;
    return self->_props.plan == plan && self->_selected == price && self->_couponGeneration == generation &&
           self->_props.currentPlanId == currentPlanId && self->_props.isRenewal == renewal;
  };

  if (coupon && coupon->endedAt && !laterThan(coupon->endedAt, _now())) {
    // Nothing is sent for a coupon that ran out since it was checked.
    _invalidateCoupon();
    _toast(QStringLiteral("优惠码已过期，请重新验证。"));
    co_return;
  }
  _submitStage = QStringLiteral("正在核对当前套餐…");
  _submitting = true;
  _update();
  const SubmittingMark mark{self, alive, [self] {
                              self->_submitting = false;
                              self->_scheduleUpdate();
                            }};
  const std::shared_ptr<XboardService> owner = _owner;
  try {
    auto reading = owner->getSubscription();
    const XbResult<XbDomainSubscription> read = co_await std::move(reading);
    if (!stillCurrent()) co_return;
    if (!read.isSuccess()) {
      _toast(QStringLiteral("无法核对当前套餐：") + QString::fromStdString(read.error().userMessage("请稍后重试")));
      co_return;
    }
    const XbDomainSubscription subscription = read.value();
    const DateTime now = _now();
    ConfirmedOrderSubscription seen{
        .planId = subscription.planId, .transferEnable = subscription.totalBytes, .expiredAt = subscription.expiredAt};
    seen.hasActivePlan = ConfirmedOrderSubscription::activeAt(seen.planId, seen.expiredAt, now);
    const std::optional<std::int64_t> active = seen.hasActivePlan ? subscription.planId : std::nullopt;
    if (active && active != currentPlanId) {
      // The plan changed after the shop opened the page.
      const bool another = subscription.planId && subscription.totalBytes != 0 &&
                           (!subscription.expiredAt || laterThan(subscription.expiredAt, now)) &&
                           plan.id != *subscription.planId;
      if (another || !renewal) {
        auto asking = _confirmPlanChange(subscription, plan.id == *active);
        const bool confirmed = co_await std::move(asking);
        if (!confirmed || !stillCurrent()) co_return;
      }
    }
    if (!stillCurrent()) co_return;
    _submitStage = QStringLiteral("正在核对订单…");
    _update();
    ConfirmedOrderQuote quote{.planId = plan.id,
                              .planName = plan.name,
                              .period = price.period,
                              .payableAmount = payable,
                              .listPrice = listPrice,
                              .couponCode = coupon ? std::optional(coupon->code) : std::nullopt,
                              .couponEndsAt = coupon ? coupon->endedAt : std::nullopt,
                              .subscription = seen};
    // The route as it stands when the flow starts.
    const XbOrderPage flowRoute = XbOrderPage::of(this);
    ConfirmedOrderPage page{.isMounted = [self, alive] { return *alive && bool(self); },
                            .isCurrentRoute = [flowRoute] { return isOrderPageCurrent(flowRoute); },
                            .ownCheck = stillCurrent,
                            .showConflictDialog =
                                [self, stillCurrent](ConfirmedOrderConflict conflict) {
                                  return askOrderConflict(XbOrderPage::of(self, stillCurrent), std::move(conflict));
                                },
                            .onStage =
                                [self, alive, stillCurrent](ConfirmedOrderStage stage) {
                                  if (!*alive || !self || !self->_submitting || !stillCurrent()) return;
                                  const QString text = detail::submitStageText(stage);
                                  if (text == self->_submitStage) return;
                                  self->_submitStage = text;
                                  self->_update();
                                }};
    auto ordering = runConfirmedOrder(*owner, std::move(quote), std::move(page));
    const XbResult<std::optional<std::string>> result = co_await std::move(ordering);
    if (!stillCurrent()) co_return;
    if (result.isSuccess()) {
      // None: the user kept the old order, or the flow was left.
      if (!result.value()) co_return;
      QWidget* next = _props.paymentPage ? _props.paymentPage(*result.value()) : nullptr;
      if (next) {
        _submitting = false;
        async::detach(pushXbPage(this, next, xbBrandColor(), true));
      }
      co_return;
    }
    const XbDomainError& error = result.error();
    if (error.kind() == XbErrorKind::unconfirmed) {
      // Never tried again by itself: the order list shows whether an order
      // exists.
      _toast(QString::fromStdString(error.userMessage()));
      QWidget* next = _props.orderListPage ? _props.orderListPage() : nullptr;
      if (next) {
        _submitting = false;
        async::detach(pushXbPage(this, next, xbBrandColor(), true));
      }
      co_return;
    }
    _toast(QStringLiteral("提交订单失败：") + QString::fromStdString(error.userMessage("请稍后重试")));
  } catch (...) {
    SentryBootstrap::captureError(std::current_exception(), {}, "prepare plan order");
    if (stillCurrent()) _toast(QStringLiteral("无法核对当前套餐，请稍后重试。"));
  }
}

}  // namespace korvel::xboard
