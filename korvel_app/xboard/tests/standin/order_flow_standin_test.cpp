// The order flow's ground on the stand-in: the signed-in account's unpaid order pays by the
// stand-in's payment page in a build against it, has no profile until the provider settles it,
// and then syncs its plan's profile into the local profiles.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "korvel_app/xboard/tests/standin/order_flow_fixture.h"

namespace korvel::xboard::orderflow {
namespace {

using O = XbSyncOutcome;
using outside::panel::OrderState;

std::string contentOf(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class OrderFlowGround : public testing::OrderFlowStandIn {};

TEST_F(OrderFlowGround, TheUnpaidOrderPaysByTheStandInsPageAndBringsItsPlansProfileOnceSettled) {
  EXPECT_EQ(unpaid.planName, QStringLiteral("基础套餐"));
  EXPECT_EQ(unpaid.cents, 1990);
  EXPECT_EQ(syncNow(), O::noSubscription);
  EXPECT_TRUE(host->rows.empty());

  const XbResult<CheckoutOutcomeUi> paying = withRetries(facade->checkout(unpaid.tradeNo, "1"));
  ASSERT_TRUE(paying.isSuccess());
  const auto* redirect = std::get_if<CheckoutRedirect>(&paying.value());
  ASSERT_TRUE(redirect);
  EXPECT_EQ(redirect->url, server->url("/pay/" + QString::fromStdString(unpaid.tradeNo)).toString().toStdString());
  EXPECT_EQ(state(), OrderState::pending);

  ASSERT_EQ(testing::advanceOrder(*server, unpaid.tradeNo), OrderState::processing);
  ASSERT_TRUE(settle());
  EXPECT_EQ(state(), OrderState::completed);
  EXPECT_EQ(syncNow(), O::ok);
  ASSERT_EQ(host->rows.size(), 1u);
  EXPECT_EQ(contentOf(host->profilePath(host->rows.begin()->first)),
            testing::planProfileConfiguration(unpaid.planName).toStdString());
  const std::vector<outside::panel::OrderWrite> writes = {
      {QStringLiteral("POST /api/v1/user/order/checkout"), QString::fromStdString(unpaid.tradeNo), QStringLiteral("1")}};
  EXPECT_EQ(this->writes(), writes);
}

}  // namespace
}  // namespace korvel::xboard::orderflow
