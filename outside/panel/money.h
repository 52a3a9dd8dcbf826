#pragma once

// The stand-in panel's money routes: the payment methods of the checkout, coupon checks, each
// account's invite codes and commission bookings, the commission settings, and the transfer and
// withdrawal of commission, moving the account's balances (cents), in memory only.

#include <QJsonArray>
#include <QJsonObject>
#include <QUrl>
#include <QString>
#include <map>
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
  // Coupons by code, as the panel sends them.
  const std::map<QString, QJsonObject>& coupons() const { return _coupons; }
  const QJsonObject& commissionSettings() const { return _settings; }
  // A fresh code, unique within the panel.
  QString newCode() { return QStringLiteral("KV%1").arg(++_lastCode, 6, 10, QLatin1Char('0')); }

 private:
  QJsonArray _methods;
  std::map<QString, QJsonObject> _coupons;
  QJsonObject _settings;
  std::map<QString, Purse> _purses;
  int _lastCode = 0;
};

// The money routes (rows of the panel's table).
const std::vector<Route>& moneyRoutes();

}  // namespace korvel::outside::panel
