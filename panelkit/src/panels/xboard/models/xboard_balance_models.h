#pragma once

// The commission settings of the panel and the outcomes of moving commission: into the account
// balance, or out through a withdrawal request. Amounts are cents.

#include <optional>
#include <string>

#include "panelkit/src/core/models/panel_record.h"

namespace korvel::panelkit {

struct SystemConfig {
  List<std::string> withdrawMethods;
  bool withdrawEnabled = false;  // the panel sends the opposite, "withdraw_close", as a number
  std::string currency;
  std::string currencySymbol;
  KORVEL_RECORD(SystemConfig, withdrawMethods, withdrawEnabled, currency, currencySymbol)
  Json toJson() const;
  static SystemConfig fromJson(const Json& json);
};

struct TransferResult {
  bool success = false;
  std::optional<std::string> message;
  std::optional<AnyValue> updatedUserInfo;  // never filled by this library
  KORVEL_RECORD(TransferResult, success, message, updatedUserInfo)
  static constexpr std::pair<std::string_view, std::string_view> kJsonRenames[] = {
      {"updatedUserInfo", "updatedUserInfo"}};
  Json toJson() const;
};

struct WithdrawResult {
  bool success = false;
  std::optional<std::string> message;
  std::optional<AnyValue> withdrawId;  // never filled by this library
  KORVEL_RECORD(WithdrawResult, success, message, withdrawId)
  static constexpr std::pair<std::string_view, std::string_view> kJsonRenames[] = {{"withdrawId", "withdrawId"}};
  Json toJson() const;
};

}  // namespace korvel::panelkit
