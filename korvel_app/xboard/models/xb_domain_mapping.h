#pragma once

// What the facade applies to the panel library's models: cents become yuan, the library's
// periods and status codes become ours.

#include <cstdint>
#include <optional>

#include "korvel_app/xboard/models/order_summary.h"
#include "korvel_app/xboard/models/xb_invite.h"

namespace korvel::panelkit {
struct CommissionDetailModel;
struct OrderModel;
enum class PlanPeriod;
}  // namespace korvel::panelkit

namespace korvel::xboard {

// The library's periods and ours share their positions.
XbPlanPeriod xbPlanPeriodOf(panelkit::PlanPeriod period);
panelkit::PlanPeriod planPeriodOf(XbPlanPeriod period);

// The panel's status codes 0 to 4 in the order of XbOrderStatus; any other code, or none, is none.
std::optional<XbOrderStatus> xbOrderStatusOf(std::optional<std::int64_t> code);

// For the facade's order views. An order without creation time dates from the epoch, local time.
OrderSummary mapOrderSummary(const panelkit::OrderModel& order);
OrderDetail mapOrderDetail(const panelkit::OrderModel& order);

// One booking of the commission records; the commission is in cents.
XbCommissionRecord mapCommissionRecord(const panelkit::CommissionDetailModel& detail);

}  // namespace korvel::xboard
