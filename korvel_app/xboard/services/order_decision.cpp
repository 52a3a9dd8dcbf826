#include "korvel_app/xboard/services/order_decision.h"

#include <array>
#include <map>
#include <limits>

#include "korvel_app/xboard/sdk/guarded_call.h"
#include "panelkit/src/core/models/panel_json.h"

namespace korvel::xboard {

namespace {

using panelkit::OrderStatus;

constexpr std::int64_t kAmountLimit = 100'000'000'000'000;  // cents, excluded
constexpr std::int64_t kDetailAmountMax = 99'999'999'999'999;

const Json* member(const Json& object, const char* key) {
  const auto it = object.find(key);
  return it == object.end() || it->is_null() ? nullptr : &*it;
}

// A JSON integer (never a real, whatever its value) from `low` up to `high` inclusive.
std::optional<std::int64_t> integerIn(const Json& value, std::int64_t low, std::int64_t high) {
  if (!value.is_number_integer()) return std::nullopt;
  if (value.is_number_unsigned()) {
    const auto n = value.get<std::uint64_t>();
    if (n > static_cast<std::uint64_t>(high) || (low > 0 && n < static_cast<std::uint64_t>(low))) return std::nullopt;
    return static_cast<std::int64_t>(n);
  }
  const auto n = value.get<std::int64_t>();
  if (n < low || n > high) return std::nullopt;
  return n;
}

std::optional<std::int64_t> amountOf(const Json& value) { return integerIn(value, 0, kAmountLimit - 1); }

std::optional<panelkit::PlanPeriod> periodOf(const Json& value) {
  if (!value.is_string()) return std::nullopt;
  return panelkit::planPeriodFromKey(value.get_ref<const std::string&>());
}

// Within the panel's bound of the texts of the field under `key`.
bool withinTextBound(const Json& value, std::string_view key) {
  try {
    panelkit::checkPanelTextBounds(value, key);
    return true;
  } catch (const records::DecodeError&) {
    return false;
  }
}

bool isBlank(const std::string& text) { return text.find_first_not_of(" \t\r\n\f\v") == std::string::npos; }

}  // namespace

bool isUsableTradeNo(std::string_view tradeNo) {
  if (tradeNo.empty()) return false;
  for (const char c : tradeNo) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

std::optional<std::string> orderIdentifierOrNull(const Json& value) {
  if (!value.is_string() || !withinTextBound(value, "trade_no") || !isUsableTradeNo(value.get_ref<const std::string&>()))
    return std::nullopt;
  return value.get<std::string>();
}

bool DecisionOrder::isFinished() const {
  return status == OrderStatus::cancelled || status == OrderStatus::completed || status == OrderStatus::discounted;
}

DecisionOrder DecisionOrder::parse(const Json& value, bool detail) {
  if (!value.is_object()) throwOrderUnconfirmed();
  DecisionOrder order;
  const Json* tradeNo = member(value, "trade_no");
  const auto identifier = tradeNo ? orderIdentifierOrNull(*tradeNo) : std::nullopt;
  if (!identifier) throwOrderUnconfirmed();
  order.tradeNo = *identifier;
  if (const Json* status = member(value, "status")) {
    const auto code = integerIn(*status, 0, 4);
    if (!code) throwOrderUnconfirmed();
    order.status = panelkit::orderStatusOf(code);
  }

  bool broken = false;
  const auto read = [&](const char* key, auto reader, auto& target) {
    const Json* field = member(value, key);
    if (!field) return;
    if (auto parsed = reader(*field)) {
      target = *parsed;
    } else {
      broken = true;
    }
  };
  read("plan_id", [](const Json& v) { return integerIn(v, 1, std::numeric_limits<std::int64_t>::max()); },
       order.planId);
  read("period", periodOf, order.period);
  read("total_amount", amountOf, order.totalAmount);
  read("balance_amount", amountOf, order.balanceAmount);
  read("surplus_amount", amountOf, order.surplusAmount);
  read("surplus_credit", amountOf, order.surplusCredit);
  // In a list only the trade number and the state of a finished order matter.
  if (broken && (detail || !order.isFinished())) throwOrderUnconfirmed();

  if (const Json* plan = member(value, "plan"); plan && plan->is_object()) {
    const Json* name = member(*plan, "name");
    // A name beyond its bound cannot be read, as a broken field above.
    if (name && !withinTextBound(*name, "name")) {
      if (detail || !order.isFinished()) throwOrderUnconfirmed();
      name = nullptr;
    }
    if (name && name->is_string() && !isBlank(name->get<std::string>())) {
      order.planName = name->get<std::string>();
    }
  }
  return order;
}

bool samePendingOrder(const DecisionOrder& a, const DecisionOrder& b) {
  return a.status == OrderStatus::pending && b.status == OrderStatus::pending && a.tradeNo == b.tradeNo &&
         a.planId == b.planId && a.period == b.period && a.totalAmount == b.totalAmount &&
         a.balanceAmount.value_or(0) == b.balanceAmount.value_or(0) &&
         a.surplusAmount.value_or(0) == b.surplusAmount.value_or(0) && a.surplusCredit == b.surplusCredit;
}

bool cancelledAsExpected(const DecisionOrder& now, const DecisionOrder& sent) {
  return now.tradeNo == sent.tradeNo && now.status == OrderStatus::cancelled &&
         (!now.planId || now.planId == sent.planId) && (!now.period || now.period == sent.period);
}

bool detailAgreesWithEntry(const DecisionOrder& entry, const DecisionOrder& detail) {
  const auto agrees = [](const auto& listed, const auto& read) { return !listed || listed == read; };
  return entry.tradeNo == detail.tradeNo && agrees(entry.status, detail.status) &&
         agrees(entry.planId, detail.planId) && agrees(entry.period, detail.period) &&
         agrees(entry.totalAmount, detail.totalAmount) && agrees(entry.balanceAmount, detail.balanceAmount) &&
         agrees(entry.surplusAmount, detail.surplusAmount) && agrees(entry.surplusCredit, detail.surplusCredit);
}

void requireDetailAmounts(const Json& raw) {
  if (const Json* discount = member(raw, "discount_amount"); discount && !integerIn(*discount, 0, kDetailAmountMax)) {
    throwOrderUnconfirmed();
  }
  // A handling amount may be negative: a discount the payment channel grants.
  if (const Json* handling = member(raw, "handling_amount");
      handling && !integerIn(*handling, -kDetailAmountMax, kDetailAmountMax)) {
    throwOrderUnconfirmed();
  }
}

OrderListScan scanOrderList(const Json& answer) {
  if (!answer.is_object()) throwOrderUnconfirmed();
  const auto success = answer.find("success");
  if (success == answer.end() || *success != true) throwOrderUnconfirmed();
  const Json* data = member(answer, "data");
  if (!data || !data->is_array()) throwOrderUnconfirmed();
  if (const Json* total = member(answer, "total")) {
    const auto count = integerIn(*total, 0, std::numeric_limits<std::int64_t>::max());
    if (!count || *count != static_cast<std::int64_t>(data->size())) throwOrderUnconfirmed();
  }
  // A page of a longer list would hide orders: a pending one among them.
  static constexpr std::array kPagingKeys = {"current_page", "last_page", "per_page", "next_page_url", "page",
                                             "page_size",    "has_more",  "cursor",   "links",         "meta"};
  for (const char* key : kPagingKeys) {
    if (answer.contains(key)) throwOrderUnconfirmed();
  }
  OrderListScan scan;
  for (const Json& entry : *data) {
    DecisionOrder order = DecisionOrder::parse(entry);
    if (!scan.seenTradeNos.insert(order.tradeNo).second) throwOrderUnconfirmed();
    if (order.status == OrderStatus::processing) throwOrderUnconfirmed();
    if (order.isFinished()) continue;
    scan.reRead.push_back(std::move(order));
  }
  return scan;
}

namespace {
std::map<const void*, std::shared_ptr<OrderDecisionSession>>& orderSessions() {
  static std::map<const void*, std::shared_ptr<OrderDecisionSession>> sessions;
  return sessions;
}
}  // namespace

std::shared_ptr<OrderDecisionSession> orderSessionFor(const void* sdk, std::optional<int> revision) {
  std::shared_ptr<OrderDecisionSession>& slot = orderSessions()[sdk];
  if (!slot || slot->revision != revision) {
    slot = std::make_shared<OrderDecisionSession>();
    slot->revision = revision;
  }
  return slot;
}

void forgetOrderSessions(const void* sdk) { orderSessions().erase(sdk); }

}  // namespace korvel::xboard
