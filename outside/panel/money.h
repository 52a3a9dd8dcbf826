#pragma once

// The stand-in panel's money routes: the payment methods of the checkout, coupon checks, each
// account's invite codes and commission bookings, the commission settings, and the transfer and
// withdrawal of commission, moving the account's balances (cents), in memory only.

#include <QJsonArray>
#include <QJsonObject>
#include <QUrl>
#include <QString>
#include <map>
#include <optional>
#include <vector>

#include "outside/panel/routes.h"

namespace korvel::outside::panel {

struct InviteCodeEntry {
  QString code;
  bool used = false;
  int pv = 0;
  qint64 createdAt = 0;
};

struct Withdrawal {
  QString method;
  QString account;
  qint64 amount = 0;  // cents
};

// One account's money: balances in cents, its invite codes and commission bookings (objects as
// the panel sends them) and the withdrawal tickets it opened.
struct Purse {
  qint64 balance = 0;
  qint64 commissionBalance = 0;
  int registeredInvitees = 0;
  // How many figures of the invite statistics are sent; an older panel sends fewer than four.
  int statFigures = 4;
  std::vector<InviteCodeEntry> codes;
  std::vector<QJsonObject> commissions;
  std::vector<Withdrawal> withdrawals;
};

// How the money writes answer beyond their own rules, for tests.
struct MoneyScript {
  // So many transfers (withdrawals) take effect and then answer success with data false, which
  // confirms nothing.
  int unconfirmedTransfers = 0;
  int unconfirmedWithdrawals = 0;
};

class Money {
 public:
  // The most invite codes an account may hold unused, as the panel limits them.
  static constexpr int kMaxUnusedCodes = 5;

  Money();

  // Accounts are named by their lower-case address.
  Purse& purse(const QString& email) { return _purses[email.toLower()]; }
  // The checkout's methods as the panel lists them, fees in their several forms, and icons this
  // server serves: one by a path the client resolves, one by its address under `base`.
  QJsonArray paymentMethods(const QUrl& base) const;
  // The handling fee in cents that the method `methodId` adds to `totalCents` at checkout, as the
  // panel records it on the order: the percentage of the total plus the fixed fee, rounded.
  qint64 handlingAmount(const QString& methodId, qint64 totalCents) const;
  // Coupons by code, as the panel sends them: type 1 takes `value` cents off, type 2 `value` %.
  const std::map<QString, QJsonObject>& coupons() const { return _coupons; }
  // A coupon of a test's own (any type, value or `ended_at`), replacing the one of its "code".
  void addCoupon(const QJsonObject& coupon) { _coupons[coupon.value("code").toString()] = coupon; }
  const QJsonObject& commissionSettings() const { return _settings; }
  // A fresh code, unique within the panel.
  QString newCode() { return QStringLiteral("KV%1").arg(++_lastCode, 6, 10, QLatin1Char('0')); }
  // The withdrawal methods the commission settings list, in their order, blanks and repeats
  // included as a panel may hold them.
  void setWithdrawMethods(const QJsonArray& methods) { _settings.insert("withdraw_methods", methods); }
  MoneyScript script;

 private:
  QJsonArray _methods;
  std::map<QString, QJsonObject> _coupons;
  QJsonObject _settings;
  std::map<QString, Purse> _purses;
  int _lastCode = 0;
};

// The panel's refusal of the coupon `code` for that plan and period (unknown, expired, for
// another plan or period, a period that is none), or none, the coupon then in `coupon`.
std::optional<Answer> couponRefusal(const PanelState& state, const QString& code, std::optional<qint64> planId,
                                    const QString& period, QJsonObject& coupon);
// What the coupon takes off a price (cents, at most the price, a percentage rounded down); none
// for a coupon of another type.
std::optional<qint64> couponDiscount(const QJsonObject& coupon, qint64 price);

// The money routes (rows of the panel's table).
const std::vector<Route>& moneyRoutes();

}  // namespace korvel::outside::panel
