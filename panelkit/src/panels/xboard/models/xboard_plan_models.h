#pragma once

// A plan of the panel's catalogue as the panel sends it: prices arrive in cents and are held in
// currency units; flags are booleans or the number 1.

#include <cstdint>
#include <optional>
#include <string>

#include "panelkit/src/core/models/panel_record.h"

namespace korvel::panelkit {

struct Plan {
  std::int64_t id = 0;
  std::int64_t groupId = 0;
  Real transferEnable = 0;
  std::string name;
  std::optional<List<std::string>> tags;
  std::optional<std::int64_t> speedLimit;
  bool show = false;
  std::optional<std::string> content;
  std::optional<Real> onetimePrice;
  std::optional<Real> monthPrice;
  std::optional<Real> quarterPrice;
  std::optional<Real> halfYearPrice;
  std::optional<Real> yearPrice;
  std::optional<Real> twoYearPrice;
  std::optional<Real> threeYearPrice;
  std::optional<Real> resetPrice;
  AnyValue capacityLimit;
  std::optional<std::int64_t> deviceLimit;
  bool sell = true;
  bool renew = false;
  std::optional<std::int64_t> resetTrafficMethod;
  std::optional<std::int64_t> sort;
  std::optional<std::int64_t> createdAt;  // Unix seconds
  std::optional<std::int64_t> updatedAt;
  KORVEL_RECORD(Plan, id, groupId, transferEnable, name, tags, speedLimit, show, content, onetimePrice, monthPrice,
                quarterPrice, halfYearPrice, yearPrice, twoYearPrice, threeYearPrice, resetPrice, capacityLimit,
                deviceLimit, sell, renew, resetTrafficMethod, sort, createdAt, updatedAt)
  Json toJson() const;
  static Plan fromJson(const Json& json);
};

}  // namespace korvel::panelkit
