#pragma once

// The signed-in user's order that still waits for payment, if any.

#include <optional>

#include "korvel_app/xboard/models/order_summary.h"
#include "platform/container/providers.h"

namespace korvel::xboard {

// None unless signed in; fails offline and when the order list cannot be read; otherwise the
// first complete order of the first page (20, read afresh) that is pending, else none.
extern const container::FutureProvider<std::optional<OrderSummary>> pendingOrderProvider;

}  // namespace korvel::xboard
