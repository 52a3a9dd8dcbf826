#include "panelkit/src/panels/xboard/apis/xboard_coupon_api.h"

#include <algorithm>

#include "panelkit/src/api/models/plan_period.h"
#include "panelkit/src/core/exceptions/error_guard.h"
#include "panelkit/src/core/exceptions/exceptions.h"
#include "platform/records/json.h"

namespace korvel::panelkit {

QCoro::Task<ApiResponse<CouponData>> XBoardCouponApi::checkCoupon(std::string code, std::int64_t planId,
                                                                  std::string period, ValidityScope scope) {
  if (code.empty()) throw ParameterException("code cannot be empty");
  if (planId <= 0) throw ParameterException("planId must be positive, got " + std::to_string(planId));
  const auto& keys = planPeriodKeys();
  if (std::find(keys.begin(), keys.end(), period) == keys.end()) {
    throw ParameterException("period must be one of " + planPeriodKeySet() + " (F338 legacy *_price), got \"" + period +
                             "\"");
  }
  try {
    Json body = Json::object();
    body["code"] = std::move(code);
    body["plan_id"] = planId;
    body["period"] = std::move(period);
    const Json answer = co_await _http->postRequest("/api/v1/user/coupon/check", std::move(body), std::move(scope));
    co_return ApiResponse<CouponData>::fromMap(answer, [](const Json& data) { return CouponData::fromJson(data); });
  } catch (...) {
    rethrowWithPrefix("验证优惠券失败: ");
  }
}

}  // namespace korvel::panelkit
