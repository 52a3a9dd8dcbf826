#pragma once

// The pieces the order decisions rest on: orders read strictly (a field that breaks its rule makes
// the whole answer unconfirmed, never a guess), the strict reading of the order list, and the
// memory per library session of order writes whose outcome is still open, so that a later attempt
// settles them before it creates anything.

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "panelkit/src/api/models/order_model.h"
#include "panelkit/src/api/models/plan_period.h"
#include "platform/records/any_value.h"

namespace korvel::xboard {

// The value when it is text made only of ASCII letters, digits, "_" and "-" (nothing trimmed),
// within the panel's bound of a text.
std::optional<std::string> orderIdentifierOrNull(const Json& value);
bool isUsableTradeNo(std::string_view tradeNo);

struct DecisionOrder {
  std::string tradeNo;
  std::optional<panelkit::OrderStatus> status;
  std::optional<std::int64_t> planId;
  std::optional<panelkit::PlanPeriod> period;
  // Cents.
  std::optional<std::int64_t> totalAmount;
  std::optional<std::int64_t> balanceAmount;
  std::optional<std::int64_t> surplusAmount;
  std::optional<std::int64_t> surplusCredit;
  std::optional<std::string> planName;
  bool operator==(const DecisionOrder&) const = default;

  bool isFinished() const;
  // A list entry of a finished order keeps only what is valid; anything else (and every order
  // with `detail`) fails on the first broken field with the unconfirmed-order error.
  static DecisionOrder parse(const Json& value, bool detail = false);
};

// Both pending with the same trade number, plan, period and total; balance and surplus amounts
// equal with absent as 0; surplus credits equal, absent only to absent.
bool samePendingOrder(const DecisionOrder& a, const DecisionOrder& b);
// `now` is `sent` cancelled: same trade number, and plan and period, where `now` has them, unchanged.
bool cancelledAsExpected(const DecisionOrder& now, const DecisionOrder& sent);
// Every field the list entry has equals the detail's.
bool detailAgreesWithEntry(const DecisionOrder& entry, const DecisionOrder& detail);

// Checks the amounts of an order detail answer that the strict record does not hold: a discount
// from 0 to 99999999999999, a handling amount of at most that size either way.
void requireDetailAmounts(const Json& raw);

struct DecisionOrderSnapshot {
  std::set<std::string> seenTradeNos;
  std::optional<DecisionOrder> pendingOrder;
};

// The first pass over an order list answer (the normalised map): every check that needs no further
// read. `reRead` keeps the orders that are neither finished nor processing, in list order.
struct OrderListScan {
  std::set<std::string> seenTradeNos;
  std::vector<DecisionOrder> reRead;
};
OrderListScan scanOrderList(const Json& answer);

struct CreatedOrder {
  panelkit::PlanPeriod period = panelkit::PlanPeriod::monthly;
  std::int64_t planId = 0;
  std::string tradeNo;
};

// What one library session remembers of its order writes.
struct OrderDecisionSession {
  std::optional<int> revision;
  // Write groups in flight; "orders" while an order write or the confirmed order flow runs.
  std::set<std::string> inFlight;
  bool createInDoubt = false;
  std::optional<CreatedOrder> createdOrder;
  std::optional<DecisionOrder> pendingCancel;
};

// The session of library instance `sdk` for `revision`: the stored one when it has that revision,
// else a new one that replaces it, so that a new login never inherits the last one's doubts.
std::shared_ptr<OrderDecisionSession> orderSessionFor(const void* sdk, std::optional<int> revision);
// Forgets the sessions of `sdk` (its library instance went away).
void forgetOrderSessions(const void* sdk);

}  // namespace korvel::xboard
