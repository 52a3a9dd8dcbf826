#include "outside/panel/shop.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <algorithm>
#include <array>
#include <functional>

#include "outside/panel/money.h"
#include "outside/panel/values.h"

namespace korvel::outside::panel {

namespace {

constexpr qint64 kCatalogueTime = 1767225600;  // 2026-01-01, when the catalogue was "published"

QJsonObject planObject(int id, const QString& name, int transferGb, const QJsonObject& prices, const QJsonValue& flag,
                       const QJsonValue& renew, const QJsonArray& tags, const QString& content) {
  QJsonObject plan{
      {"id", id},
      {"group_id", 1},
      {"transfer_enable", transferGb},
      {"name", name},
      {"tags", tags},
      {"speed_limit", QJsonValue()},
      {"show", flag},
      {"content", content},
      {"capacity_limit", QJsonValue()},
      {"device_limit", 3},
      {"sell", flag},
      {"renew", renew},
      {"reset_traffic_method", 0},
      {"sort", id},
      {"created_at", kCatalogueTime},
      {"updated_at", kCatalogueTime},
  };
  for (const char* key : kPeriods) {
    const QLatin1String name(key);
    plan.insert(name, prices.contains(name) ? prices.value(name) : QJsonValue(QJsonValue::Null));
  }
  return plan;
}

QString textOf(const QJsonValue& value) {
  if (value.isString()) return value.toString();
  if (value.isDouble()) return QString::number(value.toDouble(), 'g', 17);
  return {};
}

QString owner(const PanelRequest& request) { return request.account->email.toLower(); }

// The write joins the write log and the panel's log (a trade number and a method id are no secret).
void noteWrite(const PanelRequest& request, PanelState& state, const QString& tradeNo, const QString& method = {}) {
  OrderWrite write{QString::fromLatin1(request.method) + QLatin1Char(' ') + request.path, tradeNo, method};
  state.log(QStringLiteral("[panel] order write: %1 trade_no=%2 method=%3")
                .arg(write.route, tradeNo.isEmpty() ? QStringLiteral("-") : tradeNo,
                     method.isEmpty() ? QStringLiteral("-") : method));
  state.shop.recordWrite(std::move(write));
}

// ---- routes ----

Answer fetchPlans(const PanelRequest& request, PanelState& state) {
  if (!request.query.hasQueryItem(QStringLiteral("id"))) return state.envelope.ok(state.shop.plans());
  const auto id = wholeNumber(request.query.queryItemValue(QStringLiteral("id")));
  const auto plan = id ? state.shop.plan(static_cast<int>(*id)) : std::nullopt;
  if (!plan) return state.envelope.refused(400, QStringLiteral("Subscription plan does not exist"));
  // One plan, as the list of its one element, so that a reader looks for it the same way.
  return state.envelope.ok(QJsonArray{*plan});
}

// The public catalog, asked for before a sign-in: the panel answers it in the status shape.
Answer fetchGuestPlans(const PanelRequest&, PanelState& state) {
  return jsonAnswer(200, QJsonObject{{"status", "success"}, {"data", state.shop.plans()}});
}

Answer fetchOrders(const PanelRequest& request, PanelState& state) {
  const auto& orders = state.shop.orders(owner(request));
  QJsonArray list;
  // Newest first, as the panel lists them.
  for (auto it = orders.rbegin(); it != orders.rend(); ++it) list.append(state.shop.orderJson(*it));
  return withPagingKey(state.envelope.ok(list), state.shop.script.listPagingKey);
}

Answer orderDetail(const PanelRequest& request, PanelState& state) {
  const ShopOrder* order = state.shop.order(owner(request), request.query.queryItemValue(QStringLiteral("trade_no")));
  if (!order) return state.envelope.refused(400, QStringLiteral("Order does not exist or has been paid"));
  return state.envelope.ok(state.shop.orderJson(*order));
}

// The save's answer; `made` takes the trade number of the order it made.
Answer makeOrder(const PanelRequest& request, PanelState& state, QString& made) {
  const QJsonValue planField = request.body.value("plan_id");
  const QJsonValue periodField = request.body.value("period");
  QJsonObject errors;
  const auto planId = wholeNumber(planField);
  if (!planId) errors.insert("plan_id", QJsonArray{QStringLiteral("Plan ID cannot be empty")});
  const QString period = periodField.toString();
  if (period.isEmpty()) {
    errors.insert("period", QJsonArray{QStringLiteral("Plan period cannot be empty")});
  } else if (std::none_of(kPeriods.begin(), kPeriods.end(), [&](const char* key) { return period == key; })) {
    errors.insert("period", QJsonArray{QStringLiteral("Wrong plan period")});
  }
  if (!errors.isEmpty()) return state.envelope.invalid(errors);

  const QString email = owner(request);
  const auto& orders = state.shop.orders(email);
  if (std::any_of(orders.begin(), orders.end(), [](const ShopOrder& o) {
        return o.state == OrderState::pending || o.state == OrderState::processing;
      })) {
    return state.envelope.refused(
        400, QStringLiteral("You have an unpaid or pending order, please try again later or cancel it"));
  }
  const auto plan = state.shop.plan(static_cast<int>(*planId));
  if (!plan) return state.envelope.refused(400, QStringLiteral("Subscription plan does not exist"));
  const auto active = state.shop.activePlan(email);
  if (period == QLatin1String("reset_price")) {
    if (active != planId) {
      return state.envelope.refused(
          400, QStringLiteral("Subscription has expired or no active subscription, unable to purchase Data Reset Package"));
    }
  } else {
    const QJsonValue sell = plan->value("sell");
    if (!(sell.toBool() || sell.toInt() == 1)) {
      return state.envelope.refused(
          400, QStringLiteral("This subscription has been sold out, please choose another subscription"));
    }
    const QJsonValue renew = plan->value("renew");
    if (active == planId && !(renew.toBool() || renew.toInt() == 1)) {
      return state.envelope.refused(
          400, QStringLiteral("This subscription cannot be renewed, please change to another subscription"));
    }
  }
  const auto price = wholeNumber(plan->value(period));
  if (!price) {
    return state.envelope.refused(
        400, QStringLiteral("This payment period cannot be purchased, please choose another period"));
  }
  ShopOrder next{.planId = static_cast<int>(*planId), .period = period, .totalAmount = *price};
  const QString couponCode = textOf(request.body.value("coupon_code"));
  if (!couponCode.isEmpty()) {
    // The same rules as the coupon check, then its discount off the price.
    QJsonObject coupon;
    if (std::optional<Answer> refusal = couponRefusal(state, couponCode, *planId, period, coupon)) return *refusal;
    const std::optional<qint64> discount = couponDiscount(coupon, *price);
    if (!discount) return state.envelope.refused(400, QStringLiteral("Invalid coupon"));
    next.discountAmount = *discount;
    next.totalAmount = *price - *discount;
  }
  const ShopOrder& order = state.shop.addOrder(email, std::move(next));
  made = order.tradeNo;
  state.log(QStringLiteral("[panel] order created for ") + email);
  OrderScript& script = state.shop.script;
  if (script.lostSaveAnswers > 0 && script.lostSaveAnswers--) return lostAnswer();
  if (script.unansweredSaves > 0 && script.unansweredSaves--) return Answer{.never = true};
  return state.envelope.ok(script.saveAnswerTradeNo.value_or(order.tradeNo));
}

Answer saveOrder(const PanelRequest& request, PanelState& state) {
  QString made;
  Answer answer = makeOrder(request, state, made);
  noteWrite(request, state, made);
  return answer;
}

// A checkout's {type, data} in the form the envelope gives it: inside "data" with `status`,
// beside it with `success`, and bare (the panel's own form) with `page`.
Answer checkoutAnswer(const Envelope& envelope, int type, const QJsonValue& data) {
  switch (envelope.shape()) {
    case EnvelopeShape::status:
      return envelope.ok(QJsonObject{{"type", type}, {"data", data}});
    case EnvelopeShape::success:
      return jsonAnswer(200, QJsonObject{{"success", true}, {"message", "操作成功"}, {"type", type}, {"data", data}});
    case EnvelopeShape::page:
      break;
  }
  return jsonAnswer(200, QJsonObject{{"type", type}, {"data", data}});
}

Answer checkout(const PanelRequest& request, PanelState& state) {
  const QString email = owner(request);
  const QString tradeNo = textOf(request.body.value("trade_no"));
  const QString method = textOf(request.body.value("method"));
  noteWrite(request, state, tradeNo, method);
  ShopOrder* order = state.shop.order(email, tradeNo);
  if (!order || order->state != OrderState::pending) {
    return state.envelope.refused(400, QStringLiteral("Order does not exist or has been paid"));
  }
  if (state.shop.script.lostCheckoutAnswers > 0 && state.shop.script.lostCheckoutAnswers--) {
    state.shop.complete(email, *order);
    return lostAnswer();
  }
  if (const auto& scripted = state.shop.script.checkoutAnswer) {
    return checkoutAnswer(state.envelope, scripted->first, scripted->second);
  }
  if (order->totalAmount == 0) {
    // Nothing to pay: the panel completes the order at once.
    state.shop.complete(email, *order);
    return checkoutAnswer(state.envelope, -1, true);
  }
  // The payment methods' ids (Money): the first pays on a page, the coin method (and the old
  // id 2) by a QR code; the order waits for the provider's notice, which a test plays.
  // As the panel does, the order keeps the fee of the method checked out with, which is what the
  // payment adds to its total.
  const QString base = state.baseUrl.toString();
  if (method == QLatin1String("1")) {
    order->handlingAmount = state.money.handlingAmount(method, order->totalAmount);
    return checkoutAnswer(state.envelope, 1, base + "/pay/" + order->tradeNo);
  }
  if (method == QLatin1String("usdt") || method == QLatin1String("2")) {
    order->handlingAmount = state.money.handlingAmount(QStringLiteral("usdt"), order->totalAmount);
    return checkoutAnswer(state.envelope, 0, base + "/pay/qr/" + order->tradeNo);
  }
  return state.envelope.refused(400, QStringLiteral("Payment method is not available"));
}

Answer cancelOrder(const PanelRequest& request, PanelState& state) {
  const QString tradeNo = textOf(request.body.value("trade_no"));
  noteWrite(request, state, tradeNo);
  if (tradeNo.isEmpty()) return state.envelope.refused(400, QStringLiteral("Invalid parameter"));
  ShopOrder* order = state.shop.order(owner(request), tradeNo);
  if (!order) return state.envelope.refused(400, QStringLiteral("Order does not exist"));
  if (order->state != OrderState::pending) {
    return state.envelope.refused(400, QStringLiteral("You can only cancel pending orders"));
  }
  order->state = OrderState::cancelled;
  order->updatedAt = now();
  if (state.shop.script.lostCancelAnswers > 0 && state.shop.script.lostCancelAnswers--) return lostAnswer();
  return state.envelope.ok(state.shop.script.cancelAnswerData.value_or(QJsonValue(true)));
}

// The test controls over HTTP, for a test that drives a running client from outside: only a
// peer on this machine may use them, and no client calls them.
Answer controlAnswer(const PanelRequest& request, PanelState& state, const std::function<bool(const QString&)>& act) {
  if (!request.fromLoopback) return jsonAnswer(403, QJsonObject{{"message", "Control is for this machine only"}});
  const QString tradeNo = request.query.queryItemValue(QStringLiteral("trade_no"));
  const ShopOrder* order = state.shop.find(tradeNo);
  if (!order) return jsonAnswer(404, QJsonObject{{"message", "Order does not exist"}});
  if (!act(tradeNo)) {
    return jsonAnswer(409, QJsonObject{{"message", "The order cannot move so"}, {"status", static_cast<int>(order->state)}});
  }
  state.log(QStringLiteral("[panel] control: %1 %2 -> status %3")
                .arg(request.path, tradeNo)
                .arg(static_cast<int>(order->state)));
  return jsonAnswer(200, QJsonObject{{"trade_no", tradeNo}, {"status", static_cast<int>(order->state)}});
}

// An account's control over HTTP: the account of `?email=`, or the refusal.
std::optional<Answer> accountControlRefusal(const PanelRequest& request, const PanelState& state, QString& email) {
  if (!request.fromLoopback) return jsonAnswer(403, QJsonObject{{"message", "Control is for this machine only"}});
  email = request.query.queryItemValue(QStringLiteral("email"), QUrl::FullyDecoded).toLower();
  if (!state.accounts.find(email)) return jsonAnswer(404, QJsonObject{{"message", "Account does not exist"}});
  return std::nullopt;
}

// A whole number of the query, or none when it is absent or empty; false when it is there but
// no whole number.
bool queryNumber(const QUrlQuery& query, const char* name, std::optional<qint64>& value) {
  const QString text = query.queryItemValue(QLatin1String(name));
  if (text.isEmpty()) return true;
  value = wholeNumber(QJsonValue(text));
  return value.has_value();
}

Answer controlAllowance(const PanelRequest& request, PanelState& state) {
  QString email;
  if (std::optional<Answer> refusal = accountControlRefusal(request, state, email)) return *refusal;
  std::optional<qint64> upload, download, transfer, expiredAt, resetDay;
  if (!queryNumber(request.query, "u", upload) || !queryNumber(request.query, "d", download) ||
      !queryNumber(request.query, "transfer_enable", transfer) || !queryNumber(request.query, "expired_at", expiredAt) ||
      !queryNumber(request.query, "reset_day", resetDay)) {
    return jsonAnswer(422, QJsonObject{{"message", "Numbers are whole"}});
  }
  state.shop.setAllowance(email, {.upload = upload.value_or(0),
                                  .download = download.value_or(0),
                                  .transferEnable = transfer.value_or(0),
                                  .expiredAt = expiredAt,
                                  .resetDay = resetDay ? std::optional<int>(static_cast<int>(*resetDay)) : std::nullopt});
  state.log(QStringLiteral("[panel] control: traffic of %1 set").arg(email));
  return jsonAnswer(200, QJsonObject{{"email", email}});
}

Answer controlPlan(const PanelRequest& request, PanelState& state) {
  QString email;
  if (std::optional<Answer> refusal = accountControlRefusal(request, state, email)) return *refusal;
  std::optional<qint64> planId, reads;
  if (!queryNumber(request.query, "plan_id", planId) || !queryNumber(request.query, "after_reads", reads)) {
    return jsonAnswer(422, QJsonObject{{"message", "Numbers are whole"}});
  }
  if (planId && !state.shop.plan(static_cast<int>(*planId))) {
    return jsonAnswer(404, QJsonObject{{"message", "Subscription plan does not exist"}});
  }
  state.shop.changeActivePlanAfterReads(email, planId ? std::optional<int>(static_cast<int>(*planId)) : std::nullopt,
                                        static_cast<int>(reads.value_or(0)));
  state.log(QStringLiteral("[panel] control: plan of %1 changes").arg(email));
  return jsonAnswer(200, QJsonObject{{"email", email}});
}

}  // namespace

Shop::Shop() {
  // Prices in cents; a missing period is null. The flags come as numbers on one plan and as
  // booleans on another, as panels of different versions send them.
  _plans = {
      planObject(1, QStringLiteral("基础套餐"), 100,
                 {{"month_price", 1990}, {"quarter_price", 5490}, {"year_price", 19900}, {"reset_price", 990}}, 1, 1,
                 {QStringLiteral("热销")},
                 // A label line that hands the device count over to the next line.
                 QStringLiteral("<p>设备数量：</p><p>3 台同时使用</p><p>流量 100 GB / 月，不限速</p>")),
      planObject(2, QStringLiteral("专业套餐"), 300,
                 // Two prices as numeric text, as some panels send them.
                 {{"month_price", "3990"}, {"half_year_price", "21900"}, {"year_price", 39900}, {"two_year_price", 69900}},
                 true, false, {},
                 QStringLiteral("<p>📱 设备限制: 5</p><ul><li>专线接入 🚀</li><li>流量 300 GB / 月</li></ul>")),
      planObject(3, QStringLiteral("体验套餐"), 10, {{"onetime_price", 0}, {"reset_price", 0}}, 1, 0, {},
                 QStringLiteral("<p>体验套餐，无设备说明</p>")),
  };
}

std::optional<QJsonObject> Shop::plan(int id) const {
  for (const QJsonValue& plan : _plans) {
    if (plan.toObject().value("id").toInt() == id) return plan.toObject();
  }
  return std::nullopt;
}

const std::vector<ShopOrder>& Shop::orders(const QString& email) const {
  static const std::vector<ShopOrder> none;
  const auto found = _orders.find(email.toLower());
  return found == _orders.end() ? none : found->second;
}

ShopOrder* Shop::order(const QString& email, const QString& tradeNo) {
  const auto found = _orders.find(email.toLower());
  if (found == _orders.end() || tradeNo.isEmpty()) return nullptr;
  for (ShopOrder& order : found->second) {
    if (order.tradeNo == tradeNo) return &order;
  }
  return nullptr;
}

const ShopOrder& Shop::addOrder(const QString& email, ShopOrder order) {
  // The panel's form: the time, then digits that make it unique.
  const qint64 serial = ++_lastSerial;
  order.tradeNo = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddHHmmss")) +
                  QString::number(serial).rightJustified(4, QLatin1Char('0')) +
                  QString::number(QRandomGenerator::system()->bounded(100000, 1000000));
  if (order.createdAt == 0) order.createdAt = now();
  if (order.updatedAt == 0) order.updatedAt = order.createdAt;
  std::vector<ShopOrder>& orders = _orders[email.toLower()];
  orders.push_back(std::move(order));
  return orders.back();
}

QJsonObject Shop::orderJson(const ShopOrder& order) const {
  return {
      {"trade_no", order.tradeNo},
      {"plan_id", order.planId},
      {"period", order.period},
      {"type", 1},
      {"total_amount", order.totalAmount},
      {"balance_amount", QJsonValue()},
      {"surplus_amount", QJsonValue()},
      {"discount_amount", order.discountAmount ? QJsonValue(*order.discountAmount) : QJsonValue()},
      {"handling_amount", order.handlingAmount ? QJsonValue(*order.handlingAmount) : QJsonValue()},
      {"refund_amount", QJsonValue()},
      {"status", static_cast<int>(order.state)},
      {"created_at", order.createdAt},
      {"updated_at", order.updatedAt},
      {"plan", plan(order.planId).value_or(QJsonObject())},
  };
}

ShopOrder* Shop::find(const QString& tradeNo, QString* email) {
  if (tradeNo.isEmpty()) return nullptr;
  for (auto& [owner, orders] : _orders) {
    for (ShopOrder& order : orders) {
      if (order.tradeNo != tradeNo) continue;
      if (email) *email = owner;
      return &order;
    }
  }
  return nullptr;
}

void Shop::complete(const QString& email, ShopOrder& order) {
  order.state = OrderState::completed;
  order.updatedAt = now();
  if (order.period == QLatin1String("reset_price")) {
    Allowance& allowance = _allowances[email.toLower()];
    allowance.upload = 0;
    allowance.download = 0;
    return;
  }
  setActivePlan(email, order.planId);
}

void Shop::changeActivePlanAfterReads(const QString& email, std::optional<int> planId, int reads) {
  _planChanges[email.toLower()] = {planId, reads};
  if (reads <= 0) noteSubscriptionRead(email);
}

void Shop::noteSubscriptionRead(const QString& email) {
  const auto found = _planChanges.find(email.toLower());
  if (found == _planChanges.end() || --found->second.reads > 0) return;
  if (found->second.planId) setActivePlan(email, *found->second.planId);
  else clearActivePlan(email);
  _planChanges.erase(found);
}

Allowance Shop::allowance(const QString& email) const {
  const auto found = _allowances.find(email.toLower());
  return found == _allowances.end() ? Allowance{} : found->second;
}

std::optional<OrderState> Shop::advance(const QString& tradeNo) {
  QString email;
  ShopOrder* order = find(tradeNo, &email);
  if (!order) return std::nullopt;
  if (order->state == OrderState::pending) {
    order->state = OrderState::processing;
    order->updatedAt = now();
  } else if (order->state == OrderState::processing) {
    complete(email, *order);
  } else {
    return std::nullopt;
  }
  return order->state;
}

bool Shop::settle(const QString& tradeNo) {
  QString email;
  ShopOrder* order = find(tradeNo, &email);
  if (!order || (order->state != OrderState::pending && order->state != OrderState::processing)) return false;
  complete(email, *order);
  return true;
}

bool Shop::cancel(const QString& tradeNo) {
  ShopOrder* order = find(tradeNo, nullptr);
  if (!order || order->state != OrderState::pending) return false;
  order->state = OrderState::cancelled;
  order->updatedAt = now();
  return true;
}

std::optional<int> Shop::activePlan(const QString& email) const {
  const auto found = _activePlans.find(email.toLower());
  if (found == _activePlans.end()) return std::nullopt;
  return found->second;
}

const std::vector<Route>& shopRoutes() {
  static const std::vector<Route> routes = {
      {"GET", QStringLiteral("/api/v1/user/plan/fetch"), true, fetchPlans},
      {"GET", QStringLiteral("/api/v1/guest/plan/fetch"), false, fetchGuestPlans},
      {"GET", QStringLiteral("/api/v1/user/order/fetch"), true, fetchOrders},
      {"GET", QStringLiteral("/api/v1/user/order/detail"), true, orderDetail},
      {"POST", QStringLiteral("/api/v1/user/order/save"), true, saveOrder},
      {"POST", QStringLiteral("/api/v1/user/order/checkout"), true, checkout},
      {"POST", QStringLiteral("/api/v1/user/order/cancel"), true, cancelOrder},
      {"POST", QStringLiteral("/_control/orders/advance"), false,
       [](const PanelRequest& request, PanelState& state) {
         return controlAnswer(request, state, [&](const QString& t) { return state.shop.advance(t).has_value(); });
       }},
      {"POST", QStringLiteral("/_control/orders/settle"), false,
       [](const PanelRequest& request, PanelState& state) {
         return controlAnswer(request, state, [&](const QString& t) { return state.shop.settle(t); });
       }},
      {"POST", QStringLiteral("/_control/orders/cancel"), false,
       [](const PanelRequest& request, PanelState& state) {
         return controlAnswer(request, state, [&](const QString& t) { return state.shop.cancel(t); });
       }},
      {"POST", QStringLiteral("/_control/accounts/allowance"), false, controlAllowance},
      {"POST", QStringLiteral("/_control/accounts/plan"), false, controlPlan},
  };
  return routes;
}

}  // namespace korvel::outside::panel
