// The order records: the strict panel record against the lenient library reader, the status
// codes, what orders and requests write, and the list answer.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "panelkit/src/api/models/order_model.h"
#include "panelkit/src/panels/xboard/models/xboard_order_models.h"
#include "platform/records/json.h"

namespace korvel::panelkit::order_model_test {
namespace {

Json parsed(std::string_view text) { return records::parseJson(text); }

Json orderWith(const std::string& member) { return parsed(R"({"trade_no":"T1",)" + member + "}"); }

// What a reader makes of the field: its value as text, "absent", or "error".
template <class R, class F>
std::string readOf(const Json& json, F field) {
  try {
    const auto value = field(R::fromJson(json));
    return value ? records::textOf(*value) : "absent";
  } catch (const records::DecodeError&) {
    return "error";
  }
}

TEST(OrderReading, TheStatusIsAnIntegerInTheRecordAndTruncatedInTheModel) {
  const struct {
    const char* json;
    const char* order;
    const char* model;
  } cases[] = {
      {"1", "1", "1"},           {"0", "0", "0"},        {"\"1\"", "absent", "error"}, {"1.0", "absent", "1"},
      {"2.9", "absent", "2"},    {"true", "absent", "error"}, {"null", "absent", "absent"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    const Json json = orderWith(std::string(R"("status":)") + c.json);
    EXPECT_EQ(readOf<Order>(json, [](const Order& o) { return o.status; }), c.order);
    EXPECT_EQ(readOf<OrderModel>(json, [](const OrderModel& o) { return o.status; }), c.model);
  }
}

TEST(OrderReading, AmountsAreNumbersInTheRecordAndMayBeTextInTheModel) {
  const struct {
    const char* json;
    const char* order;
    const char* model;
  } cases[] = {
      {"1990", "1990.0", "1990.0"},  {"19.5", "19.5", "19.5"},       {"\" 1990 \"", "error", "1990.0"},
      {"\"abc\"", "error", "absent"}, {"true", "error", "absent"},     {"{}", "error", "absent"},
      {"null", "absent", "absent"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    for (const char* key : {"total_amount", "surplus_credit", "handling_amount"}) {
      const Json json = orderWith("\"" + std::string(key) + "\":" + c.json);
      const std::string k = key;
      const auto pick = [k](const auto& o) {
        return k == "total_amount" ? o.totalAmount : k == "surplus_credit" ? o.refundAmount : o.handlingAmount;
      };
      EXPECT_EQ(readOf<Order>(json, pick), c.order) << key;
      EXPECT_EQ(readOf<OrderModel>(json, pick), c.model) << key;
    }
  }
}

TEST(OrderReading, ReadsTheWholeOrderAndWritesItBack) {
  const Json json = parsed(
      R"({"plan_id":3.7,"trade_no":"2026123001","total_amount":1990,"balance_amount":null,"surplus_credit":5,)"
      R"("period":"month_price","status":0,"created_at":1767225600,)"
      R"("plan":{"id":3,"name":"Basic","onetime_price":null,"content":"<p>x</p>","transfer_enable":100}})");
  const Order order = Order::fromJson(json);
  EXPECT_EQ(order.planId, 3);
  ASSERT_TRUE(order.createdAt);
  EXPECT_FALSE(order.createdAt->isUtc());
  EXPECT_EQ(order.createdAt->millisecondsSinceEpoch(), 1767225600000);
  ASSERT_TRUE(order.orderPlan);
  EXPECT_EQ(order.orderPlan->name, "Basic");
  const std::string written =
      R"({"plan_id":3,"trade_no":"2026123001","total_amount":1990.0,"balance_amount":null,"surplus_amount":null,)"
      R"("discount_amount":null,"surplus_credit":5.0,"handling_amount":null,"period":"month_price","status":0,)"
      R"("created_at":1767225600,"plan":{"id":3,"name":"Basic","onetime_price":null,"content":"<p>x</p>"}})";
  EXPECT_EQ(order.toJson().dump(), written);
  EXPECT_EQ(OrderModel::fromJson(json).toJson().dump(), written);
  EXPECT_TRUE(order.toString().starts_with("Order(planId: 3, tradeNo: 2026123001, totalAmount: 1990.0,"));
  EXPECT_TRUE(order.toString().ends_with("orderPlan: OrderPlan(id: 3, name: Basic, onetimePrice: null, "
                                         "content: <p>x</p>))"));
  // A plan without its name fails the order.
  EXPECT_THROW(Order::fromJson(parsed(R"({"plan":{"id":3}})")), records::DecodeError);
  EXPECT_EQ(Order::fromJson(parsed(R"({"plan":null})")).orderPlan, std::nullopt);
}

TEST(OrderStatusCodes, NameTheFiveStatesInOrder) {
  EXPECT_EQ(orderStatusOf(0), OrderStatus::pending);
  EXPECT_EQ(orderStatusOf(1), OrderStatus::processing);
  EXPECT_EQ(orderStatusOf(2), OrderStatus::cancelled);
  EXPECT_EQ(orderStatusOf(3), OrderStatus::completed);
  EXPECT_EQ(orderStatusOf(4), OrderStatus::discounted);
  for (const std::optional<std::int64_t> code : {std::optional<std::int64_t>(5), std::optional<std::int64_t>(-1),
                                                 std::optional<std::int64_t>()}) {
    EXPECT_EQ(orderStatusOf(code), std::nullopt);
  }
}

TEST(OrderResponses, ReadDataAndTotalFromTheWholeAnswer) {
  const OrderResponse response = OrderResponse::fromJson(parsed(R"({"success":true,"data":[{"trade_no":"A"},)"
                                                                R"({"trade_no":"B"}],"total":2.0})"));
  ASSERT_EQ(response.data.size(), 2U);
  EXPECT_EQ(response.data[1].tradeNo, "B");
  EXPECT_EQ(response.total, 2);
  EXPECT_EQ(response.toJson().dump().substr(0, 9), R"({"data":[)");
  for (const char* json : {R"({"success":true})", R"({"data":null})", R"({"data":{"trade_no":"A"}})",
                           R"({"data":[1]})", R"({"data":[{"status":"x","total_amount":"1"}]})"}) {
    EXPECT_THROW(OrderResponse::fromJson(parsed(json)), records::DecodeError) << json;
  }
}

TEST(OrderRequests, WriteThePanelsKeysWithANullCoupon) {
  EXPECT_EQ((CreateOrderRequest{.planId = 1, .period = "month_price"}).toJson().dump(),
            R"({"plan_id":1,"period":"month_price","coupon_code":null})");
  EXPECT_EQ((CreateOrderRequest{.planId = 1, .period = "month_price", .couponCode = "SAVE"}).toJson().dump(),
            R"({"plan_id":1,"period":"month_price","coupon_code":"SAVE"})");
  EXPECT_EQ((SubmitOrderRequest{.tradeNo = "T1", .method = "2"}).toJson().dump(), R"({"trade_no":"T1","method":"2"})");
  EXPECT_EQ((SubmitOrderRequest{.tradeNo = "T1", .method = "2"}).toString(), "SubmitOrderRequest(tradeNo: T1, method: 2)");
}

}  // namespace
}  // namespace korvel::panelkit::order_model_test
