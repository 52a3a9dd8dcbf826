#include "korvel_app/xboard/models/order_summary.h"

#include "platform/records/json.h"

namespace korvel::xboard {

KORVEL_RECORD_JSON_IMPL(OrderSummary)
KORVEL_RECORD_IMPL(OrderDetail)

}  // namespace korvel::xboard
