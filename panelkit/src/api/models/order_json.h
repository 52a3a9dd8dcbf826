#pragma once

// The reading that the panel's order record and the library's order model share: the same
// twelve fields under the same keys; the amount and status rules are the reader's. Include only
// in .cpp files.

#include <cstdint>
#include <string>

#include "panelkit/src/core/models/panel_json.h"

namespace korvel::panelkit::detail {

struct OrderRules {
  std::optional<Real> (*amount)(const PanelJsonReader&, std::string_view key);
  std::optional<std::int64_t> (*status)(const PanelJsonReader&);
};

template <class R, class PlanR>
R readOrder(const Json& json, const OrderRules& rules) {
  const PanelJsonReader read(json);
  return {.planId = read.optional<std::int64_t>("plan_id"),
          .tradeNo = read.optional<std::string>("trade_no"),
          .totalAmount = rules.amount(read, "total_amount"),
          .balanceAmount = rules.amount(read, "balance_amount"),
          .surplusAmount = rules.amount(read, "surplus_amount"),
          .discountAmount = rules.amount(read, "discount_amount"),
          .refundAmount = rules.amount(read, "surplus_credit"),
          .handlingAmount = rules.amount(read, "handling_amount"),
          .period = read.optional<std::string>("period"),
          .status = rules.status(read),
          .createdAt = read.time("created_at"),
          .orderPlan = read.record<PlanR>("plan")};
}

template <class R>
R readOrderPlan(const Json& json) {
  const PanelJsonReader read(json);
  return {.id = read.required<std::int64_t>("id"),
          .name = read.required<std::string>("name"),
          .onetimePrice = read.optional<Real>("onetime_price"),
          .content = read.optional<std::string>("content")};
}

}  // namespace korvel::panelkit::detail
