#include "korvel_app/xboard/models/plan_offer.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace korvel::xboard {

std::optional<std::int64_t> amountToCents(double amountYuan) {
  if (!std::isfinite(amountYuan) || amountYuan < 0 || amountYuan >= 1e12) return std::nullopt;
  // std::round goes half away from zero.
  const double cents = std::round(amountYuan * 100);
  if (cents / 100 != amountYuan) return std::nullopt;
  return static_cast<std::int64_t>(cents);
}

std::optional<PlanOffer> PlanOffer::fromPlan(const PlanItem& plan) {
  PlanOffer offer{plan, {}};
  std::set<models::XbPlanPeriod> used;
  for (const PricePlan& price : plan.prices) {
    const std::optional<std::int64_t> cents = amountToCents(price.amountYuan);
    if (!cents || price.period == models::XbPlanPeriod::resetTraffic || *cents < 1) continue;
    if (!used.insert(price.period).second) continue;
    offer.offers.emplace_back(*cents, price.period);
  }
  if (offer.offers.empty()) return std::nullopt;
  std::stable_sort(offer.offers.begin(), offer.offers.end(),
                   [](const auto& a, const auto& b) { return static_cast<int>(a.second) < static_cast<int>(b.second); });
  return offer;
}

}  // namespace korvel::xboard
