// The shop's offers of a plan: prices in exact cents, one per period, in the periods' order.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "korvel_app/xboard/models/plan_offer.h"

namespace korvel::xboard {
namespace {

using P = models::XbPlanPeriod;

PlanItem planWith(std::vector<PricePlan> prices) {
  PlanItem plan;
  plan.id = 7;
  plan.name = "Standard";
  plan.prices = List<PricePlan>(std::move(prices));
  return plan;
}

TEST(PlanOffer, TakesOnlyAmountsThatAreWholeCents) {
  const struct {
    double amount;
    std::optional<std::int64_t> cents;
  } cases[] = {{20.00, 2000},
               {19.99, 1999},
               {19.999, std::nullopt},
               {0.01, 1},
               {0.1 + 0.2, std::nullopt},  // 0.30000000000000004 is no amount of cents
               {999999999999.99, 99999999999999},
               {1e12, std::nullopt},
               {-0.01, std::nullopt},
               {std::numeric_limits<double>::infinity(), std::nullopt},
               {std::nan(""), std::nullopt},
               {0, 0}};
  for (const auto& c : cases) EXPECT_EQ(amountToCents(c.amount), c.cents) << c.amount;
}

TEST(PlanOffer, KeepsTheFirstPriceOfAPeriodAndSortsByPeriod) {
  const std::optional<PlanOffer> offer = PlanOffer::fromPlan(planWith({{P::yearly, 200.0},
                                                                       {P::monthly, 20.00},
                                                                       {P::quarterly, 19.999},
                                                                       {P::monthly, 18.0},
                                                                       {P::resetTraffic, 5.0},
                                                                       {P::halfYearly, 0.0},
                                                                       {P::onetime, 0.001}}));
  ASSERT_TRUE(offer);
  EXPECT_EQ(offer->plan.id, 7);
  using Pair = std::pair<std::int64_t, P>;
  EXPECT_EQ(offer->offers, (std::vector<Pair>{{2000, P::monthly}, {20000, P::yearly}}));
}

TEST(PlanOffer, APlanWithoutAPriceToBuyHasNoOffer) {
  EXPECT_FALSE(PlanOffer::fromPlan(planWith({})));
  EXPECT_FALSE(PlanOffer::fromPlan(planWith({{P::resetTraffic, 10.0}, {P::monthly, 0.0}, {P::yearly, 12.345}})));
}

}  // namespace
}  // namespace korvel::xboard
