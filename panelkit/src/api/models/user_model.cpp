#include "panelkit/src/api/models/user_model.h"

#include "panelkit/src/core/models/panel_json.h"

namespace korvel::panelkit {

KORVEL_RECORD_IMPL(UserModel)

Json UserModel::toJson() const { return panelRecordToJson(*this); }

}  // namespace korvel::panelkit
