#include "panelkit/src/panels/xboard/models/xboard_balance_models.h"

#include "panelkit/src/core/models/panel_json.h"

namespace korvel::panelkit {

KORVEL_RECORD_IMPL(SystemConfig)

Json SystemConfig::toJson() const {
  Json written = Json::object();
  written["withdraw_methods"] = panelJsonValue(withdrawMethods);
  written["withdraw_close"] = !withdrawEnabled;
  written["currency"] = currency;
  written["currency_symbol"] = currencySymbol;
  return written;
}

SystemConfig SystemConfig::fromJson(const Json& json) {
  const PanelJsonReader read(json);
  const Json* close = read.find("withdraw_close");
  if (close == nullptr) throw records::DecodeError("missing required key \"withdraw_close\"", "withdraw_close");
  // A number only: the boolean false is refused, not taken for 0.
  if (!close->is_number()) records::throwWrongType(*close, "num", "withdraw_close");
  return {.withdrawMethods = read.required<List<std::string>>("withdraw_methods"),
          .withdrawEnabled = read.required<std::int64_t>("withdraw_close") == 0,
          .currency = read.required<std::string>("currency"),
          .currencySymbol = read.required<std::string>("currency_symbol")};
}

KORVEL_RECORD_IMPL(TransferResult)

Json TransferResult::toJson() const { return panelRecordToJson(*this); }

KORVEL_RECORD_IMPL(WithdrawResult)

Json WithdrawResult::toJson() const { return panelRecordToJson(*this); }

}  // namespace korvel::panelkit
