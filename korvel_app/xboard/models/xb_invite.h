#pragma once

// The invitation page's data and one commission booking, as the panel service hands them to
// the screens. Amounts are yuan: the panel's cents divided by 100.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/records/datetime.h"

namespace korvel::xboard {

struct XbInviteInfo {
  // The first usable invite code; the user has a code exactly when it is present and not empty.
  std::optional<std::string> code;
  std::int64_t registeredCount = 0;
  // Commission that waits for its confirmation.
  double pendingCommissionYuan = 0;
  double totalCommissionYuan = 0;
  // Percent.
  std::int64_t commissionRate = 0;
  double commissionBalanceYuan = 0;
  // The account balance.
  double balanceYuan = 0;
  bool operator==(const XbInviteInfo&) const = default;
};

struct XbCommissionRecord {
  std::int64_t id = 0;
  double amountYuan = 0;
  DateTime createdAt;
  bool operator==(const XbCommissionRecord&) const = default;
};

}  // namespace korvel::xboard
