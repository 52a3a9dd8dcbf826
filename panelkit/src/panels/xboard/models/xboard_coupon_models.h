#pragma once

// A coupon as the panel answers a coupon check: its terms for the plan and period asked about.

#include <cstdint>
#include <optional>
#include <string>

#include "panelkit/src/core/models/panel_record.h"

namespace korvel::panelkit {

struct CouponData {
  std::optional<std::int64_t> id;
  std::optional<std::string> name;
  std::optional<std::string> code;
  std::optional<std::int64_t> type;
  std::optional<std::int64_t> value;
  std::optional<std::int64_t> limitUse;
  std::optional<std::int64_t> limitUseWithUser;
  std::optional<List<std::string>> limitPlanIds;
  std::optional<AnyValue> limitPeriod;  // as the panel sends it, under its own spelling
  std::optional<DateTime> startedAt;
  std::optional<DateTime> endedAt;
  bool show = false;
  std::optional<DateTime> createdAt;
  std::optional<DateTime> updatedAt;
  KORVEL_RECORD(CouponData, id, name, code, type, value, limitUse, limitUseWithUser, limitPlanIds, limitPeriod,
                startedAt, endedAt, show, createdAt, updatedAt)
  static constexpr std::pair<std::string_view, std::string_view> kJsonRenames[] = {{"limitPeriod", "limitPeriod"}};
  Json toJson() const;
  static CouponData fromJson(const Json& json);
};

}  // namespace korvel::panelkit
