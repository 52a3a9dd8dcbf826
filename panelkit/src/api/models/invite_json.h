#pragma once

// The reading that the panel's invitation records and the library's models share: the same
// fields under the same keys, all required. Include only in .cpp files.

#include "panelkit/src/core/models/panel_json.h"
#include "panelkit/src/core/models/record_list.h"

namespace korvel::panelkit::detail {

inline DateTime requiredTime(const PanelJsonReader& read, std::string_view key) {
  if (read.find(key) == nullptr) {
    throw records::DecodeError("missing required key \"" + std::string(key) + "\"", std::string(key));
  }
  return *read.time(key);
}

template <class R>
R readInviteCode(const Json& json) {
  const PanelJsonReader read(json);
  return {.userId = read.required<std::int64_t>("user_id"),
          .code = read.required<std::string>("code"),
          .pv = read.required<std::int64_t>("pv"),
          .status = read.required<bool>("status"),
          .createdAt = requiredTime(read, "created_at"),
          .updatedAt = requiredTime(read, "updated_at")};
}

template <class R, class CodeR>
R readInviteInfo(const Json& json) {
  const PanelJsonReader read(json);
  const Json* codes = read.find("codes");
  if (codes == nullptr) throw records::DecodeError("missing required key \"codes\"", "codes");
  return {.codes = recordListOf<CodeR>(*codes, "codes"), .stat = read.required<List<std::int64_t>>("stat")};
}

template <class R>
R readCommissionDetail(const Json& json) {
  const PanelJsonReader read(json);
  return {.id = read.required<std::int64_t>("id"),
          .orderAmount = read.required<std::int64_t>("order_amount"),
          .tradeNo = read.required<std::string>("trade_no"),
          .getAmount = read.required<std::int64_t>("get_amount"),
          .createdAt = requiredTime(read, "created_at")};
}

}  // namespace korvel::panelkit::detail
