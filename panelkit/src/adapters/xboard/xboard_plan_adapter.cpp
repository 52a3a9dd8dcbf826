#include "panelkit/src/adapters/xboard/xboard_plan_adapter.h"

#include <vector>

#include "panelkit/src/core/factory/api_factory.h"

namespace korvel::panelkit {

XBoardPlanAdapter::XBoardPlanAdapter(const ApiFactory& factory) : _api(factory.httpService()) {}

QCoro::Task<List<PlanModel>> XBoardPlanAdapter::getPlans(ValidityScope scope) {
  const ApiResponse<List<Plan>> response = co_await _api.getPlans(std::move(scope));
  if (!response.data) co_return List<PlanModel>{};
  std::vector<PlanModel> plans;
  plans.reserve(response.data->size());
  for (const Plan& plan : *response.data) plans.push_back(mapPlan(plan));
  co_return List<PlanModel>(std::move(plans));
}

PlanModel XBoardPlanAdapter::mapPlan(const Plan& p) {
  return {.id = p.id,
          .groupId = p.groupId,
          .transferEnable = p.transferEnable,
          .name = p.name,
          .tags = p.tags,
          .speedLimit = p.speedLimit,
          .show = p.show,
          .content = p.content,
          .onetimePrice = p.onetimePrice,
          .monthPrice = p.monthPrice,
          .quarterPrice = p.quarterPrice,
          .halfYearPrice = p.halfYearPrice,
          .yearPrice = p.yearPrice,
          .twoYearPrice = p.twoYearPrice,
          .threeYearPrice = p.threeYearPrice,
          .resetPrice = p.resetPrice,
          .capacityLimit = p.capacityLimit,
          .deviceLimit = p.deviceLimit,
          .sell = p.sell,
          .renew = p.renew,
          .resetTrafficMethod = p.resetTrafficMethod,
          .sort = p.sort,
          .createdAt = p.createdAt,
          .updatedAt = p.updatedAt};
}

}  // namespace korvel::panelkit
