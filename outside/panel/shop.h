#pragma once

// The stand-in panel's shop: a fixed plan catalogue and each account's orders, in memory only,
// with the states a panel gives them (pending, cancelled, completed). Nothing is really paid:
// a checkout answers a payment address (or a QR text) and the order stays pending until it is
// cancelled; only an order that costs nothing is completed at once.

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
  // A new order with a fresh trade number, for the routes and for tests that need many.
  const ShopOrder& addOrder(const QString& email, ShopOrder order);
  // The order as the panel sends it, its plan nested.
  QJsonObject orderJson(const ShopOrder& order) const;

  // The plan of the account's last completed order, if any.
  std::optional<int> activePlan(const QString& email) const;
  void setActivePlan(const QString& email, int planId) { _activePlans[email.toLower()] = planId; }

  // The price in cents (or any JSON value) under a price key of one plan.
  void setPlanPrice(int planId, const QString& key, const QJsonValue& cents);
  OrderScript script;

 private:
  QJsonArray _plans;
  std::map<QString, std::vector<ShopOrder>> _orders;
  std::map<QString, int> _activePlans;
  qint64 _lastSerial = 0;
};

// The plan and order routes (rows of panelRoutes()).
const std::vector<Route>& shopRoutes();

}  // namespace korvel::outside::panel
