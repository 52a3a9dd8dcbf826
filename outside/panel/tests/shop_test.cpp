// The stand-in panel's plans and orders over real HTTP on loopback: the catalogue, an order's
// states from creation to payment or cancellation, coupons, the panel's refusals, the test
// controls that settle an order or change the account's plan and traffic, the log of the writes,
// and writes whose connection drops.

#include <gtest/gtest.h>

#include <QJsonArray>
#include <algorithm>
#include <chrono>
#include <memory>

#include "outside/panel/panel_server.h"
#include "outside/panel/tests/panel_client.h"
#include "outside/panel/values.h"

namespace korvel::outside::panel {
namespace {

using testing::bearer;
using testing::Reply;

constexpr auto kPlans = "/api/v1/user/plan/fetch";
constexpr auto kOrders = "/api/v1/user/order/fetch";
constexpr auto kDetail = "/api/v1/user/order/detail";
constexpr auto kSave = "/api/v1/user/order/save";
constexpr auto kCheckout = "/api/v1/user/order/checkout";
constexpr auto kCancel = "/api/v1/user/order/cancel";
constexpr auto kMethods = "/api/v1/user/order/getPaymentMethod";
constexpr auto kCoupon = "/api/v1/user/coupon/check";
constexpr auto kSubscribeRoute = "/api/v1/user/getSubscribe";
constexpr auto kInfoRoute = "/api/v1/user/info";
const QString kPendingText = "You have an unpaid or pending order, please try again later or cancel it";

class ShopTest : public ::testing::Test {
 protected:
  void SetUp() override { start({}); }

  void start(PanelOptions options) {
    server = std::make_unique<PanelServer>(std::move(options));
    ASSERT_TRUE(server->start());
    server->accounts().create("ada@example.org", "correct horse");
    token = server->accounts().openSession("ada@example.org");
  }
  Reply get(const QString& target, const QString& session = {}) {
    return testing::send("GET", server->url(target), {}, bearer(session.isEmpty() ? token : session));
  }
  Reply post(const char* path, const QJsonObject& body, const QString& session = {}) {
    return testing::send("POST", server->url(QString::fromLatin1(path)), body,
                         bearer(session.isEmpty() ? token : session));
  }
  QString create(int planId, const char* period) {
    const Reply reply = post(kSave, {{"plan_id", planId}, {"period", period}, {"coupon_code", QJsonValue()}});
    EXPECT_EQ(reply.status, 200) << reply.body.toStdString();
    return reply.json().value("data").toString();
  }
  QJsonArray orders() { return get(kOrders).json().value("data").toArray(); }

