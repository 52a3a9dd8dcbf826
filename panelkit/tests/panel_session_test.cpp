// A whole session through the library's entry against the stand-in panel: a new user registers
// with an e-mail code, logs in, reads the account and the subscription, lists the plans, then
// creates, checks out and cancels an order. The token lives in the memory storage and in the
// Authorization header, and nowhere in a log line.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <cmath>
#include <string>
#include <vector>

#include "panelkit/src/adapters/xboard/xboard_auth_adapter.h"
#include "panelkit/src/adapters/xboard/xboard_order_adapter.h"
#include "panelkit/src/adapters/xboard/xboard_plan_adapter.h"
#include "panelkit/src/adapters/xboard/xboard_subscription_adapter.h"
#include "panelkit/src/adapters/xboard/xboard_user_adapter.h"
#include "panelkit/src/core/http/business_rejection.h"
#include "panelkit/tests/panel_test_support.h"
#include "platform/testsupport/log_hook_capture.h"

namespace korvel::panelkit {
namespace {

using korvel::testing::runUntilComplete;

class PanelSessionTest : public testing::StandInPanelTest {
 protected:
  void SetUp() override {
    previousRejectionHook = SdkLogger::setOnBusinessRejection(
        [this](const SdkBusinessRejection& r) { rejections.push_back(r.method + " " + r.path); });
    startPanel({.guest = {.emailVerify = true}});
  }
  void TearDown() override {
    SdkLogger::setOnBusinessRejection(std::move(previousRejectionHook));
    testing::StandInPanelTest::TearDown();
  }

  // The code the stand-in wrote to its log for the address.
  std::string mailedCode(const std::string& email) const {
    const QRegularExpression line("e-mail code for " + QRegularExpression::escape(QString::fromStdString(email)) +
                                  ": (\\d{6})$");
    std::string code;
    for (const auto& entry : platform.lines()) {
      const auto match = line.match(QString::fromStdString(entry.text));
      if (match.hasMatch()) code = match.captured(1).toStdString();
    }
    return code;
  }

  korvel::testing::LogHookCapture platform;
  std::vector<std::string> rejections;
  SdkLogger::RejectionHook previousRejectionHook;
};

TEST_F(PanelSessionTest, ANewUserRegistersLogsInReadsAccountAndSubscriptionAndBuys) {
  const std::string email = "ada@example.org";
  const std::string password = "correct horse";
  const auto auth = sdk->authAdapter();

  // Registration needs the code the panel mails.
  const SdkResult<bool> sent = runUntilComplete(auth->sendEmailVerifyCode(email));
  ASSERT_TRUE(sent.isSuccess()) << sdkErrorMessage(sent.error());
  const std::string code = mailedCode(email);
  ASSERT_EQ(code.size(), 6u);
  const SdkResult<bool> registered = runUntilComplete(auth->registerAccount(email, password, code));
  ASSERT_TRUE(registered.isSuccess()) << sdkErrorMessage(registered.error());

  // A wrong password is a business rejection, reported to its hook.
  const SdkResult<std::string> refused = runUntilComplete(auth->login(email, "wrong horse"));
  ASSERT_FALSE(refused.isSuccess());
  EXPECT_EQ(sdkErrorMessage(refused.error()), "Incorrect email or password");
  EXPECT_EQ(rejections, std::vector<std::string>{"POST /api/v1/passport/auth/login"});

  const AuthSessionSnapshot before = sdk->sessionRevision();
  const SdkResult<std::string> login = runUntilComplete(auth->login(email, password));
  ASSERT_TRUE(login.isSuccess()) << sdkErrorMessage(login.error());
  const std::string token = login.value();
  const auto session = runUntilComplete(sdk->saveTokenIfRevision(token, before.revision));
  ASSERT_TRUE(session);
  EXPECT_EQ(session->state, AuthState::authenticated);
  EXPECT_EQ(runUntilComplete(sdk->getToken()), token) << "kept in the memory storage";

  const UserModel user = runUntilComplete(sdk->userAdapter()->getUserInfo());
  EXPECT_EQ(user.email, email);
  ASSERT_TRUE(user.lastLoginAt);

  const SubscriptionModel subscription = runUntilComplete(sdk->subscriptionAdapter()->getSubscription());
  const std::string subscribeToken =
      server->accounts().find(QString::fromStdString(email))->subscribeToken.toStdString();
  ASSERT_TRUE(subscription.subscribeUrl);
  EXPECT_TRUE(subscription.subscribeUrl->value().ends_with("/" + subscribeToken));
  EXPECT_EQ(subscription.email, email);

  // The catalogue, then an order created, listed, checked out and cancelled.
  const List<PlanModel> plans = runUntilComplete(sdk->planAdapter()->getPlans());
  ASSERT_FALSE(plans.empty());
  const PlanModel& plan = plans[0];
  ASSERT_TRUE(plan.getPriceForPeriod(PlanPeriod::monthly));
  const auto orders = sdk->orderAdapter();
  const std::string tradeNo = runUntilComplete(orders->createOrder(plan.id, PlanPeriod::monthly, std::nullopt));
  PaginatedList<OrderModel> page = runUntilComplete(orders->getOrders(true, 1, 10));
  ASSERT_EQ(page.total, 1);
  EXPECT_EQ(page.items[0].tradeNo, tradeNo);
  EXPECT_EQ(page.items[0].totalAmount, Real(std::round(double(*plan.monthPrice) * 100)));
  EXPECT_EQ(orderStatusOf(page.items[0].status), OrderStatus::pending);
  const CheckoutOutcome checkout = runUntilComplete(orders->submitOrder(tradeNo, "1"));
  EXPECT_EQ(checkout.kind, CheckoutOutcome::Kind::redirect);
  EXPECT_TRUE(checkout.text.ends_with("/pay/" + tradeNo)) << checkout.text;
  EXPECT_TRUE(runUntilComplete(orders->cancelOrder(tradeNo)));
  page = runUntilComplete(orders->getOrders(true, 1, 10));
  ASSERT_EQ(page.items.size(), 1U);
  EXPECT_EQ(orderStatusOf(page.items[0].status), OrderStatus::cancelled);
  EXPECT_EQ(server->requests().back().header("Authorization"), QByteArray("Bearer ") + token.c_str());

  // Nothing the library logged, nor anything on the platform log, carries a secret.
  ASSERT_FALSE(logs.entries().empty());
  std::vector<std::string> lines;
  for (const auto& entry : logs.entries()) lines.push_back(entry.message + " " + entry.error);
  for (const auto& line : platform.lines()) lines.push_back(line.text);
  lines.push_back(user.toString());
  lines.push_back(subscription.toString());
  for (const std::string& line : lines) {
    for (const std::string& secret : {token, subscribeToken, password, user.uuid.reveal()}) {
      EXPECT_EQ(line.find(secret), std::string::npos) << line;
    }
  }
}

}  // namespace
}  // namespace korvel::panelkit
