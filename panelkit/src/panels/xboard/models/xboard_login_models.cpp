#include "panelkit/src/panels/xboard/models/xboard_login_models.h"

#include "panelkit/src/core/models/panel_json.h"
#include "panelkit/src/panels/xboard/models/xboard_send_email_code_models.h"

namespace korvel::panelkit {

KORVEL_RECORD_IMPL(LoginData)

Json LoginData::toJson() const { return panelRecordToJson(*this); }

LoginData LoginData::fromJson(const Json& json) {
  const PanelJsonReader read(json);
  return {.token = read.optional<Secret<std::string>>("token"),
          .authData = read.optional<Secret<std::string>>("auth_data"),
          .user = read.optional<Map<std::string, AnyValue>>("user")};
}

KORVEL_RECORD_IMPL(VerificationCodeResponse)

Json VerificationCodeResponse::toJson() const { return panelRecordToJson(*this); }

}  // namespace korvel::panelkit