  std::unique_ptr<PanelServer> server;
  QString token;
};

TEST_F(ShopTest, ThePublicCatalogNeedsNoSessionAndHoldsTheSamePlans) {
  const Reply guest = testing::send("GET", server->url(QStringLiteral("/api/v1/guest/plan/fetch")), {}, {});
  ASSERT_EQ(guest.status, 200) << guest.body.toStdString();
  EXPECT_EQ(guest.json().value("status"), "success");
  EXPECT_EQ(guest.json().value("data").toArray(), get(kPlans).json().value("data").toArray());
}

TEST_F(ShopTest, ListsThePlansWithPricesInCentsAndOnePlanById) {
  const Reply all = get(kPlans);
  ASSERT_EQ(all.status, 200) << all.body.toStdString();
  const QJsonArray plans = all.json().value("data").toArray();
  ASSERT_EQ(plans.size(), 3);
  const QJsonObject basic = plans[0].toObject();
  EXPECT_EQ(basic.value("id"), 1);
  EXPECT_EQ(basic.value("month_price"), 1990);
  EXPECT_TRUE(basic.value("half_year_price").isNull());
  EXPECT_EQ(basic.value("renew"), 1);
  EXPECT_EQ(plans[1].toObject().value("sell"), true);
  EXPECT_EQ(basic.size(), 24);

  const QJsonArray one = get(QString(kPlans) + "?id=2").json().value("data").toArray();
  ASSERT_EQ(one.size(), 1);
  EXPECT_EQ(one[0].toObject().value("id"), 2);

  const Reply unknown = get(QString(kPlans) + "?id=99");
  EXPECT_EQ(unknown.status, 400);
  EXPECT_EQ(unknown.message(), "Subscription plan does not exist");
  EXPECT_EQ(testing::send("GET", server->url(kPlans)).status, 403);
}

TEST_F(ShopTest, AnOrderIsCreatedListedPaidForOrCancelled) {
  const QString tradeNo = create(1, "month_price");
  ASSERT_FALSE(tradeNo.isEmpty());
  // One pending order at a time.
  const Reply second = post(kSave, {{"plan_id", 2}, {"period", "year_price"}});
  EXPECT_EQ(second.status, 400);
  EXPECT_EQ(second.message(), kPendingText);

  QJsonArray list = orders();
  ASSERT_EQ(list.size(), 1);
  QJsonObject order = list[0].toObject();
  EXPECT_EQ(order.value("trade_no"), tradeNo);
  EXPECT_EQ(order.value("plan_id"), 1);
  EXPECT_EQ(order.value("period"), "month_price");
  EXPECT_EQ(order.value("total_amount"), 1990);
  EXPECT_EQ(order.value("status"), 0);
  EXPECT_EQ(order.value("plan").toObject().value("name"), "基础套餐");
  EXPECT_EQ(get(QString(kDetail) + "?trade_no=" + tradeNo).json().value("data").toObject(), order);

  // A checkout answers where to pay; the order stays pending until it is paid or cancelled.
  const Reply redirect = post(kCheckout, {{"trade_no", tradeNo}, {"method", 1}});
  ASSERT_EQ(redirect.status, 200) << redirect.body.toStdString();
  EXPECT_EQ(redirect.data(), (QJsonObject{{"type", 1}, {"data", server->url("/pay/" + tradeNo).toString()}}));
  for (const char* coin : {"usdt", "2"}) {
    const Reply qr = post(kCheckout, {{"trade_no", tradeNo}, {"method", coin}});
    EXPECT_EQ(qr.data(), (QJsonObject{{"type", 0}, {"data", server->url("/pay/qr/" + tradeNo).toString()}})) << coin;
  }
  EXPECT_EQ(orders()[0].toObject().value("status"), 0);

  const Reply cancelled = post(kCancel, {{"trade_no", tradeNo}});
  ASSERT_EQ(cancelled.status, 200);
  EXPECT_EQ(cancelled.json().value("data"), QJsonValue(true));
  EXPECT_EQ(orders()[0].toObject().value("status"), 2);
  const Reply again = post(kCancel, {{"trade_no", tradeNo}});
  EXPECT_EQ(again.status, 400);
  EXPECT_EQ(again.message(), "You can only cancel pending orders");
  EXPECT_EQ(post(kCheckout, {{"trade_no", tradeNo}, {"method", 1}}).message(), "Order does not exist or has been paid");

  // With nothing pending, the next order may be made; the newest is listed first.
  const QString next = create(2, "year_price");
  list = orders();
  ASSERT_EQ(list.size(), 2);
  EXPECT_EQ(list[0].toObject().value("trade_no"), next);
  EXPECT_NE(next, tradeNo);
}

TEST_F(ShopTest, AFreeOrderIsPaidAtOnceAndGivesThePlan) {
  EXPECT_TRUE(get("/api/v1/user/getSubscribe").data().value("plan_id").isNull());
  EXPECT_TRUE(get("/api/v1/user/getSubscribe").data().value("plan").isNull());
  // A traffic reset needs the plan first.
  const Reply early = post(kSave, {{"plan_id", 3}, {"period", "reset_price"}});
  EXPECT_EQ(early.message(), "Subscription has expired or no active subscription, unable to purchase Data Reset Package");

  const QString tradeNo = create(3, "onetime_price");
  const Reply paid = post(kCheckout, {{"trade_no", tradeNo}, {"method", 1}});
  ASSERT_EQ(paid.status, 200) << paid.body.toStdString();
  EXPECT_EQ(paid.data(), (QJsonObject{{"type", -1}, {"data", true}}));
  EXPECT_EQ(orders()[0].toObject().value("status"), 3);
  EXPECT_EQ(server->shop().activePlan("ADA@example.org"), 3);
  EXPECT_EQ(get("/api/v1/user/info").data().value("plan_id"), 3);
  EXPECT_EQ(get("/api/v1/user/getSubscribe").data().value("plan_id"), 3);
  // The subscription carries the catalogue's record of the plan, whose name the account shows.
  EXPECT_EQ(get("/api/v1/user/getSubscribe").data().value("plan").toObject(), server->shop().plan(3).value());
  // It cannot be renewed, but its traffic can be reset.
  EXPECT_EQ(post(kSave, {{"plan_id", 3}, {"period", "onetime_price"}}).message(),
            "This subscription cannot be renewed, please change to another subscription");
  EXPECT_FALSE(create(3, "reset_price").isEmpty());
}

TEST_F(ShopTest, RefusesWithThePanelsOwnMessages) {
  const QString other = [this] {
    server->accounts().create("grace@example.org", "another horse");
    return server->accounts().openSession("grace@example.org");
  }();
  const QString tradeNo = create(1, "month_price");
  struct Case {
    const char* what;
    const char* path;
    QJsonObject body;
    QString session;
    int status;
    QString message;
  };
  const Case cases[] = {
      {"no plan", kSave, {{"period", "month_price"}}, other, 422, "Plan ID cannot be empty"},
      {"no period", kSave, {{"plan_id", 1}}, other, 422, "Plan period cannot be empty"},
      {"a period that is no price key", kSave, {{"plan_id", 1}, {"period", "monthly"}}, other, 422,
       "Wrong plan period"},
      {"a plan that is none", kSave, {{"plan_id", 9}, {"period", "month_price"}}, other, 400,
       "Subscription plan does not exist"},
      {"a period without a price", kSave, {{"plan_id", 1}, {"period", "half_year_price"}}, other, 400,
       "This payment period cannot be purchased, please choose another period"},
      {"a coupon that is none", kSave, {{"plan_id", 1}, {"period", "month_price"}, {"coupon_code", "NOPE"}}, other,
       400, "Invalid coupon"},
      {"a pending order", kSave, {{"plan_id", 2}, {"period", "month_price"}}, {}, 400, kPendingText},
      {"a method that is none", kCheckout, {{"trade_no", tradeNo}, {"method", 7}}, {}, 400,
       "Payment method is not available"},
      {"another account's order", kCheckout, {{"trade_no", tradeNo}, {"method", 1}}, other, 400,
       "Order does not exist or has been paid"},
      {"cancelling another account's order", kCancel, {{"trade_no", tradeNo}}, other, 400, "Order does not exist"},
      {"cancelling nothing", kCancel, {}, {}, 400, "Invalid parameter"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Reply reply = post(c.path, c.body, c.session);
    EXPECT_EQ(reply.status, c.status) << reply.body.toStdString();
    EXPECT_EQ(reply.message(), c.message);
    EXPECT_EQ(reply.json().value("status"), "fail");
  }
  EXPECT_EQ(get(QString(kDetail) + "?trade_no=" + tradeNo, other).message(), "Order does not exist or has been paid");
  EXPECT_EQ(orders().size(), 1);
  EXPECT_EQ(orders()[0].toObject().value("status"), 0);
}

TEST_F(ShopTest, RefusalsComeInTheLanguageTheRequestAsksFor) {
  const QString paid = create(3, "onetime_price");
  ASSERT_EQ(post(kCheckout, {{"trade_no", paid}, {"method", 1}}).status, 200);
  struct Case {
    const char* what;
    QByteArray method;
    QString target;
    QJsonObject body;
    QString english;
    QString chinese;
  };
  const Case cases[] = {
      {"an expired coupon", "POST", kCoupon, {{"code", "OLD"}, {"plan_id", 1}, {"period", "month_price"}},
       "This coupon has expired", "优惠券已过期"},
      {"a coupon for another plan", "POST", kCoupon, {{"code", "PRO-YEAR"}, {"plan_id", 1}, {"period", "year_price"}},
       "The coupon code cannot be used for this subscription", "该订阅无法使用此优惠码"},
      {"a coupon for another period", "POST", kCoupon,
       {{"code", "PRO-YEAR"}, {"plan_id", 2}, {"period", "month_price"}},
       "The coupon code cannot be used for this period", "此优惠券无法用于该付款周期"},
      {"a coupon that is none", "POST", kCoupon, {{"code", "NOPE"}, {"plan_id", 1}, {"period", "month_price"}},
       "Invalid coupon", "优惠券无效"},
      {"an empty coupon", "POST", kCoupon, {{"code", ""}, {"plan_id", 1}, {"period", "month_price"}},
       "Coupon cannot be empty", "优惠券不能为空"},
      {"a period that is no price key", "POST", kCoupon, {{"code", "SAVE10"}, {"plan_id", 1}, {"period", "monthly"}},
       "Wrong plan period", "套餐周期参数有误"},
      {"a period without a price", "POST", kSave, {{"plan_id", 1}, {"period", "half_year_price"}},
       "This payment period cannot be purchased, please choose another period",
       "该订阅周期无法进行购买，请选择其它周期"},
      {"cancelling a paid order", "POST", kCancel, {{"trade_no", paid}}, "You can only cancel pending orders",
       "只可以取消待支付订单"},
      {"cancelling an order that is none", "POST", kCancel, {{"trade_no", "404"}}, "Order does not exist",
       "订单不存在"},
      {"paying a paid order", "POST", kCheckout, {{"trade_no", paid}, {"method", 1}},
       "Order does not exist or has been paid", "订单不存在或已支付"},
      {"a reset package without the plan", "POST", kSave, {{"plan_id", 1}, {"period", "reset_price"}},
       "Subscription has expired or no active subscription, unable to purchase Data Reset Package",
       "订阅已过期或无有效订阅，无法购买重置包"},
      {"an article that is none", "GET", "/api/v1/user/knowledge/fetch?id=999", {}, "Article does not exist",
       "文章不存在"},
      {"a text the panel has in English only", "POST", kCancel, {}, "Invalid parameter", "Invalid parameter"},
  };
  const struct {
    const char* header;
    const char* value;
    bool chinese;
  } languages[] = {
      {nullptr, nullptr, false},
      {"Content-Language", "zh-CN", true},
      {"Content-Language", "en-US", false},
      {"Accept-Language", "zh-CN,zh;q=0.9,en;q=0.8", true},
      {"Accept-Language", "ru-RU,ru;q=0.9", false},
  };
  for (const auto& language : languages) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + " / " + (language.value ? language.value : "no language"));
      http::Headers headers = bearer(token);
      if (language.header) headers.emplace_back(language.header, language.value);
      const Reply reply = testing::send(c.method, server->url(c.target), c.body, std::move(headers));
      EXPECT_GE(reply.status, 400) << reply.body.toStdString();
      const QString expected = language.chinese ? c.chinese : c.english;
      EXPECT_EQ(reply.message(), expected);
      // The field errors of a 422 speak the same language as its message.
      for (const QJsonValue& field : reply.json().value("errors").toObject())
        EXPECT_EQ(field.toArray().first().toString(), expected);
    }
  }
}

