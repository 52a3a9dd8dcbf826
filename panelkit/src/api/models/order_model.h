#pragma once

// An order as the application receives it: Order's fields, one to one, amounts in hundredths of
// the currency unit as the panel sends them. fromJson reads an order detail answer leniently
// where amounts come as text.

#include <cstdint>
#include <optional>
#include <string>

#include "panelkit/src/core/models/panel_record.h"

namespace korvel::panelkit {

// The panel's order status codes 0 to 4, in that order.
KORVEL_ENUM(OrderStatus, pending, processing, cancelled, completed, discounted)

// The state a status code names; none for a code outside 0 to 4.
std::optional<OrderStatus> orderStatusOf(std::optional<std::int64_t> code);

struct OrderPlanModel {
  std::int64_t id = 0;
  std::string name;
  std::optional<Real> onetimePrice;  // as sent, no unit conversion
  std::optional<std::string> content;
  KORVEL_RECORD(OrderPlanModel, id, name, onetimePrice, content)
  Json toJson() const;
  static OrderPlanModel fromJson(const Json& json);
};

struct OrderModel {
  std::optional<std::int64_t> planId;
  std::optional<std::string> tradeNo;
  std::optional<Real> totalAmount;
  std::optional<Real> balanceAmount;
  std::optional<Real> surplusAmount;
  std::optional<Real> discountAmount;
  std::optional<Real> refundAmount;
  std::optional<Real> handlingAmount;
  std::optional<std::string> period;  // a price key
  std::optional<std::int64_t> status;
  std::optional<DateTime> createdAt;
  std::optional<OrderPlanModel> orderPlan;
  KORVEL_RECORD(OrderModel, planId, tradeNo, totalAmount, balanceAmount, surplusAmount, discountAmount, refundAmount,
                handlingAmount, period, status, createdAt, orderPlan)
  static constexpr std::pair<std::string_view, std::string_view> kJsonRenames[] = {{"refundAmount", "surplus_credit"},
                                                                                    {"orderPlan", "plan"}};
  Json toJson() const;
  static OrderModel fromJson(const Json& json);
};

}  // namespace korvel::panelkit
