#include "panelkit/src/api/models/plan_period.h"

#include <cmath>
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "panelkit/src/core/models/numeric_text.h"

namespace korvel::panelkit {

namespace {

constexpr std::array<std::string_view, 8> kKeys = {"month_price",     "quarter_price",  "half_year_price",
                                                   "year_price",      "two_year_price", "three_year_price",
                                                   "onetime_price",   "reset_price"};

}  // namespace

std::string_view panelKeyOf(PlanPeriod period) { return kKeys[static_cast<std::size_t>(period)]; }

const std::array<std::string_view, 8>& planPeriodKeys() { return kKeys; }

std::string planPeriodKeySet() {
  std::string set = "{";
  for (const std::string_view key : planPeriodKeys()) {
    if (set.size() > 1) set += ", ";
    set += key;
  }
  return set + "}";
}

std::optional<PlanPeriod> planPeriodFromKey(std::optional<std::string_view> key) {
  if (!key) return std::nullopt;
  for (const PlanPeriod period : records::kEnumInfo<PlanPeriod>.values) {
    if (panelKeyOf(period) == *key) return period;
  }
  return std::nullopt;
}

std::optional<Real> priceFromCents(const Json* value) {
  if (value == nullptr) return std::nullopt;
  if (value->is_number()) return Real(value->get<double>() / 100);
  if (value->is_string()) {
    if (const auto parsed = realFromText(value->get_ref<const std::string&>())) return Real(*parsed / 100);
  }
  return std::nullopt;
}

Json priceToCents(const std::optional<Real>& price) {
  if (!price) return nullptr;
  // std::round rounds halves away from zero.
  const double cents = std::round(double(*price) * 100);
  constexpr double kEnd = 9223372036854775808.0;  // 2^63
  if (cents >= -kEnd && cents < kEnd) return static_cast<std::int64_t>(cents);
  return cents;
}

}  // namespace korvel::panelkit
