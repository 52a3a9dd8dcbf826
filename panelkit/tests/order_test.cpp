// The orders against the stand-in panel: the session's cached list and its pages, and the create,
// checkout and cancel steps with their checks and confirmation rules.

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include "panelkit/src/adapters/xboard/xboard_order_adapter.h"
#include "panelkit/tests/panel_test_support.h"

namespace korvel::panelkit {
namespace {

using namespace std::chrono_literals;
using outside::panel::EnvelopeShape;
using outside::panel::Fault;
using outside::panel::ShopOrder;

constexpr const char* kFetch = "GET /api/v1/user/order/fetch";
constexpr const char* kSave = "POST /api/v1/user/order/save";
constexpr const char* kCheckout = "POST /api/v1/user/order/checkout";
constexpr const char* kCancel = "POST /api/v1/user/order/cancel";

class OrderAdapterTest : public testing::SignedInPanelTest {
 protected:
  XBoardOrderAdapter& orders() { return *sdk->orderAdapter(); }
  PaginatedList<OrderModel> page(std::int64_t number, std::int64_t size = 10, bool force = false) {
    return korvel::testing::runUntilComplete(orders().getOrders(force, number, size));
  }
  void addOrders(int count) {
    for (int i = 0; i < count; ++i) {
      server->shop().addOrder(kEmail, ShopOrder{.planId = 1, .period = "month_price", .totalAmount = 1990 + i,
                                                .state = outside::panel::OrderState::cancelled});
    }
  }
  std::string create(PlanPeriod period = PlanPeriod::monthly, int planId = 1) {
    return korvel::testing::runUntilComplete(orders().createOrder(planId, period, std::nullopt));
  }
  QJsonObject lastBody() const { return QJsonDocument::fromJson(server->requests().back().body).object(); }
};

TEST_F(OrderAdapterTest, PagesAreCutFromOneReadOfTheWholeList) {
  addOrders(25);
  const struct {
    std::int64_t page;
    std::size_t items;
    double firstAmount;  // the newest order comes first
  } cases[] = {{1, 10, 2014}, {2, 10, 2004}, {3, 5, 1994}, {4, 0, 0}, {1000, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page);
    const PaginatedList<OrderModel> result = page(c.page);
    EXPECT_EQ(result.total, 25);
    ASSERT_EQ(result.items.size(), c.items);
    if (c.items > 0) {
      EXPECT_EQ(result.items[0].totalAmount, Real(c.firstAmount));
    }
  }
  EXPECT_EQ(page(1, 100).items.size(), 25U);
  EXPECT_EQ(page(std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::max()).items.size(), 0U);
  // Turning pages sent nothing after the first read.
  EXPECT_EQ(sentTo(kFetch), 1U);
  // Until a forced refresh, a new order is not seen.
  addOrders(1);
  EXPECT_EQ(page(1).total, 25);
  EXPECT_EQ(page(1, 10, true).total, 26);
  EXPECT_EQ(sentTo(kFetch), 2U);
}

TEST_F(OrderAdapterTest, OverlappingReadsShareOneRequest) {
  addOrders(3);
  server->addFaults(kFetch, {Fault::delayed(100ms)});
  auto both = [this]() -> QCoro::Task<std::pair<std::int64_t, std::int64_t>> {
    QCoro::Task<PaginatedList<OrderModel>> first = orders().getOrders(false, 1, 2);
    QCoro::Task<PaginatedList<OrderModel>> second = orders().getOrders(false, 2, 2);
    const auto a = co_await std::move(first);
    const auto b = co_await std::move(second);
    co_return std::pair{static_cast<std::int64_t>(a.items.size()), static_cast<std::int64_t>(b.items.size())};
  };
  EXPECT_EQ(korvel::testing::runUntilComplete(both()), (std::pair<std::int64_t, std::int64_t>{2, 1}));
  EXPECT_EQ(sentTo(kFetch), 1U);
  EXPECT_EQ(page(1).total, 3);
  EXPECT_EQ(sentTo(kFetch), 1U);
}

TEST_F(OrderAdapterTest, ALoadOvertakenByAForcedRefreshAnswersItsCallersButIsNotKept) {
  addOrders(1);
  // The first read answers late, the forced one later still.
  server->addFaults(kFetch, {Fault::delayed(200ms), Fault::delayed(2500ms)});
  QCoro::Task<PaginatedList<OrderModel>> stale = orders().getOrders(false, 1, 10);
  ASSERT_TRUE(korvel::testing::processEventsUntil([this] { return sentTo(kFetch) == 1; }, 5s));
  addOrders(1);
  QCoro::Task<PaginatedList<OrderModel>> fresh = orders().getOrders(true, 1, 10);
  ASSERT_TRUE(korvel::testing::processEventsUntil([this] { return sentTo(kFetch) == 2; }, 5s));

  EXPECT_EQ(korvel::testing::runUntilComplete(std::move(stale)).total, 1);
  // The stale read's end leaves the forced one in flight: a new reader joins it.
  QCoro::Task<PaginatedList<OrderModel>> joined = orders().getOrders(false, 1, 10);
  EXPECT_EQ(korvel::testing::runUntilComplete(std::move(fresh)).total, 2);
  EXPECT_EQ(korvel::testing::runUntilComplete(std::move(joined)).total, 2);
  EXPECT_EQ(page(1).total, 2);
  EXPECT_EQ(sentTo(kFetch), 2U);
}

TEST_F(OrderAdapterTest, AFailedLoadReachesEveryCallerAndLeavesNothingCached) {
  server->addFaults(kFetch, {Fault::json(200, R"({"status":"success","data":[{"trade_no":"A","total_amount":"x"}]})")});
  const std::string failure = failureOf(orders().getOrders(false, 1, 10));
  EXPECT_TRUE(failure.starts_with("api(-): 获取订单列表失败: ")) << failure;
  addOrders(2);
  EXPECT_EQ(page(1).total, 2);
  EXPECT_EQ(sentTo(kFetch), 2U);
}

TEST_F(OrderAdapterTest, ANewSessionGetsANewAdapterAndReadsAgain) {
  addOrders(2);
  const auto adapter = sdk->orderAdapter();
  EXPECT_EQ(page(1).total, 2);
  EXPECT_EQ(sdk->orderAdapter(), adapter);
  newSession();
  EXPECT_NE(sdk->orderAdapter(), adapter);
  EXPECT_EQ(page(1).total, 2);
  EXPECT_EQ(sentTo(kFetch), 2U);
}

TEST_F(OrderAdapterTest, ArgumentsAreCheckedBeforeAnythingIsSent) {
  const std::string periods = "{month_price, quarter_price, half_year_price, year_price, two_year_price, "
                              "three_year_price, onetime_price, reset_price}";
  XBoardOrderApi api(sdk->httpService());
  const struct {
    const char* what;
    std::function<std::string()> call;
    std::string failure;
  } cases[] = {
      {"page 0", [&] { return failureOf(orders().getOrders(false, 0, 10)); }, "parameter: page must be >= 1, got 0"},
      {"page 0 and size 0", [&] { return failureOf(orders().getOrders(false, 0, 0)); },
       "parameter: page must be >= 1, got 0"},
      {"size 0", [&] { return failureOf(orders().getOrders(true, 1, 0)); }, "parameter: pageSize must be positive, got 0"},
      {"size -1", [&] { return failureOf(orders().getOrders(false, 1, -1)); },
       "parameter: pageSize must be positive, got -1"},
      {"plan 0", [&] { return failureOf(api.createOrder(0, "month_price", std::nullopt)); },
       "parameter: planId must be positive, got 0"},
      {"a period name", [&] { return failureOf(api.createOrder(1, "monthly", std::nullopt)); },
       "parameter: period must be one of " + periods + " (F338), got \"monthly\""},
      {"a period with a blank", [&] { return failureOf(api.createOrder(1, "month_price ", std::nullopt)); },
       "parameter: period must be one of " + periods + " (F338), got \"month_price \""},
      {"checkout without a trade number", [&] { return failureOf(api.checkout("", "1")); },
       "parameter: tradeNo cannot be empty"},
      {"checkout without a method", [&] { return failureOf(api.checkout("T1", "")); },
       "parameter: method cannot be empty (use payment_method id from getPaymentMethods)"},
      {"cancel without a trade number", [&] { return failureOf(orders().cancelOrder("")); },
       "parameter: tradeNo cannot be empty"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.call(), c.failure);
  }
  EXPECT_TRUE(server->requests().empty());
}

TEST_F(OrderAdapterTest, CreatesAnOrderWithANullCouponAndReadsItsTradeNumber) {
  const std::string tradeNo = create();
  EXPECT_FALSE(tradeNo.empty());
  EXPECT_EQ(lastBody(), (QJsonObject{{"plan_id", 1}, {"period", "month_price"}, {"coupon_code", QJsonValue()}}));
  EXPECT_TRUE(QJsonDocument::fromJson(server->requests().back().body).object().contains("coupon_code"));
  const PaginatedList<OrderModel> list = page(1);
  ASSERT_EQ(list.items.size(), 1U);
  EXPECT_EQ(list.items[0].tradeNo, tradeNo);
  EXPECT_EQ(orderStatusOf(list.items[0].status), OrderStatus::pending);
  EXPECT_EQ(list.items[0].orderPlan->name, "基础套餐");

  // The panel's refusal of a second pending order, in its words.
  EXPECT_EQ(failureOf(orders().createOrder(2, PlanPeriod::yearly, std::nullopt)),
            "api(400): You have an unpaid or pending order, please try again later or cancel it");
  EXPECT_EQ(sentTo(kSave), 2U);
}

TEST_F(OrderAdapterTest, ACreateAnswerMustConfirmTheOrder) {
  const struct {
    const char* what;
    QByteArray body;
    std::string failure;
  } cases[] = {
      {"a number for the trade number", R"({"success":true,"data":12345})",
       "endpoint(200): Order creation response missing trade_no"},
      {"no data", R"({"status":"success"})", "endpoint(200): Order creation response missing trade_no"},
      {"a blank trade number", R"({"status":"success","data":"  "})",
       "endpoint(200): Order creation response missing trade_no"},
      {"a refusal without a message", R"({"success":false})", "api(400): 订单创建被拒绝"},
      {"a refusal with its message", R"({"success":false,"message":"Invalid coupon"})", "api(400): Invalid coupon"},
      {"a refusal with a number as message", R"({"success":false,"message":42})", "api(400): 42"},
      {"a refusal by its status", R"({"status":"fail","message":"Current product is sold out"})",
       "api(400): Current product is sold out"},
      {"a confirmation", R"({"success":true,"data":"2026123012345"})", "ok "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    server->addFaults(kSave, {Fault::json(200, c.body)});
    EXPECT_EQ(failureOf(orders().createOrder(1, PlanPeriod::monthly, "SAVE10")), c.failure);
    EXPECT_EQ(lastBody().value("coupon_code"), "SAVE10");
  }
  EXPECT_EQ(sentTo(kSave), std::size(cases));

  // A trade number far beyond any real one refuses the answer instead of being taken.
  server->addFaults(kSave, {Fault::json(200, "{\"success\":true,\"data\":\"" + QByteArray(48 << 20, '7') + "\"}")});
  const std::string failure = failureOf(orders().createOrder(1, PlanPeriod::monthly, std::nullopt));
  EXPECT_EQ(failure, "api(-): 创建订单失败: trade_no: text longer than 65536 bytes") << failure.substr(0, 200);
  // So does a refusal whose message is.
  server->addFaults(kSave, {Fault::json(200, "{\"success\":false,\"message\":\"" + QByteArray(8 << 20, 'm') + "\"}")});
  const std::string refused = failureOf(orders().createOrder(1, PlanPeriod::monthly, std::nullopt));
  EXPECT_EQ(refused, "api(-): 创建订单失败: message: text longer than 65536 bytes") << refused.substr(0, 200);
}

TEST_F(OrderAdapterTest, ACheckoutIsReadAtEitherLevelOfTheAnswer) {
  const struct {
    const char* what;
    QByteArray body;
    CheckoutOutcome::Kind kind;
    std::string text;
  } cases[] = {
      {"type and address at the top", R"({"success":true,"type":1,"data":"https://pay.example/1"})",
       CheckoutOutcome::Kind::redirect, "https://pay.example/1"},
      {"type and QR content inside data", R"({"status":"success","data":{"type":0,"data":"qr://content"}})",
       CheckoutOutcome::Kind::qrCode, "qr://content"},
      {"the panel's bare form", R"({"type":1,"data":"https://pay.example/2"})", CheckoutOutcome::Kind::redirect,
       "https://pay.example/2"},
      {"data without a type", R"({"status":"success","data":{"data":"qr://plain"}})", CheckoutOutcome::Kind::qrCode,
       "qr://plain"},
      {"no type at all", R"({"success":true,"data":"qr://top"})", CheckoutOutcome::Kind::qrCode, "qr://top"},
      {"paid", R"({"type":-1,"data":true})", CheckoutOutcome::Kind::paid, ""},
      {"paid with data 1", R"({"type":-1,"data":1})", CheckoutOutcome::Kind::failed,
       "Unknown checkout response: type=-1, data=1"},
      {"an unknown type", R"({"success":true,"type":2,"data":"x"})", CheckoutOutcome::Kind::failed,
       "Unknown checkout response: type=2, data=x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    server->addFaults(kCheckout, {Fault::json(200, c.body)});
    const CheckoutOutcome outcome = korvel::testing::runUntilComplete(orders().submitOrder("T1", "1"));
    EXPECT_EQ(outcome.kind, c.kind);
    EXPECT_EQ(outcome.text, c.text);
  }
  EXPECT_EQ(lastBody(), (QJsonObject{{"trade_no", "T1"}, {"method", "1"}}));

  const struct {
    const char* what;
    QByteArray body;
    std::string failure;
  } failures[] = {
      {"a refusal without a message", R"({"success":false})", "api(400): 订单结算被拒绝"},
      {"a type that is no integer", R"({"success":true,"type":"1","data":"x"})", "api(-): 提交支付失败: "},
      {"a real type", R"({"status":"success","data":{"type":1.5,"data":"x"}})", "api(-): 提交支付失败: "},
      {"a payment address far beyond any real one",
       R"({"success":true,"type":1,"data":"https://pay.example/)" + QByteArray(48 << 20, 'p') + "\"}",
       "api(-): 提交支付失败: data: text longer than 65536 bytes"},
  };
  for (const auto& c : failures) {
    SCOPED_TRACE(c.what);
    server->addFaults(kCheckout, {Fault::json(200, c.body)});
    const std::string failure = failureOf(orders().submitOrder("T1", "1"));
    EXPECT_TRUE(failure.starts_with(c.failure)) << failure.substr(0, 200);
  }
}

TEST_F(OrderAdapterTest, TheStandInsCheckoutsInEachEnvelope) {
  for (const EnvelopeShape shape : {EnvelopeShape::status, EnvelopeShape::success, EnvelopeShape::page}) {
    SCOPED_TRACE(static_cast<int>(shape));
    restart({.shape = shape});
    const std::string tradeNo = create();
    const CheckoutOutcome redirect = korvel::testing::runUntilComplete(orders().submitOrder(tradeNo, "1"));
    EXPECT_EQ(redirect.kind, CheckoutOutcome::Kind::redirect);
    EXPECT_EQ(redirect.text, server->url("/pay/" + QString::fromStdString(tradeNo)).toString().toStdString());
    EXPECT_EQ(korvel::testing::runUntilComplete(orders().submitOrder(tradeNo, "2")).kind,
              CheckoutOutcome::Kind::qrCode);
    EXPECT_EQ(failureOf(orders().submitOrder(tradeNo, "9")), "api(400): Payment method is not available");
    EXPECT_TRUE(korvel::testing::runUntilComplete(orders().cancelOrder(tradeNo)));

    // A free order is paid at once.
    const std::string free = create(PlanPeriod::onetime, 3);
    EXPECT_EQ(korvel::testing::runUntilComplete(orders().submitOrder(free, "1")).kind, CheckoutOutcome::Kind::paid);
    const PaginatedList<OrderModel> list = page(1, 10, true);
    ASSERT_EQ(list.items.size(), 2U);
    EXPECT_EQ(orderStatusOf(list.items[0].status), OrderStatus::completed);
    EXPECT_EQ(orderStatusOf(list.items[1].status), OrderStatus::cancelled);
  }
}

TEST_F(OrderAdapterTest, ACancellationMustBeConfirmed) {
  const std::string tradeNo = create();
  EXPECT_TRUE(korvel::testing::runUntilComplete(orders().cancelOrder(tradeNo)));
  EXPECT_EQ(lastBody(), (QJsonObject{{"trade_no", QString::fromStdString(tradeNo)}}));
  EXPECT_EQ(failureOf(orders().cancelOrder(tradeNo)), "api(400): You can only cancel pending orders");
  const struct {
    const char* what;
    QByteArray body;
    std::string failure;
  } cases[] = {
      {"data false", R"({"success":true,"data":false})", "endpoint(200): Order cancellation response is not confirmed"},
      {"data 1", R"({"status":"success","data":1})", "endpoint(200): Order cancellation response is not confirmed"},
      {"no data", R"({"status":"success"})", "endpoint(200): Order cancellation response is not confirmed"},
      {"a refusal without a message", R"({"success":false,"data":true})", "api(400): 订单取消被拒绝"},
      {"a refusal with its message", R"({"status":"fail","message":"Order does not exist"})",
       "api(400): Order does not exist"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    server->addFaults(kCancel, {Fault::json(200, c.body)});
    EXPECT_EQ(failureOf(orders().cancelOrder(tradeNo)), c.failure);
  }
}

}  // namespace
}  // namespace korvel::panelkit
