#pragma once

// The panel's invitation records: the user's invite codes with the statistics beside them, and
// the commission booked from an invitee's order. Amounts in cents.

#include <cstdint>
#include <string>

#include "panelkit/src/core/models/panel_record.h"

namespace korvel::panelkit {

struct InviteCode {
  std::int64_t userId = 0;
  std::string code;
  std::int64_t pv = 0;  // visits of the invite link
  bool status = false;  // false: the code can be used
  DateTime createdAt;
  DateTime updatedAt;
  KORVEL_RECORD(InviteCode, userId, code, pv, status, createdAt, updatedAt)
  Json toJson() const;
  static InviteCode fromJson(const Json& json);
};

// The "data" of the invite answer.
struct InviteInfo {
  List<InviteCode> codes;
  List<std::int64_t> stat;  // registered invitees, commission earned, commission pending, rate
  KORVEL_RECORD(InviteInfo, codes, stat)
  Json toJson() const;
  static InviteInfo fromJson(const Json& json);
};

struct CommissionDetail {
  std::int64_t id = 0;
  std::int64_t orderAmount = 0;
  std::string tradeNo;
  std::int64_t getAmount = 0;  // the commission
  DateTime createdAt;
  KORVEL_RECORD(CommissionDetail, id, orderAmount, tradeNo, getAmount, createdAt)
  Json toJson() const;
  static CommissionDetail fromJson(const Json& json);
};

}  // namespace korvel::panelkit
