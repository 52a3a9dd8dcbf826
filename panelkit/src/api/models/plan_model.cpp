#include "panelkit/src/api/models/plan_model.h"

#include <algorithm>
#include <cctype>

#include "panelkit/src/api/models/plan_json.h"

namespace korvel::panelkit {

namespace {

// A boolean, the whole number 1, or the text "1" or "true" in any case.
bool lenientFlag(const Json& value) {
  if (value.is_string()) {
    std::string text = value.get<std::string>();
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text == "1" || text == "true";
  }
  return panelFlag(value);
}

}  // namespace

KORVEL_RECORD_IMPL(PlanModel)

Json PlanModel::toJson() const { return detail::writePlan(*this); }

PlanModel PlanModel::fromJson(const Json& json) { return detail::readPlan<PlanModel>(json, &lenientFlag); }

std::optional<Real> PlanModel::getPriceForPeriod(PlanPeriod period) const {
  switch (period) {
    case PlanPeriod::monthly: return monthPrice;
    case PlanPeriod::quarterly: return quarterPrice;
    case PlanPeriod::halfYearly: return halfYearPrice;
    case PlanPeriod::yearly: return yearPrice;
    case PlanPeriod::twoYearly: return twoYearPrice;
    case PlanPeriod::threeYearly: return threeYearPrice;
    case PlanPeriod::onetime: return onetimePrice;
    case PlanPeriod::resetTraffic: return resetPrice;
  }
  return std::nullopt;
}

}  // namespace korvel::panelkit
