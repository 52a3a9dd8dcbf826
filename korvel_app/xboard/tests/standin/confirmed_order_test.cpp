// The confirmed order flow against the stand-in panel: an order is created only after the quote,
// the subscription and the order list were read strictly; a pending order is replaced only when
// the user agrees; every way it can fail ends in one of its fixed answers; a page that went away
// hears nothing.

#include <gtest/gtest.h>

#include <stdexcept>

#include "korvel_app/xboard/tests/standin/confirmed_order_fixture.h"

namespace korvel::xboard {
namespace {

using korvel::testing::processEventsUntil;
using korvel::testing::TaskProbe;
using models::XbPlanPeriod;
using outside::panel::Fault;
using outside::panel::OrderState;
using namespace testing::routes;
using testing::ConfirmedOrderTest;
using testing::describe;
using testing::describeOrder;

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
  // "再想想": nothing is cancelled, nothing created.
  EXPECT_EQ(confirm(quote(), false), "ok -");
  EXPECT_EQ(order(old).state, OrderState::pending);
  EXPECT_EQ(ordersOnPanel(), 1U);
  EXPECT_EQ(sentTo(kCancelRoute), 0U);
  EXPECT_EQ(sentTo(kSaveRoute), 0U);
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
  // The same plan and period again: the question says so.
  EXPECT_EQ(confirm(quote(), false), "ok -");
  ASSERT_EQ(conflicts.size(), 3U);
  EXPECT_TRUE(conflicts[2].sameSelection);
}

// Each fixed answer of the flow, from the panel state that leads to it, through the page's entry
// with the question answered as the case says.
TEST_F(ConfirmedOrderTest, EachWayOfFailingEndsInItsFixedAnswer) {
  enum class Dialog { agree, decline, fail };
  struct Case {
    const char* what;
    std::function<ConfirmedOrderQuote()> arrange;
    Dialog dialog;
    std::string expected;
    std::size_t saves;
    std::size_t cancels;
  };
  const std::string kPageError = "unconfirmed 订单结果尚未确认，请先在“我的订单”核对。";
  const Case cases[] = {
      {"a payable amount out of range",
       [this] {
         ConfirmedOrderQuote q = quote();
         q.payableAmount = 100000000000000;
         return q;
       },
       Dialog::agree, "business 无法确认套餐价格，请返回重选。", 0, 0},
      {"no plan",
       [this] {
         ConfirmedOrderQuote q = quote();
         q.planId = 0;
         return q;
       },
       Dialog::agree, "business 无法确认套餐价格，请返回重选。", 0, 0},
      {"a coupon whose end has come",
       [this] {
         ConfirmedOrderQuote q = quote();
         q.couponCode = "SAVE10";
         q.couponEndsAt = now;
         return q;
       },
       Dialog::agree, "business 优惠码已过期，请重新验证。", 0, 0},
      {"a subscription that is not the quote's",
       [this] {
         ConfirmedOrderQuote q = quote();
         q.subscription.planId = 1;
         return q;
       },
       Dialog::agree, "business 当前套餐状态已变化或无法核对，请返回重试。", 0, 0},
      {"a price that moved",
       [this] {
         server->shop().setPlanPrice(2, "year_price", 40900);
         return quote();
       },
       Dialog::agree, testing::kQuoteChanged, 0, 0},
      {"a list with a meta key",
       [this] {
         server->shop().script.listPagingKey = QStringLiteral("meta");
         return quote();
       },
       Dialog::agree, testing::kStateUnclear, 0, 0},
      {"two pending orders",
       [this] {
         pendingOrder(1, "month_price", 1990);
         pendingOrder(2, "month_price", 3990);
         return quote();
       },
       Dialog::agree, testing::kStateUnclear, 0, 0},
      {"a create whose answer is lost",
       [this] {
         server->shop().script.lostSaveAnswers = 1;
         return quote();
       },
       Dialog::agree, testing::kCreateUnclear, 1, 0},
      {"a cancel answering not-true while the order reads cancelled",
       [this] {
         pendingOrder(1, "month_price", 1990);
         server->shop().script.cancelAnswerData = false;
         return quote();
       },
       Dialog::agree, testing::kOldCancelled, 0, 1},
      {"a cancel that failed and left the order pending",
       [this] {
         pendingOrder(1, "month_price", 1990);
         server->addFaults(kCancelRoute, {Fault::serverStatus(504)});
         return quote();
       },
       Dialog::agree, testing::kCancelUnclear, 0, 1},
      {"a new order that is paid before it is verified",
       [this] {
         atStage = [this](ConfirmedOrderStage stage) {
           if (stage == ConfirmedOrderStage::verifying) order(newestTradeNo()).state = OrderState::completed;
         };
         return quote();
       },
       Dialog::agree, "unconfirmed 新订单已记录，请核对它的最新状态。", 1, 0},
      {"a dialog that fails", [this] {
         pendingOrder(1, "month_price", 1990);
         return quote();
       },
       Dialog::fail, kPageError, 0, 0},
      {"the old order cancelled, the new one refused",
       [this] {
         pendingOrder(1, "month_price", 1990);
         server->addFaults(kSaveRoute, {Fault::rejected(QStringLiteral("This subscription has been sold out"))});
         return quote();
       },
       Dialog::agree, "unconfirmed 旧单已取消，新单未创建。This subscription has been sold out", 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    freshPanel();
    const ConfirmedOrderQuote q = c.arrange();
    const Dialog dialog = c.dialog;
    const ConfirmedOrderPage page{
        .isMounted = [] { return true; },
        .isCurrentRoute = {},
        .ownCheck = {},
        .showConflictDialog = [dialog](ConfirmedOrderConflict) -> QCoro::Task<bool> {
          if (dialog == Dialog::fail) throw std::runtime_error("the dialog could not be shown");
          co_return dialog == Dialog::agree;
        },
        .onStage = [this](ConfirmedOrderStage stage) {
          if (atStage) atStage(stage);
        }};
    EXPECT_EQ(describeOrder(run(runConfirmedOrder(*facade, q, page))), c.expected);
    EXPECT_EQ(sentTo(kSaveRoute), c.saves);
    EXPECT_EQ(sentTo(kCancelRoute), c.cancels);
  }
}

TEST_F(ConfirmedOrderTest, AListThatMayBeOnePageCreatesNothing) {
  struct Case {
    outside::panel::EnvelopeShape shape;
    const char* key;
  } cases[] = {{outside::panel::EnvelopeShape::success, "meta"},
               {outside::panel::EnvelopeShape::success, "next_page_url"},
               {outside::panel::EnvelopeShape::page, ""}};
  for (const Case& c : cases) {
    freshPanel({.shape = c.shape});
    server->shop().script.listPagingKey = QString::fromLatin1(c.key);
    EXPECT_EQ(confirm(quote()), testing::kStateUnclear) << c.key;
    EXPECT_EQ(sentTo(kSaveRoute), 0U);
  }
}

// A second tap while the first order is placed: busy at once, without a request, and no other
// order write beside it.
TEST_F(ConfirmedOrderTest, OneFlowAtATimeAndNoOrderWriteBesideIt) {
  const std::string old = pendingOrder(1, "month_price", 1990);
  // The first flow waits at its question.
  async::Completer<bool> answer;
  TaskProbe<XbResult<std::optional<std::string>>> first(facade->confirmOrder(
      quote(), [answer](ConfirmedOrderConflict) -> QCoro::Task<bool> { co_return co_await answer; }, {}));
  ASSERT_TRUE(processEventsUntil([&] { return sentTo(kOrdersRoute) == 1; }, korvel::testing::kSafetyTimeout));
  ASSERT_TRUE(processEventsUntil([&] { return sentTo(kDetailRoute) == 1; }, korvel::testing::kSafetyTimeout));
  const ConfirmedOrderQuote second = quote();
  const std::size_t sent = requestCount();
  EXPECT_EQ(confirm(second), "business 订单正在处理，请勿重复提交。");
  EXPECT_EQ(describe(run(facade->cancelOrder(old))), "business " + std::string(kGroupHeldMessage));
  EXPECT_EQ(requestCount(), sent);
  answer.complete(false);
  ASSERT_TRUE(processEventsUntil([&] { return first.done(); }, korvel::testing::kSafetyTimeout));
  EXPECT_EQ(describeOrder(first.get()), "ok -");
  EXPECT_EQ(describe(run(facade->cancelOrder(old))), "ok true");
}

TEST_F(ConfirmedOrderTest, APageThatWentAwayHearsNothing) {
  bool mounted = false;
  std::vector<std::string> shown;
  ConfirmedOrderPage page{.isMounted = [&] { return mounted; },
                          .isCurrentRoute = {},
                          .ownCheck = {},
                          .showConflictDialog = {},
                          .onStage = [&](ConfirmedOrderStage stage) { shown.emplace_back(testing::stageName(stage)); }};
  const std::size_t sent = requestCount();
  EXPECT_EQ(describeOrder(run(runConfirmedOrder(*facade, quote(), page))), "ok -");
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

// A page left while the flow waits for the panel: whatever the answer, the flow drops it, also
// where the answer would have been a failure; what was not yet sent is never sent.
TEST_F(ConfirmedOrderTest, APageLeftDuringAReadHearsNothingAndSendsNoWrite) {
  const struct {
    const char* what;
    const char* route;
    bool priceMoved;
    bool pending;
  } cases[] = {
      {"the plan read, with a price that moved", kPlansRoute, true, false},
      {"the plan read, with the quote standing", kPlansRoute, false, false},
      {"the order list", kOrdersRoute, false, false},
      {"the plan read before the old order is cancelled", kPlansRoute, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    freshPanel();
    if (c.priceMoved) server->shop().setPlanPrice(2, "year_price", 40900);
    if (c.pending) pendingOrder(1, "month_price", 1990);
    server->addFaults(QString::fromLatin1(c.route), {Fault::delayed(std::chrono::milliseconds(200))});
    auto standing = std::make_shared<bool>(true);
    const ConfirmedOrderQuote q = quote();
    TaskProbe<XbResult<std::optional<std::string>>> flow(facade->confirmOrder(
        q, [](ConfirmedOrderConflict) -> QCoro::Task<bool> { co_return true; }, [standing] { return *standing; }));
    ASSERT_TRUE(processEventsUntil([&] { return sentTo(c.route) == 1; }, korvel::testing::kSafetyTimeout));
    *standing = false;
    ASSERT_TRUE(processEventsUntil([&] { return flow.done(); }, korvel::testing::kSafetyTimeout));
    EXPECT_EQ(describeOrder(flow.get()), "ok -");
    EXPECT_EQ(sentTo(kSaveRoute), 0U);
    EXPECT_EQ(sentTo(kCancelRoute), 0U);
  }
}

}  // namespace
}  // namespace korvel::xboard
