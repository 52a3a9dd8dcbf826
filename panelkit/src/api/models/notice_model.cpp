#include "panelkit/src/api/models/notice_model.h"

#include "panelkit/src/api/models/notice_json.h"

namespace korvel::panelkit {

KORVEL_RECORD_IMPL(NoticeModel)

Json NoticeModel::toJson() const { return panelRecordToJson(*this); }

NoticeModel NoticeModel::fromJson(const Json& json) { return detail::readNotice<NoticeModel>(json); }

}  // namespace korvel::panelkit
