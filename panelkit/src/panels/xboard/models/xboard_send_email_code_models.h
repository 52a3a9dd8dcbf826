#pragma once

#include <optional>
#include <string>

#include "panelkit/src/core/models/panel_record.h"

namespace korvel::panelkit {

struct VerificationCodeResponse {
  bool success = false;
  std::optional<std::string> message;
  KORVEL_RECORD(VerificationCodeResponse, success, message)
  Json toJson() const;
};

}  // namespace korvel::panelkit