// Scripted writes do on the panel what they say, and answer otherwise: lost, never, or with
// another trade number or data.
TEST_F(ShopTest, ScriptedWritesHappenButAnswerOtherwise) {
  const QString older = create(1, "month_price");
  ASSERT_EQ(post(kCancel, {{"trade_no", older}}).status, 200);

  server->shop().script.unansweredSaves = 1;
  EXPECT_THROW(testing::send("POST", server->url(kSave), {{"plan_id", 2}, {"period", "year_price"}}, bearer(token),
                             std::chrono::milliseconds(200)),
               http::HttpClientException);
  ASSERT_EQ(orders().size(), 2);
  const QString made = orders()[0].toObject().value("trade_no").toString();
  EXPECT_EQ(orders()[0].toObject().value("status"), 0);

  server->shop().script.cancelAnswerData = false;
  const Reply cancelled = post(kCancel, {{"trade_no", made}});
  EXPECT_EQ(cancelled.status, 200);
  EXPECT_EQ(cancelled.json().value("data"), QJsonValue(false));
  EXPECT_EQ(orders()[0].toObject().value("status"), 2);

  server->shop().script.saveAnswerTradeNo = older;
  const Reply saved = post(kSave, {{"plan_id", 1}, {"period", "month_price"}});
  EXPECT_EQ(saved.json().value("data"), older);
  ASSERT_EQ(orders().size(), 3);
  EXPECT_NE(orders()[0].toObject().value("trade_no").toString(), older);
}

