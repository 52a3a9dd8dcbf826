#include "outside/panel/money.h"

#include <cmath>

#include <algorithm>

#include "outside/panel/values.h"

namespace korvel::outside::panel {

namespace {

Purse& purseOf(const PanelRequest& request, PanelState& state) { return state.money.purse(request.account->email); }

QJsonObject couponObject(int id, const QString& code, int type, int value, const QJsonValue& plans,
                         const QJsonValue& periods, qint64 endedAt) {
  return {{"id", id},
          {"name", code + QStringLiteral(" 优惠")},
          {"code", code},
          {"type", type},
          {"value", value},
          {"limit_use", QJsonValue()},
          {"limit_use_with_user", QJsonValue()},
          {"limit_plan_ids", plans},
          {"limitPeriod", periods},
          {"started_at", kPublished},
          {"ended_at", endedAt},
          {"show", 1},
          {"created_at", kPublished},
          {"updated_at", kPublished}};
}

// ---- routes ----

Answer paymentMethods(const PanelRequest&, PanelState& state) {
  return state.envelope.ok(state.money.paymentMethods(state.baseUrl));
}

Answer checkCoupon(const PanelRequest& request, PanelState& state) {
  const QString code = request.body.value("code").toString();
  if (code.isEmpty()) return state.envelope.invalid({{"code", QJsonArray{QStringLiteral("Coupon cannot be empty")}}});
  QJsonObject coupon;
  if (std::optional<Answer> refusal = couponRefusal(state, code, wholeNumber(request.body.value("plan_id")),
                                                    request.body.value("period").toString(), coupon)) {
    return *refusal;
  }
  return state.envelope.ok(coupon);
}

QJsonObject inviteData(const Purse& purse) {
  QJsonArray codes;
  for (const InviteCodeEntry& entry : purse.codes) {
    codes.append(QJsonObject{{"user_id", 1},
                             {"code", entry.code},
                             {"pv", entry.pv},
                             {"status", entry.used},
                             {"created_at", entry.createdAt},
                             {"updated_at", entry.createdAt}});
  }
  qint64 total = 0;
  for (const QJsonObject& booking : purse.commissions) total += booking.value("get_amount").toInteger();
  // Registered invitees, commission earned, commission pending, the rate in percent.
  QJsonArray stat{purse.registeredInvitees, total, 0, 10};
  while (stat.size() > std::max(purse.statFigures, 0)) stat.removeLast();
  return {{"codes", codes}, {"stat", stat}};
}

Answer fetchInvites(const PanelRequest& request, PanelState& state) {
  return state.envelope.ok(inviteData(purseOf(request, state)));
}

Answer saveInvite(const PanelRequest& request, PanelState& state) {
  Purse& purse = purseOf(request, state);
  const auto unused = std::count_if(purse.codes.begin(), purse.codes.end(), [](const auto& c) { return !c.used; });
  if (unused >= Money::kMaxUnusedCodes) {
    return state.envelope.refused(400, QStringLiteral("The maximum number of creations has been reached"));
  }
  purse.codes.push_back({.code = state.money.newCode(), .used = false, .pv = 0, .createdAt = now()});
  return state.envelope.ok(true);
}

// A page of the bookings, newest first, as the panel pages them: the list beside its total.
Answer inviteDetails(const PanelRequest& request, PanelState& state) {
  const Purse& purse = purseOf(request, state);
  const qint64 current = std::max<qint64>(1, wholeNumber(request.query.queryItemValue("current")).value_or(1));
  const qint64 size = std::clamp<qint64>(wholeNumber(request.query.queryItemValue("page_size")).value_or(10), 1, 100);
  QJsonArray page;
  const auto count = static_cast<qint64>(purse.commissions.size());
  for (qint64 i = (current - 1) * size; i < std::min(count, current * size); ++i) {
    page.append(purse.commissions[static_cast<std::size_t>(count - 1 - i)]);
  }
  return jsonAnswer(200, QJsonObject{{"data", page}, {"total", count}});
}

Answer commissionSettings(const PanelRequest&, PanelState& state) {
  return state.envelope.ok(state.money.commissionSettings());
}

Answer transfer(const PanelRequest& request, PanelState& state) {
  Purse& purse = purseOf(request, state);
  const auto amount = wholeNumber(request.body.value("transfer_amount"));
  if (!amount || *amount <= 0) {
    return state.envelope.invalid({{"transfer_amount", QJsonArray{QStringLiteral("The transfer amount is invalid")}}});
  }
  if (*amount > purse.commissionBalance) {
    return state.envelope.refused(400, QStringLiteral("Insufficient commission balance"));
  }
  purse.commissionBalance -= *amount;
  purse.balance += *amount;
  state.log(QStringLiteral("[panel] transfer of %1 cents for %2").arg(*amount).arg(request.account->email));
  if (state.money.script.unconfirmedTransfers > 0) {
    --state.money.script.unconfirmedTransfers;
    return state.envelope.ok(false);
  }
  return state.envelope.ok(true);
}

Answer withdraw(const PanelRequest& request, PanelState& state) {
  const QString method = request.body.value("withdraw_method").toString();
  const QString account = request.body.value("withdraw_account").toString();
  QJsonObject errors;
  if (method.isEmpty())
    errors.insert("withdraw_method", QJsonArray{QStringLiteral("The withdrawal method is required")});
  if (account.isEmpty())
    errors.insert("withdraw_account", QJsonArray{QStringLiteral("The withdrawal account is required")});
  if (!errors.isEmpty()) return state.envelope.invalid(errors);
  if (method.trimmed().isEmpty() ||
      !state.money.commissionSettings().value("withdraw_methods").toArray().contains(method)) {
    return state.envelope.refused(400, QStringLiteral("Unsupported withdrawal method"));
  }
  Purse& purse = purseOf(request, state);
  if (purse.commissionBalance <= 0)
    return state.envelope.refused(400, QStringLiteral("Insufficient commission balance"));
  // The ticket asks for the whole commission balance, which the panel holds back meanwhile.
  purse.withdrawals.push_back({.method = method, .account = account, .amount = purse.commissionBalance});
  state.log(QStringLiteral("[panel] withdrawal of %1 cents by %2 for %3")
                .arg(purse.commissionBalance)
                .arg(method, request.account->email));
  purse.commissionBalance = 0;
  if (state.money.script.unconfirmedWithdrawals > 0) {
    --state.money.script.unconfirmedWithdrawals;
    return state.envelope.ok(false);
  }
  return state.envelope.ok(true);
}

}  // namespace

std::optional<Answer> couponRefusal(const PanelState& state, const QString& code, std::optional<qint64> planId,
                                    const QString& period, QJsonObject& coupon) {
  const auto found = state.money.coupons().find(code);
  if (found == state.money.coupons().end()) return state.envelope.refused(400, QStringLiteral("Invalid coupon"));
  coupon = found->second;
  // It lasts up to its end, that second included.
  if (coupon.value("ended_at").toInteger() < now()) {
    return state.envelope.refused(400, QStringLiteral("This coupon has expired"));
  }
  const QJsonValue plans = coupon.value("limit_plan_ids");
  if (plans.isArray() && (!planId || !plans.toArray().contains(QString::number(*planId)))) {
    return state.envelope.refused(400, QStringLiteral("The coupon code cannot be used for this subscription"));
  }
  if (std::none_of(kPeriods.begin(), kPeriods.end(), [&](const char* key) { return period == key; })) {
    return state.envelope.invalid({{"period", QJsonArray{QStringLiteral("Wrong plan period")}}});
  }
  const QJsonValue periods = coupon.value("limitPeriod");
  if (periods.isArray() && !periods.toArray().contains(period)) {
    return state.envelope.refused(400, QStringLiteral("The coupon code cannot be used for this period"));
  }
  return std::nullopt;
}

std::optional<qint64> couponDiscount(const QJsonObject& coupon, qint64 price) {
  const std::optional<qint64> value = wholeNumber(coupon.value("value"));
  if (!value || *value < 0) return std::nullopt;
  switch (coupon.value("type").toInt()) {
    case 1: return std::min(*value, price);
    case 2: return std::min(price * *value / 100, price);
    default: return std::nullopt;
  }
}

Money::Money() {
  // The fixed fee as a number, as text and absent; the percentage under either key; one method
  // closed. Fees in cents.
  _methods = {
      QJsonObject{{"id", 1},
                  {"name", QStringLiteral("支付宝")},
                  {"payment", QStringLiteral("AlipayF2F")},
                  {"icon", QStringLiteral("/icons/classes.svg")},
                  {"handling_fee_fixed", 100},
                  {"handling_fee_percent", QStringLiteral("1.5")},
                  {"is_available", true}},
      QJsonObject{{"id", QStringLiteral("usdt")},
                  {"name", QStringLiteral("USDT")},
                  {"payment", QStringLiteral("CoinPayments")},
                  {"icon", QStringLiteral("/icons/current.svg")},
                  {"handling_fee_fixed", QStringLiteral("250")},
                  {"handling_fee_percent", QJsonValue()},
                  {"fee_percent", 2.5},
                  {"min_amount", 1000},
                  {"is_available", 1}},
      QJsonObject{{"id", 3}, {"name", QStringLiteral("微信支付")}, {"is_available", false}},
  };
  const qint64 farFuture = 4102444800;  // 2100-01-01
  _coupons = {
      {QStringLiteral("SAVE10"),
       couponObject(1, QStringLiteral("SAVE10"), 2, 10, QJsonValue(), QJsonValue(), farFuture)},
      {QStringLiteral("PRO-YEAR"), couponObject(2, QStringLiteral("PRO-YEAR"), 1, 500, QJsonArray{QStringLiteral("2")},
                                                QJsonArray{QStringLiteral("year_price")}, farFuture)},
      {QStringLiteral("OLD"), couponObject(3, QStringLiteral("OLD"), 1, 100, QJsonValue(), QJsonValue(), kPublished)},
  };
  // A blank entry and a repeat, as an edited panel setting may hold them.
  _settings = {{"withdraw_methods", QJsonArray{QStringLiteral("支付宝"), QStringLiteral(" "), QStringLiteral("USDT"),
                                              QStringLiteral("支付宝")}},
               {"withdraw_close", 0},
               {"currency", QStringLiteral("CNY")},
               {"currency_symbol", QStringLiteral("¥")}};
}

QJsonArray Money::paymentMethods(const QUrl& base) const {
  QJsonArray methods = _methods;
  // The coin method's icon as a whole address, the first one's as a path.
  QJsonObject coin = methods.at(1).toObject();
  coin.insert("icon", base.resolved(QUrl(coin.value("icon").toString())).toString());
  methods.replace(1, coin);
  return methods;
}

qint64 Money::handlingAmount(const QString& methodId, qint64 totalCents) const {
  // A fee comes as a number or as numeric text; anything else counts as none.
  const auto number = [](const QJsonValue& value) {
    if (value.isDouble()) return value.toDouble();
    bool ok = false;
    const double parsed = value.toString().toDouble(&ok);
    return ok ? parsed : 0.0;
  };
  for (const QJsonValue& entry : _methods) {
    const QJsonObject method = entry.toObject();
    const QJsonValue id = method.value("id");
    if ((id.isDouble() ? QString::number(id.toInt()) : id.toString()) != methodId) continue;
    const QJsonValue percent =
        method.contains("handling_fee_percent") && !method.value("handling_fee_percent").isNull()
            ? method.value("handling_fee_percent")
            : method.value("fee_percent");
    return std::llround(double(totalCents) * number(percent) / 100 + number(method.value("handling_fee_fixed")));
  }
  return 0;
}

const std::vector<Route>& moneyRoutes() {
  static const std::vector<Route> routes = {
      {"GET", QStringLiteral("/api/v1/user/order/getPaymentMethod"), true, paymentMethods},
      {"POST", QStringLiteral("/api/v1/user/coupon/check"), true, checkCoupon},
      {"GET", QStringLiteral("/api/v1/user/invite/fetch"), true, fetchInvites},
      {"GET", QStringLiteral("/api/v1/user/invite/save"), true, saveInvite},
      {"GET", QStringLiteral("/api/v1/user/invite/details"), true, inviteDetails},
      {"GET", QStringLiteral("/api/v1/user/comm/config"), true, commissionSettings},
      {"POST", QStringLiteral("/api/v1/user/transfer"), true, transfer},
      {"POST", QStringLiteral("/api/v1/user/ticket/withdraw"), true, withdraw},
  };
  return routes;
}

}  // namespace korvel::outside::panel
