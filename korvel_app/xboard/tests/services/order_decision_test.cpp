// The strict order records the order decisions rest on: what a list entry and a detail answer must
// hold, how two readings of one order compare, the first pass over an order list, and the memory
// of open order writes per library session.

#include <gtest/gtest.h>

#include <string>

#include "korvel_app/xboard/services/order_decision.h"
#include "panelkit/src/core/exceptions/exceptions.h"

namespace korvel::xboard {
namespace {

using panelkit::OrderStatus;
using panelkit::PlanPeriod;

const Json kPendingEntry = Json::parse(R"({"trade_no": "T1", "status": 0, "plan_id": 2, "period": "year_price",
  "total_amount": 39900, "balance_amount": null, "surplus_amount": 0, "surplus_credit": null,
  "plan": {"name": " 进阶 "}})");

// "ok" and the trade number, or what the parse failed with.
std::string parsed(const Json& value, bool detail) {
  try {
    const DecisionOrder order = DecisionOrder::parse(value, detail);
    return "ok " + order.tradeNo;
  } catch (const panelkit::EndpointException& e) {
    return "unconfirmed(" + std::to_string(e.statusCode().value_or(-1)) + "): " + e.message();
  }
}

Json with(Json base, const char* key, Json value) {
  base[key] = std::move(value);
  return base;
}

TEST(DecisionOrderTest, ListEntriesAndDetailsAreReadByTheirOwnRules) {
  const std::string failed = "unconfirmed(200): 订单字段或状态无法确认";
  const Json finishedWithTextPlan = with(with(kPendingEntry, "status", 2), "plan_id", "2");
  struct Case {
    const char* what;
    Json value;
    std::string list;
    std::string detail;
  } cases[] = {
      {"a complete pending order", kPendingEntry, "ok T1", "ok T1"},
      {"a finished order with a plan id as text", finishedWithTextPlan, "ok T1", failed},
      {"a trade number with a blank", with(kPendingEntry, "trade_no", "T 1"), failed, failed},
      {"a letter outside a to z", with(kPendingEntry, "trade_no", "Tä1"), failed, failed},
      {"a slash", with(kPendingEntry, "trade_no", "T/1"), failed, failed},
      {"a number as trade number", with(kPendingEntry, "trade_no", 20261230), failed, failed},
      {"no trade number", with(kPendingEntry, "trade_no", nullptr), failed, failed},
      {"status 7", with(kPendingEntry, "status", 7), failed, failed},
      {"status as text", with(kPendingEntry, "status", "0"), failed, failed},
      {"no status", with(kPendingEntry, "status", nullptr), "ok T1", "ok T1"},
      {"total 10^14", with(kPendingEntry, "total_amount", 100000000000000LL), failed, failed},
      {"total 10^14 - 1", with(kPendingEntry, "total_amount", 99999999999999LL), "ok T1", "ok T1"},
      {"total 1.5", with(kPendingEntry, "total_amount", 1.5), failed, failed},
      {"total 3.0", with(kPendingEntry, "total_amount", 3.0), failed, failed},
      {"a negative balance", with(kPendingEntry, "balance_amount", -1), failed, failed},
      {"plan 0", with(kPendingEntry, "plan_id", 0), failed, failed},
      {"an unknown period", with(kPendingEntry, "period", "week_price"), failed, failed},
      {"a cancelled order with a bad period", with(with(kPendingEntry, "status", 2), "period", 5), "ok T1", failed},
      {"not an object", Json::array(), failed, failed},
      // Texts beyond the panel's bound, and one at it.
      {"a 48 MiB trade number", with(kPendingEntry, "trade_no", std::string(48u << 20, 'T')), failed, failed},
      {"a 64 KiB trade number", with(kPendingEntry, "trade_no", std::string(64u << 10, 'T')),
       "ok " + std::string(64u << 10, 'T'), "ok " + std::string(64u << 10, 'T')},
      {"a 48 MiB plan name", with(kPendingEntry, "plan", Json{{"name", std::string(48u << 20, 'P')}}), failed, failed},
      {"a cancelled order with a 48 MiB plan name",
       with(with(kPendingEntry, "status", 2), "plan", Json{{"name", std::string(48u << 20, 'P')}}), "ok T1", failed},
  };
  for (const Case& c : cases) {
    // Shown cut, as a text may be megabytes long.
    for (const bool detail : {false, true}) {
      const std::string got = parsed(c.value, detail);
      EXPECT_TRUE(got == (detail ? c.detail : c.list)) << c.what << (detail ? " (detail): " : ": ") << got.substr(0, 80);
    }
  }
}

TEST(DecisionOrderTest, TheRecordKeepsWhatTheAnswerSaid) {
  const DecisionOrder order = DecisionOrder::parse(kPendingEntry, true);
  EXPECT_EQ(order.status, OrderStatus::pending);
  EXPECT_EQ(order.planId, 2);
  EXPECT_EQ(order.period, PlanPeriod::yearly);
  EXPECT_EQ(order.totalAmount, 39900);
  EXPECT_EQ(order.balanceAmount, std::nullopt);
  EXPECT_EQ(order.surplusAmount, 0);
  EXPECT_EQ(order.planName, " 进阶 ");  // kept untrimmed
  EXPECT_EQ(DecisionOrder::parse(with(kPendingEntry, "plan", Json{{"name", "  "}})).planName, std::nullopt);
  // A finished list entry leaves out the field that broke its rule.
  const DecisionOrder finished = DecisionOrder::parse(with(with(kPendingEntry, "status", 3), "plan_id", "2"));
  EXPECT_EQ(finished.planId, std::nullopt);
  EXPECT_EQ(finished.totalAmount, 39900);
}

TEST(DecisionOrderTest, TwoReadingsOfAPendingOrderCompareWithAbsentAmountsAsTheRulesSay) {
  const DecisionOrder base = DecisionOrder::parse(kPendingEntry);
  const auto changed = [&](auto field, auto value) {
    DecisionOrder order = base;
    order.*field = value;
    return order;
  };
  EXPECT_TRUE(samePendingOrder(base, base));
  EXPECT_TRUE(samePendingOrder(base, changed(&DecisionOrder::balanceAmount, std::optional<std::int64_t>(0))));
  EXPECT_TRUE(samePendingOrder(base, changed(&DecisionOrder::surplusAmount, std::optional<std::int64_t>())));
  EXPECT_FALSE(samePendingOrder(base, changed(&DecisionOrder::surplusCredit, std::optional<std::int64_t>(0))));
  EXPECT_FALSE(samePendingOrder(base, changed(&DecisionOrder::totalAmount, std::optional<std::int64_t>(39901))));
  EXPECT_FALSE(samePendingOrder(base, changed(&DecisionOrder::status, std::optional(OrderStatus::processing))));
  EXPECT_TRUE(samePendingOrder(base, changed(&DecisionOrder::planName, std::optional<std::string>("其他"))));

  DecisionOrder cancelled = changed(&DecisionOrder::status, std::optional(OrderStatus::cancelled));
  EXPECT_TRUE(cancelledAsExpected(cancelled, base));
  cancelled.planId.reset();
  EXPECT_TRUE(cancelledAsExpected(cancelled, base));  // the read after the cancellation lacks a plan id
  cancelled.period = PlanPeriod::monthly;
  EXPECT_FALSE(cancelledAsExpected(cancelled, base));
  EXPECT_FALSE(cancelledAsExpected(base, base));
}

TEST(DecisionOrderTest, DetailAmountsAllowANegativeHandlingAmountOnly) {
  const auto accepted = [](const char* key, Json value) {
    try {
      requireDetailAmounts(Json{{key, std::move(value)}});
      return true;
    } catch (const panelkit::EndpointException&) {
      return false;
    }
  };
  EXPECT_TRUE(accepted("handling_amount", -500));
  EXPECT_TRUE(accepted("handling_amount", nullptr));
  EXPECT_FALSE(accepted("handling_amount", 1.5));
  EXPECT_FALSE(accepted("handling_amount", -100000000000000LL));
  EXPECT_TRUE(accepted("discount_amount", 99999999999999LL));
  EXPECT_FALSE(accepted("discount_amount", -1));
  EXPECT_FALSE(accepted("discount_amount", "5"));
}

TEST(DecisionOrderTest, TheListPassRefusesWhatCouldHideAnOrder) {
  const auto list = [](Json orders) { return Json{{"success", true}, {"data", std::move(orders)}}; };
  const Json finished = with(kPendingEntry, "status", 3);
  const auto scanned = [](const Json& answer) -> std::string {
    try {
      const OrderListScan scan = scanOrderList(answer);
      std::string text = std::to_string(scan.seenTradeNos.size()) + " seen, re-read:";
      for (const DecisionOrder& order : scan.reRead) text += " " + order.tradeNo;
      return text;
    } catch (const panelkit::EndpointException& e) {
      return e.message();
    }
  };
  const std::string refused = "订单字段或状态无法确认";
  EXPECT_EQ(scanned(list(Json::array({finished, with(kPendingEntry, "trade_no", "T2")}))), "2 seen, re-read: T2");
  EXPECT_EQ(scanned(list(Json::array({finished, finished}))), refused);  // a trade number twice
  EXPECT_EQ(scanned(list(Json::array({with(kPendingEntry, "status", 1)}))), refused);
  EXPECT_EQ(scanned(with(list(Json::array({finished})), "total", 1)), "1 seen, re-read:");
  EXPECT_EQ(scanned(with(list(Json::array({finished})), "total", nullptr)), "1 seen, re-read:");
  EXPECT_EQ(scanned(with(list(Json::array({finished})), "total", 2)), refused);
  EXPECT_EQ(scanned(with(list(Json::array({finished})), "total", "1")), refused);
  for (const char* key : {"current_page", "last_page", "per_page", "next_page_url", "page", "page_size", "has_more",
                          "cursor", "links", "meta"}) {
    EXPECT_EQ(scanned(with(list(Json::array()), key, nullptr)), refused) << key;
  }
  EXPECT_EQ(scanned(Json{{"success", false}, {"data", Json::array()}}), refused);
  EXPECT_EQ(scanned(Json{{"success", true}, {"data", Json::object()}}), refused);
}

TEST(DecisionOrderTest, ALoginChangeStartsAClearSessionPerLibraryInstance) {
  int sdkA = 0;
  int sdkB = 0;
  const auto first = orderSessionFor(&sdkA, 7);
  first->createInDoubt = true;
  first->inFlight.insert("orders");
  EXPECT_EQ(orderSessionFor(&sdkA, 7), first);
  EXPECT_NE(orderSessionFor(&sdkB, 7), first);
  const auto next = orderSessionFor(&sdkA, 8);
  EXPECT_FALSE(next->createInDoubt);
  EXPECT_TRUE(next->inFlight.empty());
  EXPECT_NE(orderSessionFor(&sdkA, 7), first);  // the previous login's session is gone
  forgetOrderSessions(&sdkA);
  forgetOrderSessions(&sdkB);
}

}  // namespace
}  // namespace korvel::xboard