TEST_F(ShopTest, ACheckoutAnswersInTheFormOfItsEnvelope) {
  struct Case {
    EnvelopeShape shape;
    bool nested;  // {type, data} inside "data", or beside the markers
    bool marked;  // the envelope's own markers are there
  };
  const Case cases[] = {
      {EnvelopeShape::status, true, true},
      {EnvelopeShape::success, false, true},
      {EnvelopeShape::page, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.shape));
    start({.shape = c.shape});
    const QString tradeNo = create(1, "month_price");
    const QJsonObject body = post(kCheckout, {{"trade_no", tradeNo}, {"method", 1}}).json();
    const QJsonObject form = c.nested ? body.value("data").toObject() : body;
    EXPECT_EQ(form.value("type"), 1);
    EXPECT_EQ(form.value("data"), server->url("/pay/" + tradeNo).toString());
    EXPECT_EQ(body.contains("status") || body.contains("success"), c.marked);
  }
}

TEST_F(ShopTest, ThePaymentMethodsIconsAreServedHere) {
  const QJsonArray methods = get(kMethods).json().value("data").toArray();
  ASSERT_EQ(methods.size(), 3);
  // One icon by a path the client resolves against the panel, one by its whole address here.
  EXPECT_EQ(methods[0].toObject().value("icon"), "/icons/classes.svg");
  EXPECT_EQ(methods[1].toObject().value("icon"), server->url("/icons/current.svg").toString());
  for (const QString& icon : {server->url("/icons/classes.svg").toString(), methods[1].toObject().value("icon").toString()}) {
    const Reply reply = testing::send("GET", QUrl(icon));
    EXPECT_EQ(reply.status, 200) << icon.toStdString();
    EXPECT_EQ(reply.header("Content-Type"), "image/svg+xml");
    EXPECT_TRUE(reply.body.startsWith("<svg"));
  }
}

