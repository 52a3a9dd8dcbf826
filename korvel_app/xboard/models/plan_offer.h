#pragma once

// A plan as the shop offers it: each period it can be bought for, with its price in whole
// cents. Only prices that convert to cents exactly are offered.

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "korvel_app/xboard/models/plan_item.h"

namespace korvel::xboard {

struct PlanOffer {
  PlanItem plan;
  // (price in cents, period), in the periods' order.
  std::vector<std::pair<std::int64_t, models::XbPlanPeriod>> offers;
  bool operator==(const PlanOffer&) const = default;

  // Nothing when no price of the plan can be bought.
  static std::optional<PlanOffer> fromPlan(const PlanItem& plan);
};

// The amount in whole cents, when it is one: finite, not negative, below 10^12 and without a
// fraction of a cent.
std::optional<std::int64_t> amountToCents(double amountYuan);

}  // namespace korvel::xboard
