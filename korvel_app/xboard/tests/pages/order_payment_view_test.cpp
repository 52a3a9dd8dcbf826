#include <gtest/gtest.h>

#include "korvel_app/xboard/pages/order_payment_view.h"

namespace korvel::xboard {
namespace {

TEST(OrderMoney, CentsRoundHalvesAwayFromZero) {
  EXPECT_EQ(orderCents(0.125), 13);
  EXPECT_EQ(orderCents(-0.125), -13);
  EXPECT_EQ(orderCents(std::nullopt), 0);
}

}  // namespace
}  // namespace korvel::xboard