TEST_F(ShopTest, TheControlsMoveAnOrderOnAsThePaymentProviderWould) {
  const QString tradeNo = create(2, "year_price");
  Shop& shop = server->shop();
  EXPECT_EQ(shop.advance(tradeNo), OrderState::processing);
  EXPECT_EQ(get(QString(kDetail) + "?trade_no=" + tradeNo).data().value("status"), 1);
  EXPECT_EQ(shop.activePlan("ada@example.org"), std::nullopt);
  EXPECT_EQ(shop.advance(tradeNo), OrderState::completed);
  // Completed: the account's plan, as a paid checkout gives it.
  EXPECT_EQ(get("/api/v1/user/getSubscribe").data().value("plan_id"), 2);
  EXPECT_EQ(shop.advance(tradeNo), std::nullopt);
  EXPECT_FALSE(shop.settle(tradeNo));
  EXPECT_FALSE(shop.cancel(tradeNo));
  EXPECT_FALSE(shop.settle(QStringLiteral("no such order")));
  EXPECT_EQ(shop.advance(QString()), std::nullopt);

  const QString next = create(1, "month_price");
  EXPECT_TRUE(shop.cancel(next));
  EXPECT_EQ(shop.order("ada@example.org", next)->state, OrderState::cancelled);
  // None of this was a write of the client's.
  EXPECT_EQ(shop.writes().size(), 2U);
}

TEST_F(ShopTest, TheControlRoutesSettleOrCancelAnOrderForATestOutsideTheProcess) {
  const auto control = [this](const char* action, const QString& tradeNo) {
    return testing::send("POST", server->url(QStringLiteral("/_control/orders/%1?trade_no=%2").arg(action, tradeNo)));
  };
  const QString tradeNo = create(1, "month_price");
  const Reply step = control("advance", tradeNo);
  EXPECT_EQ(step.status, 200) << step.body.toStdString();
  EXPECT_EQ(step.json(), (QJsonObject{{"trade_no", tradeNo}, {"status", 1}}));
  EXPECT_EQ(control("settle", tradeNo).json().value("status"), 3);
  EXPECT_EQ(server->shop().activePlan("ada@example.org"), 1);
  const Reply again = control("settle", tradeNo);
  EXPECT_EQ(again.status, 409);
  EXPECT_EQ(again.json().value("status"), 3);
  EXPECT_EQ(control("cancel", QStringLiteral("none")).status, 404);
  EXPECT_EQ(control("cancel", create(1, "month_price")).json().value("status"), 2);
  EXPECT_EQ(testing::send("GET", server->url(QStringLiteral("/_control/orders/settle?trade_no=") + tradeNo)).status, 405);
}

