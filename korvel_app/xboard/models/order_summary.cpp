#include "korvel_app/xboard/models/order_summary.h"

#include "panelkit/src/core/models/panel_json.h"
#include "platform/base/strings.h"
#include "platform/records/json.h"

namespace korvel::xboard {

KORVEL_RECORD_IMPL(OrderSummary)

Json OrderSummary::toJson() const { return records::recordToJson(*this); }

OrderSummary OrderSummary::fromJson(const Json& json) {
  panelkit::checkPanelMemberTextBounds(json);
  return records::recordFromJson<OrderSummary>(json);
}

bool OrderSummary::isUnverified() const {
  return !status || !period || !totalAmountYuan || trimmed(tradeNo).empty();
}
KORVEL_RECORD_IMPL(OrderDetail)

}  // namespace korvel::xboard
