// The stand-in panel's plans and orders over real HTTP on loopback: the catalogue, an order's
// states from creation to payment or cancellation, and the panel's refusals.

#include <gtest/gtest.h>

#include <QJsonArray>
#include <chrono>
#include <memory>

#include "outside/panel/panel_server.h"
#include "outside/panel/tests/panel_client.h"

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
  const Reply qr = post(kCheckout, {{"trade_no", tradeNo}, {"method", "2"}});
  EXPECT_EQ(qr.data().value("type"), 0);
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
      {"a coupon", kSave, {{"plan_id", 1}, {"period", "month_price"}, {"coupon_code", "SAVE10"}}, other, 400,
       "Invalid coupon"},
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

}  // namespace
}  // namespace korvel::outside::panel
