#pragma once

#include <cstdint>
#include <string>

#include <qcoro/qcorotask.h>

#include "panelkit/src/core/http/envelope.h"
#include "panelkit/src/core/http/http_service.h"
#include "panelkit/src/panels/xboard/models/xboard_coupon_models.h"

namespace korvel::panelkit {

class XBoardCouponApi {
 public:
  explicit XBoardCouponApi(HttpService& http) : _http(&http) {}

  // POST /api/v1/user/coupon/check for a plan and a period's price key. The arguments are
  // checked first (ParameterException, nothing sent); a panel refusal passes on as it came.
  QCoro::Task<ApiResponse<CouponData>> checkCoupon(std::string code, std::int64_t planId, std::string period,
                                                   ValidityScope scope = {});

 private:
  HttpService* _http;
};

}  // namespace korvel::panelkit
