#pragma once

#include <qcoro/qcorotask.h>

#include "panelkit/src/core/http/envelope.h"
#include "panelkit/src/core/http/http_service.h"
#include "panelkit/src/panels/xboard/models/xboard_plan_models.h"

namespace korvel::panelkit {

class XBoardPlanApi {
 public:
  explicit XBoardPlanApi(HttpService& http) : _http(&http) {}

  // GET /api/v1/user/plan/fetch: the catalogue. One malformed plan fails the whole list.
  QCoro::Task<ApiResponse<List<Plan>>> getPlans(ValidityScope scope = {});

 private:
  HttpService* _http;
};

}  // namespace korvel::panelkit