TEST_F(ShopTest, TheWriteLogHoldsTheOrderWritesTheRoutesReceived) {
  const QString tradeNo = create(1, "month_price");
  post(kCheckout, {{"trade_no", tradeNo}, {"method", "usdt"}});
  // Answered by the gateway in front: the panel never saw it.
  server->addFaults(QStringLiteral("POST ") + kCancel, {Fault::serverStatus(502)});
  EXPECT_EQ(post(kCancel, {{"trade_no", tradeNo}}).status, 502);
  post(kCancel, {{"trade_no", tradeNo}});
  // Refused writes were received all the same.
  post(kSave, {{"plan_id", 9}, {"period", "month_price"}});
  get(kOrders);
  const std::vector<OrderWrite> expected = {
      {QStringLiteral("POST /api/v1/user/order/save"), tradeNo, {}},
      {QStringLiteral("POST /api/v1/user/order/checkout"), tradeNo, QStringLiteral("usdt")},
      {QStringLiteral("POST /api/v1/user/order/cancel"), tradeNo, {}},
      {QStringLiteral("POST /api/v1/user/order/save"), {}, {}},
  };
  EXPECT_EQ(server->shop().writes(), expected);
  const auto logged = std::count_if(server->logLines().begin(), server->logLines().end(), [](const QString& line) {
    return line.startsWith(QStringLiteral("[panel] order write: "));
  });
  EXPECT_EQ(logged, 4);
  EXPECT_TRUE(std::find(server->logLines().begin(), server->logLines().end(),
                        QStringLiteral("[panel] order write: POST /api/v1/user/order/checkout trade_no=") + tradeNo +
                            QStringLiteral(" method=usdt")) != server->logLines().end());
}

TEST_F(ShopTest, AWriteWhoseConnectionDropsTakesEffectWithoutAnAnswer) {
  const QString tradeNo = create(1, "month_price");
  server->addFaults(QStringLiteral("POST ") + kCancel, {Fault::dropped()});
  EXPECT_THROW(testing::send("POST", server->url(kCancel), {{"trade_no", tradeNo}}, bearer(token)),
               http::HttpClientException);
  EXPECT_EQ(server->shop().order("ada@example.org", tradeNo)->state, OrderState::cancelled);
  EXPECT_EQ(server->shop().writes().size(), 2U);
  EXPECT_TRUE(std::find(server->logLines().begin(), server->logLines().end(),
                        QStringLiteral("[panel] POST /api/v1/user/order/cancel -> connection dropped (scripted)")) !=
              server->logLines().end());
  // The connection after it is a new one, answered as usual.
  EXPECT_EQ(get(kOrders).status, 200);
}

TEST_F(ShopTest, PricesComeAsNumbersAndAsNumericTextAndBothCanBeBought) {
  const QJsonObject pro = get(QString(kPlans) + "?id=2").json().value("data").toArray()[0].toObject();
  EXPECT_EQ(pro.value("month_price"), "3990");
  EXPECT_EQ(pro.value("half_year_price"), "21900");
  EXPECT_EQ(pro.value("year_price"), 39900);
  const QString tradeNo = create(2, "month_price");
  EXPECT_EQ(orders()[0].toObject().value("total_amount"), 3990);
  EXPECT_TRUE(orders()[0].toObject().value("discount_amount").isNull());
  ASSERT_TRUE(server->shop().cancel(tradeNo));
  create(2, "half_year_price");
  EXPECT_EQ(orders()[0].toObject().value("total_amount"), 21900);
}

