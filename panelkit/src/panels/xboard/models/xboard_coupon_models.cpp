#include "panelkit/src/panels/xboard/models/xboard_coupon_models.h"

#include "panelkit/src/api/models/coupon_json.h"

namespace korvel::panelkit {

KORVEL_RECORD_IMPL(CouponData)

Json CouponData::toJson() const { return panelRecordToJson(*this); }

CouponData CouponData::fromJson(const Json& json) { return detail::readCoupon<CouponData>(json); }

}  // namespace korvel::panelkit
