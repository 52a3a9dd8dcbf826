#pragma once

// What the order flow's tests on the stand-in share: a signed-in account with one unpaid order
// whose plan, once the order is settled, brings a subscription profile of its own into the local
// profiles through the sync, in a build whose panel is the stand-in (its plain-http payment page
// may be opened).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <QByteArray>
#include <QJsonValue>
#include <QString>

#include "korvel_app/xboard/tests/standin/panel_base_scope.h"
#include "korvel_app/xboard/tests/standin/sync_fixture.h"
#include "outside/panel/panel_server.h"
#include "platform/testsupport/temp_dir.h"

namespace korvel::xboard::testing {

// The configuration a paid plan's subscription serves: its own group name, so that the synced
// profile shows which plan brought it.
inline QByteArray planProfileConfiguration(const QString& planName) {
  return "mixed-port: 7890\nmode: rule\nproxies:\n"
         "  - {name: plan-a, type: ss, server: 192.0.2.20, port: 8388, cipher: aes-128-gcm, password: a}\n"
         "proxy-groups:\n  - {name: \"" +
         planName.toUtf8() + "\", type: select, proxies: [plan-a]}\nrules:\n  - MATCH," + planName.toUtf8() + "\n";
}

struct UnpaidOrder {
  std::string tradeNo;
  int planId = 0;
  QString planName;
  qint64 cents = 0;
};

// An unpaid order of `email` for the plan's `period` at the catalogue's price. The account's
// subscription follows its orders from now on: none (no plan) until an order is completed, then
// `planProfileConfiguration` of the plan.
inline UnpaidOrder placeUnpaidOrder(outside::panel::PanelServer& server, const QString& email, int planId = 1,
                                    const QString& period = QStringLiteral("month_price")) {
  outside::panel::Shop& shop = server.shop();
  const QJsonObject plan = shop.plan(planId).value_or(QJsonObject());
  UnpaidOrder order{.planId = planId,
                    .planName = plan.value("name").toString(),
                    .cents = plan.value(period).toInteger()};
  order.tradeNo = shop.addOrder(email, {.planId = planId, .period = period, .totalAmount = order.cents})
                      .tradeNo.toStdString();
  server.encryptedSubscriptions().setState(email, outside::panel::SubscriptionState::followShop);
  server.encryptedSubscriptions().setConfiguration(email, planProfileConfiguration(order.planName));
  return order;
}

// Paid, as the payment provider's notice settles it: completed at once, or one step at a time
// (pending, processing, completed); a completed order makes its plan the account's.
inline bool settleOrder(outside::panel::PanelServer& server, const std::string& tradeNo) {
  return server.shop().settle(QString::fromStdString(tradeNo));
}
inline std::optional<outside::panel::OrderState> advanceOrder(outside::panel::PanelServer& server,
                                                              const std::string& tradeNo) {
  return server.shop().advance(QString::fromStdString(tradeNo));
}

// Signed in on the stand-in with one unpaid order of plan 1 (monthly); the build's panel base is
// the stand-in's (its payment page may be opened); the sync runs onto profile files of the test.
class OrderFlowStandIn : public EncryptedSyncTest {
 protected:
  void SetUp() override {
    EncryptedSyncTest::SetUp();
    base.emplace(server->url().toString().toStdString());
    unpaid = placeUnpaidOrder(*server, QString::fromLatin1(kEmail));
    database = std::make_shared<XboardDatabase>([dir = root.string()] { return dir; });
    service = makeService(std::make_shared<MarletProfileSyncPort>(host), database, hooksListing(host));
  }
  void TearDown() override {
    service->dispose();
    service.reset();
    korvel::testing::runUntilComplete(database->close());
    base.reset();
    EncryptedSyncTest::TearDown();
  }

  bool settle() { return settleOrder(*server, unpaid.tradeNo); }
  // The order's state on the stand-in.
  outside::panel::OrderState state() { return order(unpaid.tradeNo).state; }
  // The order writes the stand-in received.
  const std::vector<outside::panel::OrderWrite>& writes() const { return server->shop().writes(); }

  korvel::testing::TempDir temp;
  std::filesystem::path root = std::filesystem::path(temp.path().toStdString());
  std::shared_ptr<FakeProfileHost> host = std::make_shared<FakeProfileHost>(root / "profiles");
  std::shared_ptr<XboardDatabase> database;
  std::optional<PanelBaseForTest> base;
  UnpaidOrder unpaid;
};

}  // namespace korvel::xboard::testing
