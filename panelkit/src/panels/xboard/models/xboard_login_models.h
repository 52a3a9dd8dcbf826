#pragma once

// The panel's answers to a login and to sending an e-mail code. The token and auth_data are
// secrets: every text form shows them masked.

#include <optional>
#include <string>

#include "panelkit/src/core/models/panel_record.h"

namespace korvel::panelkit {

struct LoginData {
  std::optional<Secret<std::string>> token;
  std::optional<Secret<std::string>> authData;
  std::optional<Map<std::string, AnyValue>> user;
  KORVEL_RECORD(LoginData, token, authData, user)
  Json toJson() const;
  static LoginData fromJson(const Json& json);
};

}  // namespace korvel::panelkit
