#pragma once

// Orders as the panel's screens see them: amounts in yuan, the app's own period and status,
// texts with defaults.

#include <optional>
#include <string>

#include "korvel_app/models/enums.h"
#include "platform/records/record.h"

namespace korvel::xboard {

using models::XbOrderStatus;
using models::XbPlanPeriod;

struct OrderSummary {
  std::string tradeNo;
  std::optional<std::string> planName;
  std::optional<XbPlanPeriod> period;
  std::optional<Real> totalAmountYuan;
  std::optional<XbOrderStatus> status;
  DateTime createdAt;
  // The panel left out its status, period or total amount, or its trade number is blank.
  bool isUnverified() const;
  // Its JSON form, a text beyond the panel's bound of its field refused.
  KORVEL_JSON_RECORD(OrderSummary, tradeNo, planName, period, totalAmountYuan, status, createdAt)
};

struct OrderDetail {
  OrderSummary summary;
  // The panel's order answer carries no payment method, so nothing fills it.
  Constant<std::optional<std::string>> paymentMethod;
  std::optional<Real> balanceAmountYuan;
  std::optional<Real> surplusAmountYuan;
  std::optional<Real> surplusCreditYuan;
  std::optional<Real> discountAmountYuan;
  std::optional<Real> handlingAmountYuan;
  KORVEL_RECORD(OrderDetail, summary, paymentMethod, balanceAmountYuan, surplusAmountYuan, surplusCreditYuan,
                discountAmountYuan, handlingAmountYuan)
};

}  // namespace korvel::xboard
