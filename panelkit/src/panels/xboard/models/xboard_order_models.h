#pragma once

// The panel's order records: an order as the panel lists it (amounts in hundredths of the
// currency unit), the order list answer, and the bodies of the create and checkout requests.

#include <cstdint>
#include <optional>
#include <string>

#include "panelkit/src/core/models/panel_record.h"

namespace korvel::panelkit {

struct OrderPlan {
  std::int64_t id = 0;
  std::string name;
  std::optional<Real> onetimePrice;  // as sent, no unit conversion
  std::optional<std::string> content;
  KORVEL_RECORD(OrderPlan, id, name, onetimePrice, content)
  Json toJson() const;
  static OrderPlan fromJson(const Json& json);
};

// Strict where the panel's answer decides: an amount must be a number; a status that is no
// integer is left absent.
struct Order {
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
  std::optional<OrderPlan> orderPlan;
  KORVEL_RECORD(Order, planId, tradeNo, totalAmount, balanceAmount, surplusAmount, discountAmount, refundAmount,
                handlingAmount, period, status, createdAt, orderPlan)
  static constexpr std::pair<std::string_view, std::string_view> kJsonRenames[] = {{"refundAmount", "surplus_credit"},
                                                                                    {"orderPlan", "plan"}};
  Json toJson() const;
  static Order fromJson(const Json& json);
};

// The order list answer, read from the whole answer: "data" and "total" side by side.
struct OrderResponse {
  List<Order> data;
  std::optional<std::int64_t> total;
  KORVEL_RECORD(OrderResponse, data, total)
  Json toJson() const;
  static OrderResponse fromJson(const Json& json);
};

struct CreateOrderRequest {
  std::int64_t planId = 0;
  std::string period;
  std::optional<std::string> couponCode;  // written as null when there is none
  KORVEL_RECORD(CreateOrderRequest, planId, period, couponCode)
  Json toJson() const;
};

struct SubmitOrderRequest {
  std::string tradeNo;
  std::string method;  // the payment method's id
  KORVEL_RECORD(SubmitOrderRequest, tradeNo, method)
  Json toJson() const;
};

}  // namespace korvel::panelkit
