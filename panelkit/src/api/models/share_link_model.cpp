#include "panelkit/src/api/models/share_link_model.h"

#include "panelkit/src/core/models/panel_json.h"

namespace korvel::panelkit {

ShareLinkModel ShareLinkModel::fromJson(const Json& json) {
  const PanelJsonReader read(json);
  return {.enabled = read.orDefault<bool>("enabled", false),
          .primaryUrl = read.orDefault<std::string>("primary_url", {}),
          .backupUrl = read.orDefault<std::string>("backup_url", {})};
}

}  // namespace korvel::panelkit
