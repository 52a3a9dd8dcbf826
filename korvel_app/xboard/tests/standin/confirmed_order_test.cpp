// The confirmed order flow against the stand-in panel: an order is created only after the quote,
// the subscription and the order list were read strictly; a pending order is replaced only when
// the user agrees; an outcome that cannot be proved blocks the next order until it is found.

#include <gtest/gtest.h>

#include "korvel_app/xboard/services/confirmed_order.h"
#include "korvel_app/xboard/tests/standin/facade_fixture.h"
#include "panelkit/src/adapters/xboard/xboard_subscription_adapter.h"

namespace korvel::xboard {
namespace {

using korvel::testing::processEventsUntil;
using korvel::testing::runUntilComplete;
using korvel::testing::TaskProbe;
using models::XbPlanPeriod;
using outside::panel::Fault;
using outside::panel::OrderState;
using namespace testing::routes;
using testing::describe;


const std::string kStateUnclear = "unconfirmed 订单状态发生变化或无法确认，请先前往“我的订单”核对。";
const std::string kCreateUnclear = "unconfirmed 下单结果尚未确认，请核对“我的订单”，不要重复下单。";
const std::string kQuoteChanged = "business 套餐、所选周期或价格已变化，或暂时无法核实，请返回重新选择。";

const char* stageName(ConfirmedOrderStage stage) {
  static const char* const names[] = {"checking", "awaiting", "cancelling", "checkingCancellation", "creating",
                                      "verifying"};
  return names[static_cast<int>(stage)];
}

class ConfirmedOrderTest : public testing::FacadeTest {
 protected:
  // Plan 2 yearly at its catalogue price, for the subscription as the panel shows it now.
  ConfirmedOrderQuote quote(std::int64_t planId = 2, XbPlanPeriod period = XbPlanPeriod::yearly,
                            std::int64_t cents = 39900) {
    const panelkit::SubscriptionModel now = runUntilComplete(sdk->subscriptionAdapter()->getSubscription());
    return {.planId = planId,
            .planName = "专业套餐",
            .period = period,
            .payableAmount = cents,
            .listPrice = cents,
            .couponCode = std::nullopt,
            .couponEndsAt = std::nullopt,
            .subscription = {.planId = now.planId,
                             .transferEnable = now.transferEnable.value_or(0),
                             .expiredAt = now.expiredAt,
                             .hasActivePlan = ConfirmedOrderSubscription::activeAt(now.planId, now.expiredAt, this->now)}};
  }

  // The flow's answer: "ok <trade number or ->", or the failure; the stages and questions are kept.
  std::string confirm(const ConfirmedOrderQuote& q, bool replace = false) {
    const XbResult<std::optional<std::string>> result = run(facade->confirmOrder(
        q,
        [this, replace](ConfirmedOrderConflict conflict) -> QCoro::Task<bool> {
          conflicts.push_back(conflict);
          co_return replace;
        },
        {}, [this](ConfirmedOrderStage stage) { stages += std::string(stages.empty() ? "" : " ") + stageName(stage); }));
    return describe<std::optional<std::string>>(result, [](const auto& n) { return n.value_or("-"); });
  }
  std::size_t ordersOnPanel() const { return server->shop().orders(kEmail).size(); }
  std::string newestTradeNo() const {
    const auto& orders = server->shop().orders(kEmail);
    return orders.empty() ? std::string("(none)") : orders.back().tradeNo.toStdString();
  }

