#include "panelkit/src/panels/xboard/models/xboard_order_models.h"

#include "panelkit/src/api/models/order_json.h"
#include "panelkit/src/core/models/record_list.h"

namespace korvel::panelkit {

namespace {

std::optional<Real> strictAmount(const PanelJsonReader& read, std::string_view key) {
  return read.optional<Real>(key);
}

// Only an integer is a status; 1.0 or "1" is none.
std::optional<std::int64_t> integerStatus(const PanelJsonReader& read) {
  const Json* value = read.find("status");
  if (value == nullptr || !value->is_number_integer()) return std::nullopt;
  if (value->is_number_unsigned()) {
    const auto code = value->get<std::uint64_t>();
    if (!std::in_range<std::int64_t>(code)) return std::nullopt;
    return static_cast<std::int64_t>(code);
  }
  return value->get<std::int64_t>();
}

}  // namespace

KORVEL_RECORD_IMPL(OrderPlan)

Json OrderPlan::toJson() const { return panelRecordToJson(*this); }

OrderPlan OrderPlan::fromJson(const Json& json) { return detail::readOrderPlan<OrderPlan>(json); }

KORVEL_RECORD_IMPL(Order)

Json Order::toJson() const { return panelRecordToJson(*this); }

Order Order::fromJson(const Json& json) {
  return detail::readOrder<Order, OrderPlan>(json, {&strictAmount, &integerStatus});
}

KORVEL_RECORD_IMPL(OrderResponse)

Json OrderResponse::toJson() const { return panelRecordToJson(*this); }

OrderResponse OrderResponse::fromJson(const Json& json) {
  const PanelJsonReader read(json);
  const Json* data = read.find("data");
  if (data == nullptr) records::throwWrongType(Json(), "List<dynamic>", "data");
  return {.data = recordListOf<Order>(*data, "data"), .total = read.optional<std::int64_t>("total")};
}

KORVEL_RECORD_IMPL(CreateOrderRequest)

Json CreateOrderRequest::toJson() const { return panelRecordToJson(*this); }

KORVEL_RECORD_IMPL(SubmitOrderRequest)

Json SubmitOrderRequest::toJson() const { return panelRecordToJson(*this); }

}  // namespace korvel::panelkit
