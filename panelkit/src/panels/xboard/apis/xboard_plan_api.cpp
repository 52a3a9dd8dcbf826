#include "panelkit/src/panels/xboard/apis/xboard_plan_api.h"

#include "panelkit/src/core/exceptions/error_guard.h"
#include "panelkit/src/core/models/record_list.h"

namespace korvel::panelkit {

namespace {

List<Plan> plansOf(const Json& data) { return recordListOf<Plan>(data, "data"); }

}  // namespace

QCoro::Task<ApiResponse<List<Plan>>> XBoardPlanApi::getPlans(ValidityScope scope) {
  try {
    const Json answer = co_await _http->getRequest("/api/v1/user/plan/fetch", {}, std::move(scope));
    co_return ApiResponse<List<Plan>>::fromMap(answer, &plansOf);
  } catch (...) {
    rethrowWithPrefix("获取套餐列表失败: ");
  }
}

}  // namespace korvel::panelkit
