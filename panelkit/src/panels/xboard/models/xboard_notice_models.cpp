#include "panelkit/src/panels/xboard/models/xboard_notice_models.h"

#include "panelkit/src/api/models/notice_json.h"

namespace korvel::panelkit {

KORVEL_RECORD_IMPL(Notice)

Json Notice::toJson() const { return panelRecordToJson(*this); }

Notice Notice::fromJson(const Json& json) { return detail::readNotice<Notice>(json); }

}  // namespace korvel::panelkit
