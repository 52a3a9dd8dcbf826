#include "korvel_app/xboard/models/order_summary.h"

#include "platform/base/strings.h"
#include "platform/records/json.h"

namespace korvel::xboard {

KORVEL_RECORD_JSON_IMPL(OrderSummary)

bool OrderSummary::isUnverified() const {
  return !status || !period || !totalAmountYuan || trimmed(tradeNo).empty();
}
KORVEL_RECORD_IMPL(OrderDetail)

}  // namespace korvel::xboard