TEST_F(ShopTest, CouponsAreCheckedAndTakeTheirDiscountOffTheOrder) {
  server->money().addCoupon({{"code", "BIG"}, {"type", 1}, {"value", 1'000'000}, {"ended_at", now() + 3600}});
  server->money().addCoupon({{"code", "ODD"}, {"type", 3}, {"value", 10}, {"ended_at", now() + 3600}});
  server->money().addCoupon({{"code", "GONE"}, {"type", 2}, {"value", 10}, {"ended_at", now() - 1}});
  struct Check {
    const char* what;
    QJsonObject body;
    int status;
    QString message;
  } checks[] = {
      {"a percentage for any plan", {{"code", "SAVE10"}, {"plan_id", 1}, {"period", "month_price"}}, 200, {}},
      {"a fixed one for its plan and period", {{"code", "PRO-YEAR"}, {"plan_id", 2}, {"period", "year_price"}}, 200, {}},
      {"for another plan", {{"code", "PRO-YEAR"}, {"plan_id", 1}, {"period", "year_price"}}, 400,
       "The coupon code cannot be used for this subscription"},
      {"for another period", {{"code", "PRO-YEAR"}, {"plan_id", 2}, {"period", "month_price"}}, 400,
       "The coupon code cannot be used for this period"},
      {"expired", {{"code", "OLD"}, {"plan_id", 1}, {"period", "month_price"}}, 400, "This coupon has expired"},
      {"expired a second ago", {{"code", "GONE"}, {"plan_id", 1}, {"period", "month_price"}}, 400,
       "This coupon has expired"},
      {"unknown", {{"code", "NOPE"}, {"plan_id", 1}, {"period", "month_price"}}, 400, "Invalid coupon"},
      {"empty", {{"code", ""}, {"plan_id", 1}, {"period", "month_price"}}, 422, "Coupon cannot be empty"},
      {"a period that is none", {{"code", "SAVE10"}, {"plan_id", 1}, {"period", "monthly"}}, 422, "Wrong plan period"},
  };
  for (const Check& c : checks) {
    SCOPED_TRACE(c.what);
    const Reply reply = post(kCoupon, c.body);
    EXPECT_EQ(reply.status, c.status) << reply.body.toStdString();
    if (c.status == 200) EXPECT_EQ(reply.data().value("code"), c.body.value("code"));
    else EXPECT_EQ(reply.message(), c.message);
  }

  struct Save {
    const char* what;
    int plan;
    const char* period;
    const char* code;
    qint64 total;
    qint64 discount;
  } saves[] = {
      {"10 % of 19.90, rounded down", 1, "month_price", "SAVE10", 1791, 199},
      {"5 yuan off the year", 2, "year_price", "PRO-YEAR", 39400, 500},
      {"more off than the price", 1, "year_price", "BIG", 0, 19900},
  };
  for (const Save& c : saves) {
    SCOPED_TRACE(c.what);
    const Reply saved = post(kSave, {{"plan_id", c.plan}, {"period", c.period}, {"coupon_code", c.code}});
    ASSERT_EQ(saved.status, 200) << saved.body.toStdString();
    const QJsonObject order = orders()[0].toObject();
    EXPECT_EQ(order.value("trade_no"), saved.json().value("data"));
    EXPECT_EQ(order.value("total_amount").toInteger(), c.total);
    EXPECT_EQ(order.value("discount_amount").toInteger(), c.discount);
    ASSERT_TRUE(server->shop().cancel(saved.json().value("data").toString()));
  }
  const std::pair<const char*, QString> refused[] = {{"OLD", "This coupon has expired"},
                                                     {"ODD", "Invalid coupon"},
                                                     {"PRO-YEAR", "The coupon code cannot be used for this subscription"}};
  for (const auto& [code, message] : refused) {
    EXPECT_EQ(post(kSave, {{"plan_id", 1}, {"period", "month_price"}, {"coupon_code", code}}).message(), message) << code;
  }
  EXPECT_EQ(orders().size(), 3) << "a refused coupon makes no order";
}

TEST_F(ShopTest, TheAccountsPlanChangesBetweenSubscriptionReadsWhenATestSaysSo) {
  const auto planRead = [this] { return get(kSubscribeRoute).data().value("plan_id"); };
  server->shop().setActivePlan("ada@example.org", 1);
  server->shop().changeActivePlanAfterReads("Ada@example.org", 2, 1);
  EXPECT_EQ(planRead(), 1) << "the read that was due still sees the old plan";
  EXPECT_EQ(get(kInfoRoute).data().value("plan_id"), 2) << "then the account has the new one";
  EXPECT_EQ(planRead(), 2);
  EXPECT_EQ(get(kSubscribeRoute).data().value("plan").toObject().value("name"), "专业套餐");
  server->shop().changeActivePlanAfterReads("ada@example.org", std::nullopt, 0);
  EXPECT_TRUE(planRead().isNull()) << "at once, and no plan";
  EXPECT_EQ(post(kSave, {{"plan_id", 2}, {"period", "reset_price"}}).message(),
            "Subscription has expired or no active subscription, unable to purchase Data Reset Package");
}

