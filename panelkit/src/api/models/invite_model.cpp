#include "panelkit/src/api/models/invite_model.h"

#include "panelkit/src/api/models/invite_json.h"

namespace korvel::panelkit {

KORVEL_RECORD_IMPL(InviteCodeModel)

Json InviteCodeModel::toJson() const { return panelRecordToJson(*this); }

InviteCodeModel InviteCodeModel::fromJson(const Json& json) { return detail::readInviteCode<InviteCodeModel>(json); }

KORVEL_RECORD_IMPL(InviteInfoModel)

Json InviteInfoModel::toJson() const { return panelRecordToJson(*this); }

InviteInfoModel InviteInfoModel::fromJson(const Json& json) {
  return detail::readInviteInfo<InviteInfoModel, InviteCodeModel>(json);
}

KORVEL_RECORD_IMPL(CommissionDetailModel)

Json CommissionDetailModel::toJson() const { return panelRecordToJson(*this); }

CommissionDetailModel CommissionDetailModel::fromJson(const Json& json) {
  return detail::readCommissionDetail<CommissionDetailModel>(json);
}

}  // namespace korvel::panelkit
