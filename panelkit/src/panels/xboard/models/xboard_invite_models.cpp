#include "panelkit/src/panels/xboard/models/xboard_invite_models.h"

#include "panelkit/src/api/models/invite_json.h"

namespace korvel::panelkit {

KORVEL_RECORD_IMPL(InviteCode)

Json InviteCode::toJson() const { return panelRecordToJson(*this); }

InviteCode InviteCode::fromJson(const Json& json) { return detail::readInviteCode<InviteCode>(json); }

KORVEL_RECORD_IMPL(InviteInfo)

Json InviteInfo::toJson() const { return panelRecordToJson(*this); }

InviteInfo InviteInfo::fromJson(const Json& json) { return detail::readInviteInfo<InviteInfo, InviteCode>(json); }

KORVEL_RECORD_IMPL(CommissionDetail)

Json CommissionDetail::toJson() const { return panelRecordToJson(*this); }

CommissionDetail CommissionDetail::fromJson(const Json& json) {
  return detail::readCommissionDetail<CommissionDetail>(json);
}

}  // namespace korvel::panelkit
