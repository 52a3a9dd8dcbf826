#pragma once

// What the plan page hands to the confirmed order flow, and what the flow asks the user about: the
// quote as shown, the subscription it was made for, the pending order that stands in its way.

#include <cstdint>
#include <optional>
#include <string>

#include "korvel_app/models/enums.h"
#include "platform/records/datetime.h"

namespace korvel::xboard {

struct ConfirmedOrderSubscription {
  std::optional<std::int64_t> planId;
  // Bytes; 0 when the panel sent none.
  std::int64_t transferEnable = 0;
  std::optional<DateTime> expiredAt;
  bool hasActivePlan = false;
  // A plan above 0 with no expiry, or an expiry still ahead of `now`.
  static bool activeAt(std::optional<std::int64_t> planId, const std::optional<DateTime>& expiredAt, DateTime now);
};

struct ConfirmedOrderQuote {
  std::int64_t planId = 0;
  std::string planName;
  models::XbPlanPeriod period = models::XbPlanPeriod::monthly;
  // Cents: the list price less the coupon's discount.
  std::int64_t payableAmount = 0;
  // Cents: the plan's price for the period.
  std::int64_t listPrice = 0;
  std::optional<std::string> couponCode;
  std::optional<DateTime> couponEndsAt;
  ConfirmedOrderSubscription subscription;
};

struct ConfirmedOrderConflict {
  // The pending order has the quote's plan and period.
  bool sameSelection = false;
  ConfirmedOrderQuote quote;
  std::string pendingPlanName;
  std::optional<models::XbPlanPeriod> pendingPeriod;
  // Cents.
  std::int64_t pendingAmount = 0;
};

enum class ConfirmedOrderStage { checking, awaitingConfirmation, cancelling, checkingCancellation, creating, verifying };

}  // namespace korvel::xboard
