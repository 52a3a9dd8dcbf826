#include "panelkit/src/api/models/coupon_model.h"

#include "panelkit/src/api/models/coupon_json.h"
#include "panelkit/src/panels/xboard/models/xboard_coupon_models.h"

namespace korvel::panelkit {

KORVEL_RECORD_IMPL(CouponModel)

Json CouponModel::toJson() const { return panelRecordToJson(*this); }

CouponModel CouponModel::fromJson(const Json& json) { return detail::readCoupon<CouponModel>(json); }

CouponModel mapCouponModel(const CouponData& c) {
  return {.id = c.id,
          .name = c.name,
          .code = c.code,
          .type = c.type,
          .value = c.value,
          .limitUse = c.limitUse,
          .limitUseWithUser = c.limitUseWithUser,
          .limitPlanIds = c.limitPlanIds,
          .limitPeriod = c.limitPeriod,
          .startedAt = c.startedAt,
          .endedAt = c.endedAt,
          .show = c.show,
          .createdAt = c.createdAt,
          .updatedAt = c.updatedAt};
}

}  // namespace korvel::panelkit
