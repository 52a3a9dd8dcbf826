#include "panelkit/src/panels/xboard/models/xboard_plan_models.h"

#include "panelkit/src/api/models/plan_json.h"

namespace korvel::panelkit {

KORVEL_RECORD_IMPL(Plan)

Json Plan::toJson() const { return detail::writePlan(*this); }

Plan Plan::fromJson(const Json& json) { return detail::readPlan<Plan>(json, &panelFlag); }

}  // namespace korvel::panelkit
