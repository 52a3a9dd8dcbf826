#include "panelkit/src/api/models/config_model.h"

#include "panelkit/src/api/models/config_json.h"

namespace korvel::panelkit {

KORVEL_RECORD_IMPL(ConfigModel)

Json ConfigModel::toJson() const { return detail::writeConfig(*this); }

ConfigModel ConfigModel::fromJson(const Json& json) { return detail::readConfig<ConfigModel>(json); }

}  // namespace korvel::panelkit
