#pragma once

// The billing periods of the panel's plans, each named by its price key, and the price rule of
// the plan records: the panel sends whole cents, as a number or as text; the library holds units.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "platform/records/enums.h"
#include "platform/records/real.h"
#include "platform/records/any_value.h"

namespace korvel::panelkit {

KORVEL_ENUM(PlanPeriod, monthly, quarterly, halfYearly, yearly, twoYearly, threeYearly, onetime, resetTraffic)

// The JSON key of the period's price: "month_price" for monthly.
std::string_view panelKeyOf(PlanPeriod period);

// The eight price keys in the order of the periods: the periods an order may name.
const std::array<std::string_view, 8>& planPeriodKeys();
// The eight keys as the argument checks list them: "{month_price, quarter_price, …}".
std::string planPeriodKeySet();

// The period whose price key is `key` exactly; none for any other text.
std::optional<PlanPeriod> planPeriodFromKey(std::optional<std::string_view> key);

// Cents to units: a number, or text holding a real number (blanks around it allowed), divided
// by 100; null, other text and any other value give no price.
std::optional<Real> priceFromCents(const Json* value);
// Units to whole cents, halves away from zero; null for no price.
Json priceToCents(const std::optional<Real>& price);

}  // namespace korvel::panelkit
