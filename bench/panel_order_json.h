#pragma once

// One order of the panel's order list answer, with its plan, as the panel sends
// it: the order benchmarks build their bodies from it. `i` makes it unique;
// `status` is its status code.

#include <string>

#include "platform/records/any_value.h"

namespace korvel::bench {

inline Json panelOrderJson(int i, int status) {
  const int plan = 1 + i % 3;
  return Json({{"trade_no", "20261230031500" + std::to_string(100000 + i)},
               {"plan_id", plan},
               {"period", i % 2 == 0 ? "month_price" : "year_price"},
               {"type", 1},
               {"total_amount", 1990 + i % 7 * 1000},
               {"balance_amount", nullptr},
               {"surplus_amount", nullptr},
               {"discount_amount", i % 5 == 0 ? Json(500) : Json()},
               {"handling_amount", nullptr},
               {"refund_amount", nullptr},
               {"status", status},
               {"created_at", 1767225600 + i * 60},
               {"updated_at", 1767225600 + i * 60},
               {"plan",
                {{"id", plan},
                 {"group_id", 1},
                 {"transfer_enable", 100 * plan},
                 {"name", "套餐 " + std::to_string(plan)},
                 {"onetime_price", nullptr},
                 {"month_price", 1990},
                 {"year_price", 19900},
                 {"content", "<p>每月 100 GB，3 台设备</p>"},
                 {"show", 1},
                 {"sell", 1},
                 {"renew", 1}}}});
}

}  // namespace korvel::bench
