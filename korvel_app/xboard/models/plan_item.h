#pragma once

// A plan of the shop as the screens see it: its offered periods with their prices in yuan.

#include <cstdint>
#include <optional>
#include <string>

#include "korvel_app/models/enums.h"
#include "platform/records/record.h"

namespace korvel::xboard {

struct PricePlan {
  models::XbPlanPeriod period = models::XbPlanPeriod::monthly;
  Real amountYuan;
  KORVEL_RECORD(PricePlan, period, amountYuan)
};

struct PlanItem {
  std::int64_t id = 0;
  std::string name;
  bool renewable = false;
  // The plan's content text.
  std::optional<std::string> description;
  std::int64_t transferEnableGb = 0;
  // In period order.
  List<PricePlan> prices;
  KORVEL_RECORD(PlanItem, id, name, renewable, description, transferEnableGb, prices)
};

}  // namespace korvel::xboard
