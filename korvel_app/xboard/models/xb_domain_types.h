#pragma once

// Payment methods, coupons and paged lists as the panel's screens see them, and the amount
// and time conversions the panel's pages share.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/records/record.h"

namespace korvel::xboard {

struct PaymentMethodItem {
  // Sent back at checkout.
  std::string id;
  std::string name;
  std::optional<std::string> icon;
  // The panel's payment channel name.
  std::optional<std::string> paymentMethod;
  Real feeFixedYuan;
  Real feePercent;
  KORVEL_RECORD(PaymentMethodItem, id, name, icon, paymentMethod, feeFixedYuan, feePercent)
};

struct CouponInfo {
  // As entered.
  std::string code;
  std::int64_t type = 0;
  std::int64_t value = 0;
  // The coupon check's answer carries no discount, so nothing fills it.
  Constant<std::optional<std::int64_t>> discountAmountCents;
  std::optional<DateTime> endedAt;
  KORVEL_RECORD(CouponInfo, code, type, value, discountAmountCents, endedAt)
};

// One page of a longer list; `total` counts the whole list. Items compare in order.
template <class T>
struct XbPagedList {
  using RecordTypeArgs = records::TypeList<T>;
  List<T> items;
  std::int64_t page = 0;
  std::int64_t pageSize = 0;
  std::int64_t total = 0;
  KORVEL_TEMPLATE_RECORD(XbPagedList, items, page, pageSize, total)
};

// Whole seconds since the epoch as local time; 0 or less, which the panel sends for no time,
// gives the current time.
DateTime dateTimeFromSeconds(std::int64_t seconds);

// The amount rule of the commission dialogs: trimmed digits with at most two decimals, read as
// whole cents, more than zero and at most 2^53 - 1; anything else is none.
std::optional<std::int64_t> parseYuanToCents(std::string_view text);

// The amount's shortest decimal text read by the amount rule, so that a balance the dialogs
// could not have accepted as input (three decimals, zero, negative) gives none.
std::optional<std::int64_t> yuanToCents(double yuan);

}  // namespace korvel::xboard
