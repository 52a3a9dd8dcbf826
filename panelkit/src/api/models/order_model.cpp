#include "panelkit/src/api/models/order_model.h"

#include "panelkit/src/api/models/order_json.h"
#include "panelkit/src/core/models/numeric_text.h"

namespace korvel::panelkit {

namespace {

// Null or absent: none; a number as real; text parsed after trimming, none when it is no
// number; anything else none.
std::optional<Real> lenientAmount(const PanelJsonReader& read, std::string_view key) {
  const Json* value = read.find(key);
  if (value == nullptr) return std::nullopt;
  if (value->is_number()) return Real(value->get<double>());
  if (!value->is_string()) return std::nullopt;
  const auto parsed = realFromText(value->get_ref<const std::string&>());
  if (!parsed) return std::nullopt;
  return Real(*parsed);
}

std::optional<std::int64_t> truncatedStatus(const PanelJsonReader& read) {
  return read.optional<std::int64_t>("status");
}

}  // namespace

std::optional<OrderStatus> orderStatusOf(std::optional<std::int64_t> code) {
  if (!code || *code < 0 || *code > 4) return std::nullopt;
  return static_cast<OrderStatus>(*code);
}

KORVEL_RECORD_IMPL(OrderPlanModel)

Json OrderPlanModel::toJson() const { return panelRecordToJson(*this); }

OrderPlanModel OrderPlanModel::fromJson(const Json& json) { return detail::readOrderPlan<OrderPlanModel>(json); }

KORVEL_RECORD_IMPL(OrderModel)

Json OrderModel::toJson() const { return panelRecordToJson(*this); }

OrderModel OrderModel::fromJson(const Json& json) {
  return detail::readOrder<OrderModel, OrderPlanModel>(json, {&lenientAmount, &truncatedStatus});
}

}  // namespace korvel::panelkit
