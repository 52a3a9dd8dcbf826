#pragma once

// A payment method as the application receives it: the panel's method with `paymentMethod`
// never absent (the id stands in) and the fixed fee as a real number, still in hundredths of
// the currency unit.

#include <optional>
#include <string>

#include "panelkit/src/core/models/panel_record.h"

namespace korvel::panelkit {

struct PaymentMethodModel {
  std::string id;
  std::string name;
  std::string paymentMethod;
  Real handlingFeeFixed;
  Real handlingFeePercent;
  std::optional<std::string> icon;
  bool isAvailable = true;
  std::optional<Map<std::string, AnyValue>> config;
  std::optional<std::string> description;
  Real minAmount;
  Real maxAmount;
  KORVEL_RECORD(PaymentMethodModel, id, name, paymentMethod, handlingFeeFixed, handlingFeePercent, icon, isAvailable,
                config, description, minAmount, maxAmount)
  static constexpr std::pair<std::string_view, std::string_view> kJsonRenames[] = {{"paymentMethod", "payment"}};
  Json toJson() const;
};

}  // namespace korvel::panelkit
