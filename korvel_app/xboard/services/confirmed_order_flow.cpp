// The confirmed order flow of the facade: check the quote, settle what an earlier attempt left
// open, replace a pending order only when the user agrees, create the order and verify it. An
// answer that does not prove what happened never leads to a second create or cancel; the next
// attempt first re-reads.

#include <cmath>

#include <QString>

#include "korvel_app/xboard/models/xb_domain_mapping.h"
#include "korvel_app/xboard/services/xboard_service_impl.h"
#include "panelkit/src/adapters/xboard/xboard_order_adapter.h"
#include "panelkit/src/adapters/xboard/xboard_subscription_adapter.h"
#include "panelkit/src/core/exceptions/exceptions.h"

namespace korvel::xboard {

using panelkit::OrderStatus;
using panelkit::ValidityScope;

bool ConfirmedOrderSubscription::activeAt(std::optional<std::int64_t> planId,
                                          const std::optional<DateTime>& expiredAt, DateTime now) {
  return planId.value_or(0) > 0 &&
         (!expiredAt || now.microsecondsSinceEpoch() < expiredAt->microsecondsSinceEpoch());
}

namespace {

using OrderAnswer = XbResult<std::optional<std::string>>;

constexpr std::int64_t kPayableLimit = 100'000'000'000'000;

OrderAnswer business(const char* message) {
  return XbFailure{std::make_shared<const XbBusiness>(message, panelkit::BusinessErrorKind::generic)};
}
OrderAnswer unconfirmed(std::string message, const char* operation) {
  return XbFailure{std::make_shared<const XbUnconfirmed>(std::move(message), operation)};
}
OrderAnswer dropped() { return XbSuccess<std::optional<std::string>>{std::nullopt}; }

const char* const kPriceUnconfirmed = "无法确认套餐价格，请返回重选。";
const char* const kBusy = "订单正在处理，请勿重复提交。";
const char* const kCouponExpired = "优惠码已过期，请重新验证。";
const char* const kSubscriptionChanged = "当前套餐状态已变化或无法核对，请返回重试。";
const char* const kQuoteChanged = "套餐、所选周期或价格已变化，或暂时无法核实，请返回重新选择。";
OrderAnswer stateUnclear() { return unconfirmed("订单状态发生变化或无法确认，请先前往“我的订单”核对。", "confirmOrder"); }
OrderAnswer createUnclear() {
  return unconfirmed("下单结果尚未确认，请核对“我的订单”，不要重复下单。", "createOrder");
}
OrderAnswer oldCancelled() { return unconfirmed("旧单已取消，本次没有创建新订单，请核对“我的订单”。", "cancelOrder"); }
OrderAnswer cancelUnclear() {
  return unconfirmed("未能确认旧单已取消，本次没有创建新订单，请核对“我的订单”。", "cancelOrder");
}
OrderAnswer notPending() { return unconfirmed("新订单已记录，请核对它的最新状态。", "createOrder"); }

bool isComplete(const DecisionOrder& order) {
  return order.status && order.planId && order.period && order.totalAmount;
}

// A price as the plan answer gives it: a number, or text holding one.
std::optional<double> priceAt(const Json& plan, std::string_view key) {
  const auto it = plan.find(std::string(key));
  if (it == plan.end()) return std::nullopt;
  if (it->is_number()) return it->get<double>();
  if (it->is_string()) {
    bool ok = false;
    const double value = QString::fromStdString(it->get<std::string>()).trimmed().toDouble(&ok);
    if (ok) return value;
  }
  return std::nullopt;
}

bool idIs(const Json& plan, std::int64_t id) {
  if (!plan.is_object()) return false;
  const auto it = plan.find("id");
  return it != plan.end() && it->is_number_integer() && it->get<std::int64_t>() == id;
}

}  // namespace

QCoro::Task<bool> XboardServiceImpl::subscriptionStillMatches(ConfirmedOrderSubscription expected,
                                                              ValidityScope scope) {
  auto readCall = guardedCall<panelkit::SubscriptionModel>(
      "getSubscription", [this, scope] { return _sdk.subscriptionAdapter()->getSubscription(scope); });
  const XbResult<panelkit::SubscriptionModel> read = co_await std::move(readCall);
  if (!read.isSuccess()) co_return false;
  const panelkit::SubscriptionModel& now = read.value();
  const bool sameExpiry = now.expiredAt.has_value() == expected.expiredAt.has_value() &&
                          (!now.expiredAt || now.expiredAt->microsecondsSinceEpoch() ==
                                                 expected.expiredAt->microsecondsSinceEpoch());
  co_return now.planId == expected.planId && now.transferEnable.value_or(0) == expected.transferEnable &&
      sameExpiry &&
      ConfirmedOrderSubscription::activeAt(now.planId, now.expiredAt, _options.now()) == expected.hasActivePlan;
}

QCoro::Task<bool> XboardServiceImpl::quoteStillAvailable(ConfirmedOrderQuote quote, ValidityScope scope) {
  const bool reset = quote.period == models::XbPlanPeriod::resetTraffic;
  const std::string path =
      reset ? std::string("/api/v1/user/plan/fetch") : "/api/v1/user/plan/fetch?id=" + std::to_string(quote.planId);
  auto readCall = guardedCall<Json>(
      "getPlan", [this, path, scope] { return _sdk.httpService().getRequest(path, {}, scope); });
  const XbResult<Json> read = co_await std::move(readCall);
  if (!read.isSuccess() || !read.value().is_object()) co_return false;
  const Json& answer = read.value();
  const auto success = answer.find("success");
  const auto data = answer.find("data");
  if (success == answer.end() || *success != true || data == answer.end()) co_return false;
  if (reset && quote.subscription.planId != quote.planId) co_return false;
  // One plan: the object itself, or the one element of the list that has its id.
  const Json* plan = nullptr;
  if (data->is_array()) {
    int matches = 0;
    for (const Json& element : *data) {
      if (idIs(element, quote.planId)) {
        plan = &element;
        ++matches;
      }
    }
    if (matches != 1) co_return false;
  } else if (!reset) {
    plan = &*data;
  }
  if (!plan || !idIs(*plan, quote.planId)) co_return false;
  if (!reset && quote.subscription.planId == quote.planId) {
    const auto renew = plan->find("renew");
    const bool renewable = renew != plan->end() && (*renew == true || (renew->is_number_integer() && *renew == 1));
    if (!renewable) co_return false;
  }
  const std::optional<double> price = priceAt(*plan, panelkit::panelKeyOf(planPeriodOf(quote.period)));
  if (!price || !std::isfinite(*price) || *price < 0 || *price >= static_cast<double>(kPayableLimit)) co_return false;
  if (!reset && quote.listPrice <= 0) co_return false;
  co_return std::fabs(*price - static_cast<double>(quote.listPrice)) <= 0.000001;
}

QCoro::Task<OrderAnswer> XboardServiceImpl::confirmOrder(ConfirmedOrderQuote quote, ConflictQuestion ask,
                                                         IsActive isActive, StageCallback onStage) {
  const int epoch = _sessionEpoch;
  const std::optional<int> revision = currentSdkRevision();
  const std::function<bool()> active = [this, epoch, revision, isActive] {
    return revision && isSessionCurrent(epoch, revision) &&
           _sdk.sessionRevision().state == panelkit::AuthState::authenticated && (!isActive || isActive());
  };
  if (!active()) co_return dropped();
  std::shared_ptr<OrderDecisionSession> session = orderSessionFor(&_sdk, revision);
  if (!session->inFlight.insert("orders").second) co_return business(kBusy);
  const GroupHold hold(&session->inFlight, session, "orders");
  auto pending57 = _sdk.withRequestScope(
      [&](ValidityScope scope) { return decideOrder(quote, ask, active, onStage, session, scope); }, active);
  co_return co_await std::move(pending57);
}

QCoro::Task<OrderAnswer> XboardServiceImpl::decideOrder(ConfirmedOrderQuote quote, ConflictQuestion ask,
                                                        std::function<bool()> active, StageCallback onStage,
                                                        std::shared_ptr<OrderDecisionSession> session,
                                                        ValidityScope scope) {
  const auto stage = [&](ConfirmedOrderStage s) {
    if (onStage && active()) onStage(s);
  };
  const auto couponExpired = [&] {
    return quote.couponEndsAt &&
           _options.now().microsecondsSinceEpoch() >= quote.couponEndsAt->microsecondsSinceEpoch();
  };
  const auto readOrder = [this, scope](std::string tradeNo) {
    return guardedCall<DecisionOrder>("getOrder", [this, scope, tradeNo]() -> QCoro::Task<DecisionOrder> {
      auto reading = readDecisionOrder(tradeNo, scope);
      StrictOrder read = co_await std::move(reading);
      co_return std::move(read.order);
    });
  };
  const auto readSnapshot = [this, scope] {
    return guardedCall<DecisionOrderSnapshot>("getOrders", [this, scope] { return readOrderSnapshot(scope); });
  };
  struct Check {
    bool subscriptionMatches = false;
    std::optional<DecisionOrderSnapshot> snapshot;
  };
  // The subscription and the order list are read at the same time.
  const auto check = [&]() -> QCoro::Task<Check> {
    QCoro::Task<bool> matches = subscriptionStillMatches(quote.subscription, scope);
    QCoro::Task<XbResult<DecisionOrderSnapshot>> list = readSnapshot();
    Check result;
    result.subscriptionMatches = co_await std::move(matches);
    const XbResult<DecisionOrderSnapshot> read = co_await std::move(list);
    if (read.isSuccess()) result.snapshot = read.value();
    co_return result;
  };

  if (quote.planId <= 0 || quote.payableAmount < 0 || quote.payableAmount >= kPayableLimit) {
    co_return business(kPriceUnconfirmed);
  }
  if (couponExpired()) co_return business(kCouponExpired);
  stage(ConfirmedOrderStage::checking);

  // An earlier creation whose outcome is open blocks every further order until it is found.
  if (session->createInDoubt) {
    if (!session->createdOrder) {
      auto pending58 = readSnapshot();
      co_await std::move(pending58);
      if (!active()) co_return dropped();
      co_return createUnclear();
    }
    const CreatedOrder last = *session->createdOrder;
    auto readCall = readOrder(last.tradeNo);
    const XbResult<DecisionOrder> read = co_await std::move(readCall);
    if (!active()) co_return dropped();
    if (read.isSuccess() && isComplete(read.value()) && read.value().planId == last.planId &&
        read.value().period == last.period) {
      session->createInDoubt = false;
      session->createdOrder.reset();
      co_return stateUnclear();
    }
    co_return createUnclear();
  }

  // An earlier cancellation that was not confirmed: find out what became of it, create nothing.
  if (session->pendingCancel) {
    const DecisionOrder target = *session->pendingCancel;
    auto readCall = readOrder(target.tradeNo);
    const XbResult<DecisionOrder> read = co_await std::move(readCall);
    if (!active()) co_return dropped();
    if (read.isSuccess()) {
      const DecisionOrder& now = read.value();
      if (cancelledAsExpected(now, target)) {
        session->pendingCancel.reset();
        co_return oldCancelled();
      }
      if (now.status == OrderStatus::completed || now.status == OrderStatus::discounted ||
          samePendingOrder(now, target)) {
        session->pendingCancel.reset();
      }
    }
    co_return cancelUnclear();
  }

  auto firstCall = check();
  Check first = co_await std::move(firstCall);
  if (!active()) co_return dropped();
  if (!first.subscriptionMatches) co_return business(kSubscriptionChanged);
  if (!first.snapshot) co_return stateUnclear();
  if (couponExpired()) co_return business(kCouponExpired);
  std::set<std::string> known = first.snapshot->seenTradeNos;
  bool replaced = false;

  if (const std::optional<DecisionOrder> pending = first.snapshot->pendingOrder) {
    stage(ConfirmedOrderStage::awaitingConfirmation);
    const ConfirmedOrderConflict conflict{
        .sameSelection = pending->planId == quote.planId && pending->period == planPeriodOf(quote.period),
        .quote = quote,
        .pendingPlanName = pending->planName.value_or("套餐 #" + std::to_string(pending->planId.value_or(0))),
        .pendingPeriod = pending->period ? std::optional(xbPlanPeriodOf(*pending->period)) : std::nullopt,
        .pendingAmount = pending->totalAmount.value_or(0)};
    bool replace = false;
    if (ask) {
      auto asking = ask(conflict);
      replace = co_await std::move(asking);
    }
    if (!active() || !replace) co_return dropped();

    stage(ConfirmedOrderStage::checking);
    auto againCall = check();
    Check again = co_await std::move(againCall);
    if (!active()) co_return dropped();
    if (!again.subscriptionMatches) co_return business(kSubscriptionChanged);
    if (!again.snapshot || !again.snapshot->pendingOrder || !samePendingOrder(*again.snapshot->pendingOrder, *pending)) {
      co_return stateUnclear();
    }
    known.insert(again.snapshot->seenTradeNos.begin(), again.snapshot->seenTradeNos.end());
    if (couponExpired()) co_return business(kCouponExpired);
    auto availableCall = quoteStillAvailable(quote, scope);
    const bool available = co_await std::move(availableCall);
    // A page that was left hears nothing, not even that the quote changed.
    if (!active()) co_return dropped();
    if (!available) co_return business(kQuoteChanged);
    if (couponExpired()) co_return business(kCouponExpired);

    session->pendingCancel = *pending;
    stage(ConfirmedOrderStage::cancelling);
    auto cancelledCall = guardedCall<bool>("cancelOrder", [this, scope, pending] {
      return callConfirmed(_sdk.orderAdapter()->cancelOrder(pending->tradeNo, scope));
    });
    const XbResult<bool> cancelled = co_await std::move(cancelledCall);
    if (!active()) co_return dropped();
    stage(ConfirmedOrderStage::checkingCancellation);
    auto afterCall = readOrder(pending->tradeNo);
    const XbResult<DecisionOrder> after = co_await std::move(afterCall);
    if (!active()) co_return dropped();
    if (!after.isSuccess() || !cancelledAsExpected(after.value(), *pending)) co_return cancelUnclear();
    session->pendingCancel.reset();
    if (!cancelled.isSuccess() || !cancelled.value()) co_return oldCancelled();

    stage(ConfirmedOrderStage::checking);
    auto thirdCall = check();
    Check third = co_await std::move(thirdCall);
    if (!active()) co_return dropped();
    if (!third.subscriptionMatches || !third.snapshot || third.snapshot->pendingOrder || couponExpired()) {
      co_return oldCancelled();
    }
    known.insert(third.snapshot->seenTradeNos.begin(), third.snapshot->seenTradeNos.end());
    replaced = true;
  }

  if (!active()) co_return dropped();
  if (couponExpired()) co_return business(kCouponExpired);
  auto availableCall = quoteStillAvailable(quote, scope);
  const bool available = co_await std::move(availableCall);
  if (!active()) co_return dropped();
  if (!available) co_return replaced ? oldCancelled() : business(kQuoteChanged);
  if (couponExpired()) co_return business(kCouponExpired);

  session->createInDoubt = true;
  stage(ConfirmedOrderStage::creating);
  auto creating = guardedCall<std::string>("createOrder", [this, scope, &quote, &known]() -> QCoro::Task<std::string> {
    auto call = callConfirmed(
        _sdk.orderAdapter()->createOrder(quote.planId, planPeriodOf(quote.period), quote.couponCode, scope));
    const std::string tradeNo = co_await std::move(call);
    // A number already listed is an older order, not proof of this one.
    if (known.contains(tradeNo) || !isUsableTradeNo(tradeNo)) throwOrderUnconfirmed();
    co_return tradeNo;
  });
  const XbResult<std::string> created = co_await std::move(creating);
  if (created.isSuccess()) {
    session->createdOrder = CreatedOrder{planPeriodOf(quote.period), quote.planId, created.value()};
  } else {
    const XbDomainError& error = created.error();
    const bool definite =
        (error.kind() == XbErrorKind::network &&
         static_cast<const XbNetwork&>(error).networkKind() == panelkit::NetworkErrorKind::cancelled) ||
        error.kind() == XbErrorKind::business || error.kind() == XbErrorKind::unauthorized;
    if (definite) {
      session->createInDoubt = false;
      if (!active()) co_return dropped();
      if (replaced) co_return unconfirmed("旧单已取消，新单未创建。" + error.message(), "createOrder");
      co_return created.failureAs<std::optional<std::string>>();
    }
  }
  if (!active()) co_return dropped();
  stage(ConfirmedOrderStage::verifying);

  if (created.isSuccess()) {
    auto readCall = readOrder(created.value());
    const XbResult<DecisionOrder> read = co_await std::move(readCall);
    if (!active()) co_return dropped();
    if (read.isSuccess() && isComplete(read.value()) && read.value().planId == quote.planId &&
        read.value().period == planPeriodOf(quote.period)) {
      session->createInDoubt = false;
      session->createdOrder.reset();
      if (read.value().status == OrderStatus::pending) {
        co_return XbSuccess<std::optional<std::string>>{created.value()};
      }
      co_return notPending();
    }
  } else {
    auto pending70 = readSnapshot();
    co_await std::move(pending70);
  }
  if (!active()) co_return dropped();
  co_return createUnclear();
}

}  // namespace korvel::xboard
