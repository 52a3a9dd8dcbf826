// The stand-in panel's commission money over real HTTP on loopback: balances in cents, transfers
// and withdrawal tickets that take effect, are refused, answer without confirming or lose their
// answer with the connection, and the withdrawal methods as an edited panel setting holds them.

#include <gtest/gtest.h>

#include <QJsonArray>
#include <algorithm>
#include <memory>

#include "outside/panel/panel_server.h"
#include "outside/panel/tests/panel_client.h"
#include "platform/http/http_error.h"

namespace korvel::outside::panel {
namespace {

using testing::bearer;
using testing::Reply;

constexpr auto kEmail = "ada@example.org";
constexpr auto kInfo = "/api/v1/user/info";
constexpr auto kTransfer = "/api/v1/user/transfer";
constexpr auto kWithdraw = "/api/v1/user/ticket/withdraw";
constexpr auto kConfig = "/api/v1/user/comm/config";

class MoneyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.start());
    server.accounts().create(kEmail, "correct horse");
    token = server.accounts().openSession(kEmail);
    purse().commissionBalance = 5000;
    purse().balance = 800;
  }
  Purse& purse() { return server.money().purse(kEmail); }
  Reply get(const char* path) { return testing::send("GET", server.url(QString::fromLatin1(path)), {}, bearer(token)); }
  Reply post(const char* path, const QJsonObject& body) {
    return testing::send("POST", server.url(QString::fromLatin1(path)), body, bearer(token));
  }
  bool logged(const QString& line) const {
    return std::find(server.logLines().begin(), server.logLines().end(), line) != server.logLines().end();
  }

  PanelServer server;
  QString token;
};

// The order keeps the fee of the method it was checked out with, as the payment adds it: the
// first method's 1.5 % and ¥1.00, the coin method's 2.5 % (its other key) and "250" as text.
TEST_F(MoneyTest, ACheckoutRecordsItsMethodsHandlingFeeOnTheOrder) {
  const Reply saved = post("/api/v1/user/order/save", {{"plan_id", 1}, {"period", "month_price"}});
  ASSERT_EQ(saved.status, 200) << saved.body.toStdString();
  const QString tradeNo = saved.json().value("data").toString();
  const auto handling = [&] {
    const Reply detail = testing::send(
        "GET", server.url(QStringLiteral("/api/v1/user/order/detail?trade_no=") + tradeNo), {}, bearer(token));
    return detail.data().value("handling_amount");
  };
  EXPECT_EQ(handling(), QJsonValue()) << "no fee before a checkout";
  struct Case {
    const char* method;
    qint64 fee;  // of the ¥19.90 plan
  };
  for (const Case& c : {Case{"1", 130}, Case{"usdt", 300}}) {
    SCOPED_TRACE(c.method);
    ASSERT_EQ(post("/api/v1/user/order/checkout", {{"trade_no", tradeNo}, {"method", c.method}}).status, 200);
    EXPECT_EQ(handling().toInteger(), c.fee);
  }
}

TEST_F(MoneyTest, TheAccountReportsBothBalancesInCents) {
  const QJsonObject info = get(kInfo).data();
  EXPECT_EQ(info.value("commission_balance").toInteger(), 5000);
  EXPECT_EQ(info.value("balance").toInteger(), 800);
}

TEST_F(MoneyTest, ATransferMovesCentsUnlessItAsksForMoreThanTheCommission) {
  const Reply moved = post(kTransfer, {{"transfer_amount", 4000}});
  ASSERT_EQ(moved.status, 200) << moved.body.toStdString();
  EXPECT_EQ(moved.json().value("data"), true);
  EXPECT_EQ(purse().commissionBalance, 1000);
  EXPECT_EQ(purse().balance, 4800);
  EXPECT_TRUE(logged(QStringLiteral("[panel] transfer of 4000 cents for ada@example.org")));

  const Reply refused = post(kTransfer, {{"transfer_amount", 1001}});
  EXPECT_EQ(refused.status, 400);
  EXPECT_EQ(refused.message(), QStringLiteral("Insufficient commission balance"));
  EXPECT_EQ(post(kTransfer, {{"transfer_amount", 0}}).status, 422);
  EXPECT_EQ(purse().commissionBalance, 1000);
}

// The move happens either way; only what the client hears differs.
TEST_F(MoneyTest, AMoveThatAnswersWithoutConfirmingOrLosesItsAnswerStillTakesEffect) {
  server.money().script.unconfirmedTransfers = 1;
  EXPECT_EQ(post(kTransfer, {{"transfer_amount", 1000}}).json().value("data"), false);
  EXPECT_EQ(purse().commissionBalance, 4000);
  server.addFaults(QStringLiteral("POST ") + kTransfer, {Fault::dropped()});
  const QJsonObject lost{{"transfer_amount", 1000}};
  EXPECT_THROW(post(kTransfer, lost), http::HttpClientException);
  EXPECT_EQ(purse().commissionBalance, 3000);
  EXPECT_EQ(purse().balance, 2800);
  EXPECT_EQ(post(kTransfer, {{"transfer_amount", 1000}}).json().value("data"), true) << "the script is used up";

  server.money().script.unconfirmedWithdrawals = 1;
  EXPECT_EQ(post(kWithdraw, {{"withdraw_method", "USDT"}, {"withdraw_account", "T-1"}}).json().value("data"), false);
  ASSERT_EQ(purse().withdrawals.size(), 1u);
  EXPECT_EQ(purse().withdrawals[0].amount, 2000);
}

TEST_F(MoneyTest, AWithdrawalAsksForTheWholeCommissionByAListedMethod) {
  const QJsonArray methods = get(kConfig).data().value("withdraw_methods").toArray();
  EXPECT_EQ(methods, (QJsonArray{QStringLiteral("支付宝"), QStringLiteral(" "), QStringLiteral("USDT"),
                                 QStringLiteral("支付宝")}));
  EXPECT_EQ(post(kWithdraw, {{"withdraw_method", " "}, {"withdraw_account", "a"}}).message(),
            QStringLiteral("Unsupported withdrawal method"));
  EXPECT_EQ(post(kWithdraw, {{"withdraw_method", "银行卡"}, {"withdraw_account", "a"}}).message(),
            QStringLiteral("Unsupported withdrawal method"));
  EXPECT_EQ(post(kWithdraw, {{"withdraw_method", "USDT"}, {"withdraw_account", ""}}).status, 422);
  EXPECT_TRUE(purse().withdrawals.empty());

  const Reply applied = post(kWithdraw, {{"withdraw_method", "USDT"}, {"withdraw_account", "T-wallet"}});
  ASSERT_EQ(applied.status, 200) << applied.body.toStdString();
  ASSERT_EQ(purse().withdrawals.size(), 1u);
  EXPECT_EQ(purse().withdrawals[0].amount, 5000);
  EXPECT_EQ(purse().withdrawals[0].account, QStringLiteral("T-wallet"));
  EXPECT_EQ(purse().commissionBalance, 0);
  EXPECT_TRUE(logged(QStringLiteral("[panel] withdrawal of 5000 cents by USDT for ada@example.org")));
  EXPECT_EQ(post(kWithdraw, {{"withdraw_method", "USDT"}, {"withdraw_account", "T-wallet"}}).message(),
            QStringLiteral("Insufficient commission balance"));
}

}  // namespace
}  // namespace korvel::outside::panel
