#pragma once

// The reading that the panel's coupon record and the library's coupon model share: the same
// fourteen fields under the same keys. Include only in .cpp files.

#include "panelkit/src/core/models/panel_json.h"

namespace korvel::panelkit::detail {

template <class R>
R readCoupon(const Json& json) {
  const PanelJsonReader read(json);
  return {.id = read.optional<std::int64_t>("id"),
          .name = read.optional<std::string>("name"),
          .code = read.optional<std::string>("code"),
          .type = read.optional<std::int64_t>("type"),
          .value = read.optional<std::int64_t>("value"),
          .limitUse = read.optional<std::int64_t>("limit_use"),
          .limitUseWithUser = read.optional<std::int64_t>("limit_use_with_user"),
          .limitPlanIds = read.optional<List<std::string>>("limit_plan_ids"),
          .limitPeriod = read.optional<AnyValue>("limitPeriod"),
          .startedAt = read.time("started_at"),
          .endedAt = read.time("ended_at"),
          .show = read.flag("show"),
          .createdAt = read.time("created_at"),
          .updatedAt = read.time("updated_at")};
}

}  // namespace korvel::panelkit::detail
