#include "panelkit/src/panels/xboard/models/xboard_subscription_models.h"

#include "panelkit/src/core/models/panel_json.h"

namespace korvel::panelkit {

KORVEL_RECORD_IMPL(PlanDetails)
KORVEL_RECORD_IMPL(SubscriptionInfo)

Json PlanDetails::toJson() const { return panelRecordToJson(*this); }
Json SubscriptionInfo::toJson() const { return panelRecordToJson(*this); }

PlanDetails PlanDetails::fromJson(const Json& json) {
  const PanelJsonReader read(json);
  return {.name = read.optional<std::string>("name"),
          .id = read.optional<std::int64_t>("id"),
          .price = read.optional<Real>("price"),
          .description = read.optional<std::string>("description"),
          .transferEnable = read.optional<std::int64_t>("transfer_enable"),
          .speedLimit = read.optional<std::int64_t>("speed_limit")};
}

SubscriptionInfo SubscriptionInfo::fromJson(const Json& json) {
  const PanelJsonReader read(json);
  return {.subscribeUrl = read.tokenPathUrl("subscribe_url"),
          .plan = read.record<PlanDetails>("plan"),
          .token = read.optional<Secret<std::string>>("token"),
          .expiredAt = read.time("expired_at"),
          .u = read.optional<std::int64_t>("u"),
          .d = read.optional<std::int64_t>("d"),
          .transferEnable = read.optional<std::int64_t>("transfer_enable"),
          .planId = read.optional<std::int64_t>("plan_id"),
          .email = read.optional<std::string>("email"),
          .uuid = read.optional<Secret<std::string>>("uuid"),
          .deviceLimit = read.optional<std::int64_t>("device_limit"),
          .speedLimit = read.optional<std::int64_t>("speed_limit"),
          .nextResetAt = read.time("next_reset_at"),
          .resetDay = read.optional<std::int64_t>("reset_day")};
}

}  // namespace korvel::panelkit
