// The order decisions against the stand-in panel that reach past one attempt or one write: a
// create or cancel whose outcome stayed open blocks what follows until it is settled; a quote is
// checked against the panel's price to the cent and a traffic reset against the account's plan;
// a checkout is sent only for an order that reads pending, and its unclear answers are told
// apart from the panel's refusals.

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "korvel_app/xboard/tests/standin/confirmed_order_fixture.h"

namespace korvel::xboard {
namespace {

using models::XbPlanPeriod;
using outside::panel::Fault;
using outside::panel::OrderState;
using namespace testing::routes;
using testing::ConfirmedOrderTest;
using testing::describe;
using testing::kCancelUnclear;
using testing::kCreateUnclear;
using testing::kOldCancelled;
using testing::kQuoteChanged;
using testing::kStateUnclear;

// The panel made the order but its answer never came: the flow cannot know the trade number, so
// every later attempt of the session answers unclear without creating, even once the order is
// listed. Only a new session starts clean (and then asks about that order).
TEST_F(ConfirmedOrderTest, ACreateLeftUnansweredBlocksEveryFurtherOrderOfTheSession) {
  server->shop().script.unansweredSaves = 1;
  EXPECT_EQ(confirm(quote()), kCreateUnclear);
  ASSERT_EQ(ordersOnPanel(), 1U);
  EXPECT_EQ(server->shop().orders(kEmail).back().state, OrderState::pending);
  const std::size_t listReads = sentTo(kOrdersRoute);
  EXPECT_EQ(confirm(quote()), kCreateUnclear);
  EXPECT_EQ(confirm(quote(1, XbPlanPeriod::monthly, 1990)), kCreateUnclear);
  EXPECT_EQ(sentTo(kSaveRoute), 1U);
  EXPECT_EQ(sentTo(kOrdersRoute), listReads + 2) << "each attempt looks at the list once";
  EXPECT_TRUE(conflicts.empty());

  newSession();
  facade = makeFacade();
  EXPECT_EQ(confirm(quote()), "ok -");
  ASSERT_EQ(conflicts.size(), 1U);
  EXPECT_TRUE(conflicts[0].sameSelection);
  EXPECT_EQ(sentTo(kSaveRoute), 1U);
}

// The panel answered a trade number, but the order could not be read yet: the next attempt
// reads it, and once it appears with the quote's plan and period it says so and clears the doubt.
TEST_F(ConfirmedOrderTest, ACreatedOrderThatWasNotVerifiedIsFoundByTheNextAttempt) {
  server->addFaults(kDetailRoute, {Fault::rejected(QStringLiteral("Order does not exist or has been paid"))});
  EXPECT_EQ(confirm(quote()), kCreateUnclear);
  const std::string created = newestTradeNo();
  EXPECT_EQ(confirm(quote()), kStateUnclear);
  EXPECT_EQ(sentTo(kSaveRoute), 1U);
  // Cleared: the next attempt sees the created order as the pending one and asks.
  EXPECT_EQ(confirm(quote()), "ok -");
  ASSERT_EQ(conflicts.size(), 1U);
  EXPECT_TRUE(conflicts[0].sameSelection);
  EXPECT_EQ(order(created).state, OrderState::pending);
  EXPECT_EQ(sentTo(kSaveRoute), 1U);
}

// A trade number that was already listed is an older order's: no proof of this create.
TEST_F(ConfirmedOrderTest, ACreatedTradeNumberAlreadyListedIsNoProof) {
  const std::string old = pendingOrder(1, "month_price", 1990);
  order(old).state = OrderState::cancelled;
  server->shop().script.saveAnswerTradeNo = QString::fromStdString(old);
  EXPECT_EQ(confirm(quote()), kCreateUnclear);
  EXPECT_EQ(ordersOnPanel(), 2U) << "the panel made an order all the same";
  EXPECT_EQ(confirm(quote()), kCreateUnclear);
  EXPECT_EQ(sentTo(kSaveRoute), 1U);
}

// A cancellation left unclear is settled by the next attempt before anything else: by reading the
// old order, never by cancelling again, and without creating anything.
TEST_F(ConfirmedOrderTest, AnUnclearCancellationIsSettledByTheNextAttempt) {
  // The cancellation happened, its answer was lost: the read-back proves it.
  const std::string lost = pendingOrder(1, "month_price", 1990);
  server->shop().script.lostCancelAnswers = 1;
  EXPECT_EQ(confirm(quote(), true), kOldCancelled);
  EXPECT_EQ(order(lost).state, OrderState::cancelled);

  // Refused and read back pending: unclear. The next attempt finds it unchanged and still creates
  // nothing; the one after asks again.
  const std::string kept = pendingOrder(1, "month_price", 1990);
  server->addFaults(kCancelRoute, {Fault::serverStatus(504)});
  EXPECT_EQ(confirm(quote(), true), kCancelUnclear);
  EXPECT_EQ(order(kept).state, OrderState::pending);
  const std::size_t asked = conflicts.size();
  EXPECT_EQ(confirm(quote(), true), kCancelUnclear);
  EXPECT_EQ(conflicts.size(), asked);
  EXPECT_EQ(sentTo(kCancelRoute), 2U);

  // Left unclear again, and then cancelled on the panel after all: the next attempt says so.
  server->addFaults(kCancelRoute, {Fault::serverStatus(504)});
  EXPECT_EQ(confirm(quote(), true), kCancelUnclear);
  order(kept).state = OrderState::cancelled;
  EXPECT_EQ(confirm(quote(), true), kOldCancelled);
  EXPECT_EQ(sentTo(kCancelRoute), 3U);
  EXPECT_EQ(sentTo(kSaveRoute), 0U);
  // Settled: nothing stands in the way of the next order.
  const std::string result = confirm(quote());
  EXPECT_EQ(result, "ok " + newestTradeNo());
  EXPECT_EQ(sentTo(kSaveRoute), 1U);
}

// The panel's price must be the quote's list price to within a millionth of a cent, as a number
// or as text. (The stand-in itself makes orders only at whole cents: it refuses the one price
// the check lets through that is not.)
TEST_F(ConfirmedOrderTest, AQuoteHoldsOnlyAtThePanelsOwnPrice) {
  enum class Outcome { holds, changed, refusedByThePanel };
  const struct {
    QJsonValue price;
    Outcome outcome;
  } cases[] = {{1999, Outcome::holds},
               {1999.5, Outcome::changed},
               {"1999", Outcome::holds},
               {"1999.5", Outcome::changed},
               {1999.0000005, Outcome::refusedByThePanel},
               {1999.00001, Outcome::changed},
               {"", Outcome::changed},
               {QJsonValue(), Outcome::changed}};
  for (const auto& c : cases) {
    SCOPED_TRACE(QJsonDocument(QJsonArray{c.price}).toJson(QJsonDocument::Compact).toStdString());
    freshPanel();
    server->shop().setPlanPrice(1, "month_price", c.price);
    const std::string result = confirm(quote(1, XbPlanPeriod::monthly, 1999));
    switch (c.outcome) {
      case Outcome::holds: EXPECT_EQ(result, "ok " + newestTradeNo()); break;
      case Outcome::changed: EXPECT_EQ(result, kQuoteChanged); break;
      case Outcome::refusedByThePanel:
        EXPECT_EQ(result, "business This payment period cannot be purchased, please choose another period");
        break;
    }
    EXPECT_EQ(sentTo(kSaveRoute), c.outcome == Outcome::changed ? 0U : 1U);
  }
}

// A traffic reset is bought for the account's own plan only: a reset of another plan is never
// available, however the plan list reads; the list must name the plan exactly once.
TEST_F(ConfirmedOrderTest, ATrafficResetHoldsOnlyForTheAccountsOwnPlan) {
  const auto planList = [this](bool twice) {
    QJsonArray plans = server->shop().plans();
    if (twice) plans.append(*server->shop().plan(3));
    return QByteArray(R"({"status":"success","data":)") + QJsonDocument(plans).toJson(QJsonDocument::Compact) + "}";
  };
  const struct {
    const char* what;
    std::int64_t planId;
    std::int64_t cents;
    std::optional<QByteArray> list;
    bool holds;
  } cases[] = {
      {"another plan's reset", 1, 990, std::nullopt, false},
      {"the account's plan, listed twice", 3, 0, planList(true), false},
      {"the account's plan as one object", 3, 0,
       QByteArray(R"({"status":"success","data":)") +
           QJsonDocument(*server->shop().plan(3)).toJson(QJsonDocument::Compact) + "}",
       false},
      {"the account's plan", 3, 0, std::nullopt, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    freshPanel();
    server->shop().setActivePlan(kEmail, 3);
    if (c.list) server->addFaults(kPlansRoute, {Fault::json(200, *c.list)});
    const std::string result = confirm(quote(c.planId, XbPlanPeriod::resetTraffic, c.cents));
    EXPECT_EQ(result, c.holds ? "ok " + newestTradeNo() : kQuoteChanged);
    EXPECT_EQ(sentTo(kSaveRoute), c.holds ? 1U : 0U);
    // The whole list is read for a reset, never one plan.
    for (const auto& request : server->requests()) {
      if (request.route() == QLatin1String(kPlansRoute)) {
        EXPECT_FALSE(request.target.contains('?'));
      }
    }
  }
  ASSERT_EQ(ordersOnPanel(), 1U);
  EXPECT_EQ(server->shop().orders(kEmail).back().period, QStringLiteral("reset_price"));
}

// Around a checkout: the order must read pending first, or nothing is sent; an unclear answer of
// the panel (a gateway's 503) is unconfirmed, a refusal (422) is the panel's own.
TEST_F(ConfirmedOrderTest, ACheckoutGoesOutOnlyForAPendingOrderAndTellsUnclearFromRefused) {
  const std::string unconfirmed =
      "unconfirmed 操作结果尚未确认。请检测该订单的最新状态，勿重复支付或取消。 如问题持续，请向客服反馈此问题。";
  const std::string notPending = "unconfirmed 无法确认订单仍待支付，本次未发送请求，请核对订单状态。";
  enum class Write { checkout, cancel };
  const struct {
    const char* what;
    Write write;
    const char* route;
    std::vector<Fault> faults;
    OrderState state;
    std::string expected;
    std::size_t sent;
  } cases[] = {
      {"503 on the checkout", Write::checkout, kCheckoutRoute, {Fault::serverStatus(503)}, OrderState::pending,
       unconfirmed, 1},
      {"422 on the checkout", Write::checkout, kCheckoutRoute,
       {Fault::invalid(QJsonObject{{"method", QJsonArray{"支付方式不可用"}}})}, OrderState::pending,
       "business 支付方式不可用", 1},
      {"503 on the order read before it", Write::checkout, kDetailRoute,
       std::vector<Fault>(8, Fault::serverStatus(503)), OrderState::pending, notPending, 0},
      {"a processing order", Write::checkout, kDetailRoute, {}, OrderState::processing, notPending, 0},
      {"a processing order's cancellation", Write::cancel, kDetailRoute, {}, OrderState::processing, notPending, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    freshPanel();
    const std::string tradeNo = pendingOrder();
    order(tradeNo).state = c.state;
    server->addFaults(QString::fromLatin1(c.route), c.faults);
    if (c.write == Write::checkout) {
      EXPECT_EQ(describe<CheckoutOutcomeUi>(run(facade->checkout(tradeNo, "2")), [](const auto&) { return "sent"; }),
                c.expected);
      EXPECT_EQ(sentTo(kCheckoutRoute), c.sent);
    } else {
      EXPECT_EQ(describe(run(facade->cancelOrder(tradeNo))), c.expected);
      EXPECT_EQ(sentTo(kCancelRoute), c.sent);
    }
    EXPECT_EQ(order(tradeNo).state, c.state);
  }
}

}  // namespace
}  // namespace korvel::xboard
