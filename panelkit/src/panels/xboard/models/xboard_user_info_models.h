#pragma once

// The panel's account record of the signed-in user.

#include <cstdint>
#include <optional>
#include <string>

#include "panelkit/src/core/models/panel_record.h"

namespace korvel::panelkit {

struct UserInfo {
  std::string email;
  Real transferEnable = 0;
  std::optional<DateTime> lastLoginAt;
  std::optional<DateTime> createdAt;
  bool banned = false;
  bool remindExpire = true;
  bool remindTraffic = true;
  std::optional<DateTime> expiredAt;
  Real balance = 0;  // hundredths of the currency unit
  Real commissionBalance = 0;
  std::optional<std::int64_t> planId;
  std::optional<Real> discount;
  std::optional<Real> commissionRate;
  std::optional<std::string> telegramId;
  Secret<std::string> uuid;  // the proxy credential: masked in text forms
  std::string avatarUrl;
  KORVEL_RECORD(UserInfo, email, transferEnable, lastLoginAt, createdAt, banned, remindExpire, remindTraffic, expiredAt,
                balance, commissionBalance, planId, discount, commissionRate, telegramId, uuid, avatarUrl)
  Json toJson() const;
  static UserInfo fromJson(const Json& json);
};

}  // namespace korvel::panelkit
