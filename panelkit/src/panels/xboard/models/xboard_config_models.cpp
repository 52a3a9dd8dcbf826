#include "panelkit/src/panels/xboard/models/xboard_config_models.h"

#include "panelkit/src/api/models/config_json.h"

namespace korvel::panelkit {

KORVEL_RECORD_IMPL(ConfigData)

Json ConfigData::toJson() const { return detail::writeConfig(*this); }

ConfigData ConfigData::fromJson(const Json& json) { return detail::readConfig<ConfigData>(json); }

}  // namespace korvel::panelkit
