#pragma once

// A coupon as the application receives it: CouponData's fields, one to one.

#include <cstdint>
#include <optional>
#include <string>

#include "panelkit/src/core/models/panel_record.h"

namespace korvel::panelkit {

struct CouponData;

struct CouponModel {
  std::optional<std::int64_t> id;
  std::optional<std::string> name;
  std::optional<std::string> code;
  std::optional<std::int64_t> type;
  std::optional<std::int64_t> value;
  std::optional<std::int64_t> limitUse;
  std::optional<std::int64_t> limitUseWithUser;
  std::optional<List<std::string>> limitPlanIds;
  std::optional<AnyValue> limitPeriod;
  std::optional<DateTime> startedAt;
  std::optional<DateTime> endedAt;
  bool show = false;
  std::optional<DateTime> createdAt;
  std::optional<DateTime> updatedAt;
  KORVEL_RECORD(CouponModel, id, name, code, type, value, limitUse, limitUseWithUser, limitPlanIds, limitPeriod,
                startedAt, endedAt, show, createdAt, updatedAt)
  static constexpr std::pair<std::string_view, std::string_view> kJsonRenames[] = {{"limitPeriod", "limitPeriod"}};
  Json toJson() const;
  static CouponModel fromJson(const Json& json);
};

CouponModel mapCouponModel(const CouponData& coupon);

}  // namespace korvel::panelkit
