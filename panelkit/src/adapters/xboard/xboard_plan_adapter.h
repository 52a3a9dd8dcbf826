#pragma once

#include <qcoro/qcorotask.h>

#include "panelkit/src/api/models/plan_model.h"
#include "panelkit/src/panels/xboard/apis/xboard_plan_api.h"

namespace korvel::panelkit {

class ApiFactory;

class XBoardPlanAdapter {
 public:
  explicit XBoardPlanAdapter(const ApiFactory& factory);

  // The catalogue in the answer's order; an answer without data gives the empty list.
  QCoro::Task<List<PlanModel>> getPlans(ValidityScope scope = {});

  static PlanModel mapPlan(const Plan& plan);

 private:
  XBoardPlanApi _api;
};

}  // namespace korvel::panelkit