  std::vector<ConfirmedOrderConflict> conflicts;
  std::string stages;
};

TEST_F(ConfirmedOrderTest, WithoutAPendingOrderTheOrderIsCreatedAndVerified) {
  const std::string result = confirm(quote());
  EXPECT_EQ(result, "ok " + newestTradeNo());
  EXPECT_EQ(ordersOnPanel(), 1U);
  EXPECT_EQ(server->shop().orders(kEmail).back().planId, 2);
  EXPECT_EQ(stages, "checking creating verifying");
  EXPECT_TRUE(conflicts.empty());
}

TEST_F(ConfirmedOrderTest, APendingOrderIsReplacedOnlyWhenTheUserAgrees) {
  const std::string old = pendingOrder(1, "month_price", 1990);
  EXPECT_EQ(confirm(quote(), false), "ok -");
  EXPECT_EQ(order(old).state, OrderState::pending);
  EXPECT_EQ(ordersOnPanel(), 1U);
  EXPECT_EQ(sentTo(kCancelRoute), 0U);
  ASSERT_EQ(conflicts.size(), 1U);
  EXPECT_FALSE(conflicts[0].sameSelection);
  EXPECT_EQ(conflicts[0].pendingPlanName, "基础套餐");
  EXPECT_EQ(conflicts[0].pendingPeriod, XbPlanPeriod::monthly);
  EXPECT_EQ(conflicts[0].pendingAmount, 1990);

  stages.clear();
  const std::string result = confirm(quote(), true);
  EXPECT_EQ(result, "ok " + newestTradeNo());
  EXPECT_NE(newestTradeNo(), old);
  EXPECT_EQ(order(old).state, OrderState::cancelled);
  EXPECT_EQ(stages, "checking awaiting checking cancelling checkingCancellation checking creating verifying");
}

TEST_F(ConfirmedOrderTest, AChangedQuoteOrSubscriptionCreatesNothing) {
  server->shop().setPlanPrice(2, "year_price", 40900);
  EXPECT_EQ(confirm(quote()), kQuoteChanged);
  server->shop().setPlanPrice(2, "year_price", "39900.5");
  EXPECT_EQ(confirm(quote()), kQuoteChanged);
  server->shop().setPlanPrice(2, "year_price", "39900");  // numeric text is a price
  ConfirmedOrderQuote stale = quote();
  stale.subscription.planId = 1;
  EXPECT_EQ(confirm(stale), "business 当前套餐状态已变化或无法核对，请返回重试。");
  ConfirmedOrderQuote expired = quote();
  expired.couponCode = "SAVE10";
  expired.couponEndsAt = now;
  EXPECT_EQ(confirm(expired), "business 优惠码已过期，请重新验证。");
  ConfirmedOrderQuote free = quote(2, XbPlanPeriod::yearly, 0);
  free.listPrice = 39900;
  free.payableAmount = 100000000000000;
  EXPECT_EQ(confirm(free), "business 无法确认套餐价格，请返回重选。");
  // A traffic reset of a plan the account is not on is never available.
  EXPECT_EQ(confirm(quote(1, XbPlanPeriod::resetTraffic, 990)), kQuoteChanged);
  EXPECT_EQ(ordersOnPanel(), 0U);
  EXPECT_EQ(sentTo(kSaveRoute), 0U);
  const std::string result = confirm(quote());
  EXPECT_EQ(result, "ok " + newestTradeNo());
}

TEST_F(ConfirmedOrderTest, AListThatMayBeOnePageCreatesNothing) {
  struct Case {
    outside::panel::EnvelopeShape shape;
    const char* key;
  } cases[] = {{outside::panel::EnvelopeShape::success, "meta"},
               {outside::panel::EnvelopeShape::success, "next_page_url"},
               {outside::panel::EnvelopeShape::page, ""}};
  for (const Case& c : cases) {
    facade.reset();
    restart({.shape = c.shape});
    facade = makeFacade();
    server->shop().script.listPagingKey = QString::fromLatin1(c.key);
    EXPECT_EQ(confirm(quote()), kStateUnclear) << c.key;
    EXPECT_EQ(sentTo(kSaveRoute), 0U);
  }
}

TEST_F(ConfirmedOrderTest, ACreationWhoseAnswerIsLostBlocksEveryFurtherOrderOfTheSession) {
  server->shop().script.lostSaveAnswers = 1;
  EXPECT_EQ(confirm(quote()), kCreateUnclear);
  EXPECT_EQ(ordersOnPanel(), 1U);  // the panel made it
  // The next attempts settle the doubt first: nothing is created again.
  EXPECT_EQ(confirm(quote()), kCreateUnclear);
  EXPECT_EQ(confirm(quote(1, XbPlanPeriod::monthly, 1990)), kCreateUnclear);
  EXPECT_EQ(sentTo(kSaveRoute), 1U);
  // A new login starts clean: the order made meanwhile is now a pending order to ask about.
  newSession();
  facade = makeFacade();
  EXPECT_EQ(confirm(quote()), "ok -");
  EXPECT_EQ(conflicts.size(), 1U);
  EXPECT_TRUE(conflicts[0].sameSelection);
}

TEST_F(ConfirmedOrderTest, ACreatedTradeNumberAlreadyListedIsNoProof) {
  const std::string old = pendingOrder(1, "month_price", 1990);
  order(old).state = OrderState::cancelled;
  const QByteArray answer = QByteArray::fromStdString(R"({"status":"success","data":")" + old + R"("})");
  server->addFaults(kSaveRoute, {Fault::json(200, answer)});
  EXPECT_EQ(confirm(quote()), kCreateUnclear);
  EXPECT_EQ(confirm(quote()), kCreateUnclear);  // the doubt holds: nothing is created again
  EXPECT_EQ(sentTo(kSaveRoute), 1U);
}

TEST_F(ConfirmedOrderTest, ACreatedOrderThatWasNotVerifiedIsFoundByTheNextAttempt) {
  // The verification read fails on every attempt of the library.
  server->addFaults(kDetailRoute, std::vector<Fault>(3, Fault::serverStatus(502)));
  EXPECT_EQ(confirm(quote()), kCreateUnclear);
  const std::string created = newestTradeNo();
  EXPECT_EQ(confirm(quote()), kStateUnclear);  // found with the quote's plan and period: cleared
  EXPECT_EQ(sentTo(kSaveRoute), 1U);
  // The next attempt sees the created order as the pending one.
  EXPECT_EQ(confirm(quote()), "ok -");
  ASSERT_EQ(conflicts.size(), 1U);
  EXPECT_EQ(order(created).state, OrderState::pending);
}

TEST_F(ConfirmedOrderTest, ACancellationThatCannotBeConfirmedCreatesNothing) {
  const std::string old = pendingOrder(1, "month_price", 1990);
  // The cancellation happened, its answer was lost: the read-back proves it.
  server->shop().script.lostCancelAnswers = 1;
  EXPECT_EQ(confirm(quote(), true), "unconfirmed 旧单已取消，本次没有创建新订单，请核对“我的订单”。");
  EXPECT_EQ(order(old).state, OrderState::cancelled);
  EXPECT_EQ(sentTo(kSaveRoute), 0U);

  // Refused and still pending, then read back as pending: unclear, and the doubt is settled next time.
  const std::string second = pendingOrder(1, "month_price", 1990);
  server->addFaults(kCancelRoute, {Fault::serverStatus(504)});
  EXPECT_EQ(confirm(quote(), true), "unconfirmed 未能确认旧单已取消，本次没有创建新订单，请核对“我的订单”。");
  EXPECT_EQ(order(second).state, OrderState::pending);
  EXPECT_EQ(sentTo(kSaveRoute), 0U);
}

TEST_F(ConfirmedOrderTest, OneFlowAtATimeAndNoOrderWriteBesideIt) {
  const std::string old = pendingOrder(1, "month_price", 1990);
  // The first flow waits at its question.
  async::Completer<bool> answer;
  TaskProbe<XbResult<std::optional<std::string>>> first(facade->confirmOrder(
      quote(), [answer](ConfirmedOrderConflict) -> QCoro::Task<bool> { co_return co_await answer; }, {}));
  ASSERT_TRUE(processEventsUntil([&] { return sentTo(kOrdersRoute) == 1; },
                                 korvel::testing::kSafetyTimeout));
  ASSERT_TRUE(processEventsUntil([&] { return sentTo(kDetailRoute) == 1; }, korvel::testing::kSafetyTimeout));
  const ConfirmedOrderQuote second = quote();
  const std::size_t sent = requestCount();
  EXPECT_EQ(confirm(second), "business 订单正在处理，请勿重复提交。");
  EXPECT_EQ(describe(run(facade->cancelOrder(old))), "business " + std::string(kGroupHeldMessage));
  EXPECT_EQ(requestCount(), sent);
  answer.complete(false);
  ASSERT_TRUE(processEventsUntil([&] { return first.done(); }, korvel::testing::kSafetyTimeout));
  EXPECT_EQ(describe<std::optional<std::string>>(first.get(), [](const auto& n) { return n.value_or("-"); }), "ok -");
  EXPECT_EQ(describe(run(facade->cancelOrder(old))), "ok true");
}

TEST_F(ConfirmedOrderTest, APageThatWentAwayHearsNothing) {
  bool mounted = false;
  std::vector<std::string> shown;
  ConfirmedOrderPage page{.isMounted = [&] { return mounted; },
                          .isCurrentRoute = {},
                          .ownCheck = {},
                          .showConflictDialog = {},
                          .onStage = [&](ConfirmedOrderStage stage) { shown.emplace_back(stageName(stage)); }};
  const std::size_t sent = requestCount();
  const auto result = run(runConfirmedOrder(*facade, quote(), page));
  EXPECT_EQ(describe<std::optional<std::string>>(result, [](const auto& n) { return n.value_or("-"); }), "ok -");
  EXPECT_EQ(requestCount(), sent + 1);  // only the test's own subscription read
  mounted = true;
  EXPECT_EQ(describe<std::optional<std::string>>(run(runConfirmedOrder(*facade, quote(), page)),
                                                 [](const auto& n) { return n ? std::string("new") : "-"; }),
            "ok new");
  EXPECT_EQ(shown, (std::vector<std::string>{"checking", "creating", "verifying"}));
  // The stage forwarder drops what comes after the page went.
  mounted = false;
  confirmedOrderStageForwarder(page)(ConfirmedOrderStage::checking);
  EXPECT_EQ(shown.size(), 3U);
}

}  // namespace
}  // namespace korvel::xboard
