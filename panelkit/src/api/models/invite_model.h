#pragma once

// Invitations as the application receives them: the panel's records one to one, and the
// statistics read by position.

#include <cstdint>
#include <string>

#include "panelkit/src/core/models/panel_record.h"

namespace korvel::panelkit {

struct InviteCodeModel {
  std::int64_t userId = 0;
  std::string code;
  std::int64_t pv = 0;
  bool status = false;  // false: the code can be used
  DateTime createdAt;
  DateTime updatedAt;
  KORVEL_RECORD(InviteCodeModel, userId, code, pv, status, createdAt, updatedAt)
  Json toJson() const;
  static InviteCodeModel fromJson(const Json& json);
};

struct InviteInfoModel {
  List<InviteCodeModel> codes;
  List<std::int64_t> stat;
  KORVEL_RECORD(InviteInfoModel, codes, stat)
  Json toJson() const;
  static InviteInfoModel fromJson(const Json& json);

  // From `stat` by position, 0 when it is too short. Commission in cents.
  std::int64_t registeredCount() const { return statAt(0); }
  std::int64_t totalCommission() const { return statAt(1); }
  std::int64_t pendingCommission() const { return statAt(2); }
  std::int64_t commissionRate() const { return statAt(3); }

 private:
  std::int64_t statAt(std::size_t i) const { return i < stat.size() ? stat[i] : 0; }
};

struct CommissionDetailModel {
  std::int64_t id = 0;
  std::int64_t orderAmount = 0;
  std::string tradeNo;
  std::int64_t getAmount = 0;  // the commission, in cents
  DateTime createdAt;
  KORVEL_RECORD(CommissionDetailModel, id, orderAmount, tradeNo, getAmount, createdAt)
  Json toJson() const;
  static CommissionDetailModel fromJson(const Json& json);
};

}  // namespace korvel::panelkit
