#include "panelkit/src/panels/xboard/models/xboard_payment_models.h"

#include <cmath>
#include <stdexcept>

#include "panelkit/src/core/http/answer_checks.h"
#include "panelkit/src/core/models/numeric_text.h"
#include "panelkit/src/core/models/panel_json.h"

namespace korvel::panelkit {

namespace {

// Absent or null: 0; a number as itself; text as the number it holds, else 0; anything else 0.
Real lenientNumber(const Json* value) {
  if (value == nullptr) return 0;
  if (value->is_number()) return value->get<double>();
  if (value->is_string()) return realFromText(value->get_ref<const std::string&>()).value_or(0);
  return 0;
}

// Hundredths of the currency unit: a whole number, however sent, within 10^14.
std::int64_t fixedFee(const Json* value) {
  if (value == nullptr) return 0;
  std::optional<double> number;
  if (value->is_number_integer()) {
    // Integers beyond the limit would lose digits as doubles; they fail the range check anyway.
    number = value->is_number_unsigned() ? static_cast<double>(value->get<std::uint64_t>())
                                         : static_cast<double>(value->get<std::int64_t>());
  } else if (value->is_number()) {
    number = value->get<double>();
  } else {
    number = realFromText(value->is_string() ? value->get_ref<const std::string&>() : jsonText(*value));
  }
  constexpr double kLimit = 1e14;
  if (!number || !std::isfinite(*number) || std::fabs(*number) > kLimit || std::trunc(*number) != *number) {
    throw std::invalid_argument("Invalid handling_fee_fixed");
  }
  return static_cast<std::int64_t>(*number);
}

// Absent or null stays absent; any other value gives its text form.
std::optional<std::string> textForm(const Json* value) {
  if (value == nullptr) return std::nullopt;
  return jsonText(*value);
}

}  // namespace

KORVEL_RECORD_IMPL(PaymentMethodInfo)

Json PaymentMethodInfo::toJson() const { return panelRecordToJson(*this); }

PaymentMethodInfo PaymentMethodInfo::fromJson(const Json& json) {
  const PanelJsonReader read(json);
  const Json* percent = read.find("handling_fee_percent");
  if (percent == nullptr) percent = read.find("fee_percent");
  const Json* available = read.find("is_available");
  return {.id = textForm(read.find("id")).value_or(""),
          .name = textForm(read.find("name")).value_or(""),
          .feePercent = lenientNumber(percent),
          .feeFixedCents = fixedFee(read.find("handling_fee_fixed")),
          .paymentMethod = textForm(read.find("payment")),
          .icon = read.optional<std::string>("icon"),
          .isAvailable = available == nullptr || *available != false,
          .config = read.optional<Map<std::string, AnyValue>>("config"),
          .description = read.optional<std::string>("description"),
          .minAmount = lenientNumber(read.find("min_amount")),
          .maxAmount = lenientNumber(read.find("max_amount"))};
}

}  // namespace korvel::panelkit
