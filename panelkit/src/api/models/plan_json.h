#pragma once

// The reading and writing that the panel's plan record and the library's plan model share: the
// same twenty-four fields under the same keys; only the boolean rule of reading differs. Include
// only in .cpp files.

#include <cstdint>
#include <string>

#include "panelkit/src/api/models/plan_period.h"
#include "panelkit/src/core/models/panel_json.h"

namespace korvel::panelkit::detail {

template <class R>
R readPlan(const Json& json, bool (*boolRule)(const Json&)) {
  const PanelJsonReader read(json);
  const auto boolean = [&](std::string_view key, bool absent) {
    const Json* value = read.find(key);
    return value == nullptr ? absent : boolRule(*value);
  };
  return {.id = read.required<std::int64_t>("id"),
          .groupId = read.required<std::int64_t>("group_id"),
          .transferEnable = read.required<Real>("transfer_enable"),
          .name = read.required<std::string>("name"),
          .tags = read.optional<List<std::string>>("tags"),
          .speedLimit = read.optional<std::int64_t>("speed_limit"),
          .show = boolean("show", false),
          .content = read.optional<std::string>("content"),
          .onetimePrice = priceFromCents(read.find("onetime_price")),
          .monthPrice = priceFromCents(read.find("month_price")),
          .quarterPrice = priceFromCents(read.find("quarter_price")),
          .halfYearPrice = priceFromCents(read.find("half_year_price")),
          .yearPrice = priceFromCents(read.find("year_price")),
          .twoYearPrice = priceFromCents(read.find("two_year_price")),
          .threeYearPrice = priceFromCents(read.find("three_year_price")),
          .resetPrice = priceFromCents(read.find("reset_price")),
          .capacityLimit = read.orDefault<AnyValue>("capacity_limit", AnyValue()),
          .deviceLimit = read.optional<std::int64_t>("device_limit"),
          .sell = boolean("sell", true),
          .renew = boolean("renew", false),
          .resetTrafficMethod = read.optional<std::int64_t>("reset_traffic_method"),
          .sort = read.optional<std::int64_t>("sort"),
          .createdAt = read.optional<std::int64_t>("created_at"),
          .updatedAt = read.optional<std::int64_t>("updated_at")};
}

template <class R>
Json writePlan(const R& plan) {
  Json out = panelRecordToJson(plan);
  out["onetime_price"] = priceToCents(plan.onetimePrice);
  out["month_price"] = priceToCents(plan.monthPrice);
  out["quarter_price"] = priceToCents(plan.quarterPrice);
  out["half_year_price"] = priceToCents(plan.halfYearPrice);
  out["year_price"] = priceToCents(plan.yearPrice);
  out["two_year_price"] = priceToCents(plan.twoYearPrice);
  out["three_year_price"] = priceToCents(plan.threeYearPrice);
  out["reset_price"] = priceToCents(plan.resetPrice);
  return out;
}

}  // namespace korvel::panelkit::detail
