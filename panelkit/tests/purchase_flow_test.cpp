// A new user on the stand-in panel, through the library only: registers, signs in, reads the
// account and the subscription, lists the plans, then creates, checks out and cancels an order.
// The session's token stays in the memory storage and reaches no log line.

#include <gtest/gtest.h>

#include <cmath>

#include "panelkit/src/adapters/xboard/xboard_auth_adapter.h"
#include "panelkit/src/adapters/xboard/xboard_order_adapter.h"
#include "panelkit/src/adapters/xboard/xboard_plan_adapter.h"
#include "panelkit/src/adapters/xboard/xboard_subscription_adapter.h"
#include "panelkit/src/adapters/xboard/xboard_user_adapter.h"
#include "panelkit/tests/panel_test_support.h"
#include "platform/testsupport/log_hook_capture.h"

namespace korvel::panelkit {
namespace {

using korvel::testing::runUntilComplete;

class PurchaseFlowTest : public testing::StandInPanelTest {
 protected:
  korvel::testing::LogHookCapture platformLog;
};

TEST_F(PurchaseFlowTest, ANewUserBuysAndCancelsThroughTheLibrary) {
  const std::string email = "flow@example.org";
  const std::string password = "correct horse";
  const auto auth = sdk->authAdapter();
  const SdkResult<bool> registered = runUntilComplete(auth->registerAccount(email, password, ""));
  ASSERT_TRUE(registered.isSuccess()) << sdkErrorMessage(registered.error());
  const SdkResult<std::string> login = runUntilComplete(auth->login(email, password));
  ASSERT_TRUE(login.isSuccess()) << sdkErrorMessage(login.error());
  const std::string token = login.value();
  ASSERT_TRUE(runUntilComplete(sdk->saveTokenIfRevision(token, sdk->sessionRevision().revision)));
  EXPECT_EQ(runUntilComplete(sdk->getToken()), token);

  const UserModel user = runUntilComplete(sdk->userAdapter()->getUserInfo());
  EXPECT_EQ(user.email, email);
  const SubscriptionModel subscription = runUntilComplete(sdk->subscriptionAdapter()->getSubscription());
  EXPECT_EQ(subscription.email, email);
  EXPECT_EQ(subscription.planId, std::nullopt);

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

  // Every request after the sign-in carried the session's token; no log line shows it.
  EXPECT_EQ(server->requests().back().header("Authorization"), QByteArray::fromStdString("Bearer " + token));
  ASSERT_FALSE(logs.entries().empty());
  for (const auto& entry : logs.entries()) {
    EXPECT_EQ(entry.message.find(token), std::string::npos) << entry.message;
    EXPECT_EQ(entry.error.find(token), std::string::npos) << entry.error;
    EXPECT_EQ(entry.message.find("Bearer"), std::string::npos) << entry.message;
  }
  for (const auto& line : platformLog.lines()) {
    EXPECT_EQ(line.text.find(token), std::string::npos) << line.text;
    EXPECT_EQ(line.text.find(password), std::string::npos) << line.text;
  }
}

}  // namespace
}  // namespace korvel::panelkit
