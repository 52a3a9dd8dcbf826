#pragma once

// A payment method as the panel lists it for checking out an order: its fees (the fixed one in
// hundredths of the currency unit), its limits and whether it can be used now.

#include <cstdint>
#include <optional>
#include <string>

#include "panelkit/src/core/models/panel_record.h"

namespace korvel::panelkit {

struct PaymentMethodInfo {
  std::string id;  // what a checkout sends as its method
  std::string name;
  Real feePercent;
  std::int64_t feeFixedCents = 0;
  std::optional<std::string> paymentMethod;
  std::optional<std::string> icon;
  bool isAvailable = true;
  std::optional<Map<std::string, AnyValue>> config;
  std::optional<std::string> description;
  Real minAmount;
  Real maxAmount;
  KORVEL_RECORD(PaymentMethodInfo, id, name, feePercent, feeFixedCents, paymentMethod, icon, isAvailable, config,
                description, minAmount, maxAmount)
  static constexpr std::pair<std::string_view, std::string_view> kJsonRenames[] = {
      {"feePercent", "handling_fee_percent"}, {"feeFixedCents", "handling_fee_fixed"}, {"paymentMethod", "payment"}};
  Json toJson() const;
  // Fails the whole method on a fixed fee that is not a whole number of at most 10^14 in magnitude.
  static PaymentMethodInfo fromJson(const Json& json);
};

}  // namespace korvel::panelkit
