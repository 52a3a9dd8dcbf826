#pragma once

// The stand-in panel's shop: a fixed plan catalogue and each account's orders, in memory only,
// with the states a panel gives them (pending, cancelled, completed). Nothing is really paid:
// a checkout answers a payment address (or a QR text) and the order stays pending until it is
// cancelled or a test settles it; only an order that costs nothing is completed at once.

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <map>
#include <optional>
#include <vector>

#include "outside/panel/order_script.h"
#include "outside/panel/routes.h"

namespace korvel::outside::panel {

// The panel's order status codes.
enum class OrderState { pending = 0, processing = 1, cancelled = 2, completed = 3, discounted = 4 };

struct ShopOrder {
  QString tradeNo;
  int planId = 0;
  QString period;
  qint64 totalAmount = 0;  // cents
  OrderState state = OrderState::pending;
  qint64 createdAt = 0;
  qint64 updatedAt = 0;
  // What a coupon took off the plan's price (cents); none without a coupon.
  std::optional<qint64> discountAmount;
  // The fee of the method of the last checkout (cents), which the payment adds to the total.
  std::optional<qint64> handlingAmount;
};

// What an account may use and has used (bytes), and the dates of its subscription, as the
// subscription (and in part the account) reports them.
struct Allowance {
  qint64 upload = 0;
  qint64 download = 0;
  qint64 transferEnable = 0;
  // Unix seconds; none: the subscription does not end.
  std::optional<qint64> expiredAt;
  // Days to the next reset of the used traffic; none: the plan has none.
  std::optional<int> resetDay;
};

// One order write the panel received (a save, a checkout or a cancellation), in the write log.
struct OrderWrite {
  // "POST /api/v1/user/order/checkout"
  QString route;
  // The order written; for a save, the order it made (empty when it made none).
  QString tradeNo;
  // A checkout's payment method; empty for the others.
  QString method;

  bool operator==(const OrderWrite&) const = default;
};

class Shop {
 public:
  Shop();

  // The catalogue: plan objects as the panel sends them, prices in cents.
  const QJsonArray& plans() const { return _plans; }
  std::optional<QJsonObject> plan(int id) const;

  // The account's orders, oldest first. Accounts are named by their lower-case address.
  const std::vector<ShopOrder>& orders(const QString& email) const;
  ShopOrder* order(const QString& email, const QString& tradeNo);
  // The order of that trade number in any account, and its owner (lower case) into `email`.
  ShopOrder* find(const QString& tradeNo, QString* email = nullptr);
  // A new order with a fresh trade number, for the routes and for tests that need many.
  const ShopOrder& addOrder(const QString& email, ShopOrder order);
  // The order as the panel sends it, its plan nested.
  QJsonObject orderJson(const ShopOrder& order) const;

  // The plan of the account's last completed order, if any.
  std::optional<int> activePlan(const QString& email) const;
  void setActivePlan(const QString& email, int planId) { _activePlans[email.toLower()] = planId; }
  void clearActivePlan(const QString& email) { _activePlans.erase(email.toLower()); }
  // The account's plan changes behind the client's back: after `reads` more subscription reads
  // (0: at once) it becomes `planId`, or none. A later call replaces an earlier one.
  void changeActivePlanAfterReads(const QString& email, std::optional<int> planId, int reads);
  // A subscription read of the account was answered; a scheduled change may follow it.
  void noteSubscriptionRead(const QString& email);

  // The account's traffic and dates, all 0 and none until a test sets them. A completed order of
  // the reset period clears the used traffic.
  Allowance allowance(const QString& email) const;
  void setAllowance(const QString& email, Allowance allowance) { _allowances[email.toLower()] = allowance; }

  // What the payment provider's notice does to an order, for tests: one step from pending to
  // processing to completed (the new state), settled at once, or cancelled while pending.
  // A completed order gives the account its plan, as a paid checkout does. Nothing (false) when
  // no account has the order or it is not in a state to move so.
  std::optional<OrderState> advance(const QString& tradeNo);
  bool settle(const QString& tradeNo);
  bool cancel(const QString& tradeNo);
  // The order completed now: its plan the account's, or, for a traffic reset, the used traffic
  // cleared.
  void complete(const QString& email, ShopOrder& order);

  // Every order write received, oldest first; also written to the log.
  const std::vector<OrderWrite>& writes() const { return _writes; }
  void recordWrite(OrderWrite write) { _writes.push_back(std::move(write)); }

  // The price in cents (or any JSON value) under a price key of one plan.
  void setPlanPrice(int planId, const QString& key, const QJsonValue& cents);
  OrderScript script;

 private:
  QJsonArray _plans;
  std::map<QString, std::vector<ShopOrder>> _orders;
  std::map<QString, int> _activePlans;
  struct PlanChange {
    std::optional<int> planId;
    int reads = 0;
  };
  std::map<QString, PlanChange> _planChanges;
  std::map<QString, Allowance> _allowances;
  std::vector<OrderWrite> _writes;
  qint64 _lastSerial = 0;
};

// The plan and order routes (rows of panelRoutes()).
const std::vector<Route>& shopRoutes();

}  // namespace korvel::outside::panel