TEST_F(ShopTest, TheTrafficATestSetsIsReportedAndABoughtResetClearsWhatWasUsed) {
  constexpr qint64 kGb = 1'073'741'824;
  const qint64 ends = now() + 30 * 86400;
  EXPECT_EQ(get(kSubscribeRoute).data().value("transfer_enable"), 0);
  server->shop().setActivePlan("ada@example.org", 1);
  server->shop().setAllowance("ada@example.org", {.upload = 40 * kGb,
                                                  .download = 45 * kGb,
                                                  .transferEnable = 100 * kGb,
                                                  .expiredAt = ends,
                                                  .resetDay = 3});
  QJsonObject subscription = get(kSubscribeRoute).data();
  EXPECT_EQ(subscription.value("u").toInteger(), 40 * kGb);
  EXPECT_EQ(subscription.value("d").toInteger(), 45 * kGb);
  EXPECT_EQ(subscription.value("transfer_enable").toInteger(), 100 * kGb);
  EXPECT_EQ(subscription.value("expired_at").toInteger(), ends);
  EXPECT_EQ(subscription.value("reset_day"), 3);
  const QJsonObject info = get(kInfoRoute).data();
  EXPECT_EQ(info.value("transfer_enable").toInteger(), 100 * kGb);
  EXPECT_EQ(info.value("expired_at").toInteger(), ends);
  EXPECT_EQ(info.size(), 16);

  const QString reset = create(1, "reset_price");
  EXPECT_EQ(orders()[0].toObject().value("total_amount"), 990);
  EXPECT_EQ(get(kSubscribeRoute).data().value("u").toInteger(), 40 * kGb) << "not before it is paid";
  ASSERT_TRUE(server->shop().settle(reset));
  subscription = get(kSubscribeRoute).data();
  EXPECT_EQ(subscription.value("u"), 0);
  EXPECT_EQ(subscription.value("d"), 0);
  EXPECT_EQ(subscription.value("transfer_enable").toInteger(), 100 * kGb);
  EXPECT_EQ(subscription.value("expired_at").toInteger(), ends);
  EXPECT_EQ(subscription.value("plan_id"), 1);

  // The free trial's reset costs nothing and is done by its checkout.
  server->shop().setActivePlan("ada@example.org", 3);
  server->shop().setAllowance("ada@example.org", {.upload = 9 * kGb, .download = 0, .transferEnable = 10 * kGb});
  const QString free = create(3, "reset_price");
  EXPECT_EQ(post(kCheckout, {{"trade_no", free}, {"method", 1}}).data(), (QJsonObject{{"type", -1}, {"data", true}}));
  EXPECT_EQ(get(kSubscribeRoute).data().value("u"), 0);
  EXPECT_TRUE(get(kSubscribeRoute).data().value("expired_at").isNull());
}

TEST_F(ShopTest, TheAccountControlsOverHttpSetTheTrafficAndThePlanForATestOutsideTheProcess) {
  const auto control = [this](const QString& target) { return testing::send("POST", server->url(target)); };
  const Reply set = control("/_control/accounts/allowance?email=Ada%40example.org&u=85&d=0&transfer_enable=100&reset_day=3");
  ASSERT_EQ(set.status, 200) << set.body.toStdString();
  QJsonObject subscription = get(kSubscribeRoute).data();
  EXPECT_EQ(subscription.value("u"), 85);
  EXPECT_EQ(subscription.value("transfer_enable"), 100);
  EXPECT_EQ(subscription.value("reset_day"), 3);
  EXPECT_TRUE(subscription.value("expired_at").isNull());

  ASSERT_EQ(control("/_control/accounts/plan?email=ada%40example.org&plan_id=1&after_reads=1").status, 200);
  EXPECT_TRUE(get(kSubscribeRoute).data().value("plan_id").isNull());
  EXPECT_EQ(get(kSubscribeRoute).data().value("plan_id"), 1);
  ASSERT_EQ(control("/_control/accounts/plan?email=ada%40example.org").status, 200);
  EXPECT_TRUE(get(kSubscribeRoute).data().value("plan_id").isNull()) << "no plan, at once";

  EXPECT_EQ(control("/_control/accounts/plan?email=nobody%40example.org&plan_id=1").status, 404);
  EXPECT_EQ(control("/_control/accounts/plan?email=ada%40example.org&plan_id=9").status, 404);
  EXPECT_EQ(control("/_control/accounts/allowance?email=ada%40example.org&u=1.5").status, 422);
  EXPECT_EQ(get(kSubscribeRoute).data().value("u"), 85) << "a refused control changes nothing";
}

TEST_F(ShopTest, ASaveWhoseConnectionDropsMakesItsOrderWithoutAnAnswer) {
  server->addFaults(QStringLiteral("POST ") + kSave, {Fault::dropped()});
  EXPECT_THROW(testing::send("POST", server->url(kSave), {{"plan_id", 1}, {"period", "month_price"}}, bearer(token)),
               http::HttpClientException);
  const QJsonArray list = orders();
  ASSERT_EQ(list.size(), 1);
  EXPECT_EQ(list[0].toObject().value("status"), 0);
  ASSERT_EQ(server->shop().writes().size(), 1U);
  EXPECT_EQ(server->shop().writes()[0].tradeNo, list[0].toObject().value("trade_no").toString());
  // The order is in the way of the next save, as any unpaid one.
  EXPECT_EQ(post(kSave, {{"plan_id", 2}, {"period", "year_price"}}).message(), kPendingText);
}

}  // namespace
}  // namespace korvel::outside::panel
