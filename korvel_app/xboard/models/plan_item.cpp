#include "korvel_app/xboard/models/plan_item.h"

namespace korvel::xboard {

KORVEL_RECORD_IMPL(PricePlan)
KORVEL_RECORD_IMPL(PlanItem)

}  // namespace korvel::xboard
