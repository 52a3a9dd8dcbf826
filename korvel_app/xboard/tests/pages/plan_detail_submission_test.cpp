#include "korvel_app/xboard/tests/pages/plan_detail_fixture.h"
#include "korvel_app/xboard/widgets/xb_dialogs.h"
#include "korvel_app/xboard/widgets/xb_existing_order_dialog.h"

namespace korvel::xboard::plandetailtest {
namespace {

using korvel::testing::TaskProbe;

XbResult<XbDomainSubscription> read(XbDomainSubscription s) {
  return XbResult<XbDomainSubscription>(XbSuccess<XbDomainSubscription>{std::move(s)});
}
OrderResult ordered(std::optional<std::string> tradeNo) {
  return OrderResult(XbSuccess<std::optional<std::string>>{std::move(tradeNo)});
}

ConfirmedOrderConflict conflictWith(const ConfirmedOrderQuote& quote, bool same) {
  return {.sameSelection = same,
          .quote = quote,
          .pendingPlanName = same ? quote.planName : "基础套餐",
          .pendingPeriod = same ? quote.period : P::monthly,
          .pendingAmount = same ? quote.payableAmount : 1990};
}

struct Submission : PlanDetailFixture {
  // The content of the open panel dialog of type D, once it has come in.
  template <class D>
  D* dialog() {
    settle();
    if (const std::optional<XbOpenSheet> open = xbOpenSheetIn(&window))
      for (QWidget* child : open->frame->findChildren<QWidget*>())
        if (auto* d = dynamic_cast<D*>(child)) return d;
    return nullptr;
  }
  void submit() {
    clearToast();
    click(page->submitButton());
  }
};

TEST_F(Submission, OneTapMakesOneOrderWithTheFrozenQuoteAndOpensItsPaymentPage) {
  show();
  applyCoupon(coupon(2, 15, kNow.add(std::chrono::hours(1))));
  doubleClick(page->submitButton());
  EXPECT_TRUE(page->submitting());
  EXPECT_EQ(page->submitButton()->props().busyLabel, QStringLiteral("正在核对当前套餐…"));
  EXPECT_FALSE(page->backButton()->actionEnabled());
  EXPECT_FALSE(page->checkButton()->actionEnabled());
  // Period taps and "取消" rest while it runs.
  click(option(P::monthly));
  click(page->clearButton());
  EXPECT_TRUE(option(P::yearly)->isSelected());
  EXPECT_TRUE(page->appliedCoupon());
  EXPECT_EQ(service->subscriptionCalls, 1);
  answerSubscription(read(subscriptionOf(std::nullopt, std::nullopt, 0)));
  click(page->submitButton());
  ASSERT_EQ(orders.size(), 1U);
  EXPECT_EQ(service->subscriptionCalls, 1);
  const ConfirmedOrderQuote& q = orders[0].quote;
  EXPECT_EQ(q.planId, 7);
  EXPECT_EQ(q.planName, "专业套餐");
  EXPECT_EQ(q.period, P::yearly);
  EXPECT_EQ(q.listPrice, 10000);
  EXPECT_EQ(q.payableAmount, 8500);
  EXPECT_EQ(q.couponCode, "SAVE");
  EXPECT_EQ(q.couponEndsAt, kNow.add(std::chrono::hours(1)));
  EXPECT_FALSE(q.subscription.hasActivePlan);
  EXPECT_EQ(page->submitButton()->props().busyLabel, QStringLiteral("正在核对订单…"));
  // The service's stages show on the button.
  orders[0].onStage(ConfirmedOrderStage::cancelling);
  settle();
  EXPECT_EQ(page->submitButton()->props().busyLabel, QStringLiteral("正在取消旧订单…"));
  orders[0].onStage(ConfirmedOrderStage::verifying);
  settle();
  EXPECT_EQ(page->submitButton()->props().busyLabel, QStringLiteral("正在创建订单…"));
  answerOrder(ordered("T100"));
  EXPECT_EQ(paymentPages, std::vector<std::string>{"T100"});
  EXPECT_TRUE(onTop("payment-page"));
  EXPECT_EQ(navigator->depth(), 2);
  EXPECT_FALSE(page);
}

TEST_F(Submission, ACouponThatRanOutBeforeTheTapIsDroppedAndNothingIsSent) {
  show();
  applyCoupon(coupon(1, 500, kNow.add(std::chrono::minutes(1))));
  ASSERT_TRUE(page->appliedCoupon());
  now = kNow.add(std::chrono::minutes(2));
  submit();
  EXPECT_EQ(toast(), QStringLiteral("优惠码已过期，请重新验证。"));
  EXPECT_FALSE(page->appliedCoupon());
  EXPECT_FALSE(page->submitting());
  EXPECT_EQ(service->subscriptionCalls, 0);
  EXPECT_TRUE(orders.empty());
}

TEST_F(Submission, APlanBoughtElsewhereMeanwhileAsksAgain) {
  struct Case {
    const char* name;
    bool renewal;
    std::optional<std::int64_t> currentPlanId;
    XbDomainSubscription now;
    // None: no question.
    std::optional<QString> confirmLabel;
  };
  const Case cases[] = {
      {"another plan was bought", false, std::nullopt, subscriptionOf(9, "基础套餐"), QStringLiteral("确认更换")},
      {"the same plan was bought", false, std::nullopt, subscriptionOf(7, "专业套餐"), QStringLiteral("确认续费")},
      {"the renewed plan stands", true, 7, subscriptionOf(7, "专业套餐"), std::nullopt},
      {"the plan has run out", false, std::nullopt,
       subscriptionOf(9, "基础套餐", 100, kNow.add(-std::chrono::hours(1))), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool agree : {false, true}) {
      show(standardPlan(), P::yearly, c.renewal, c.currentPlanId);
      submit();
      answerSubscription(read(c.now));
      auto* asked = dialog<XbPlanConfirmation>();
      if (!c.confirmLabel) {
        EXPECT_FALSE(asked);
        EXPECT_EQ(orders.size(), 1U);
      } else {
        ASSERT_TRUE(asked);
        EXPECT_EQ(asked->actions()->confirmButton()->props().label, *c.confirmLabel);
        EXPECT_EQ(asked->isChange(), *c.confirmLabel == QStringLiteral("确认更换"));
        EXPECT_TRUE(orders.empty());
        click(agree ? static_cast<QWidget*>(asked->actions()->confirmButton()) : asked->actions()->cancelButton());
        EXPECT_EQ(orders.size(), agree ? 1U : 0U);
        EXPECT_EQ(page->submitting(), agree);
        EXPECT_EQ(toast(), QString());
      }
      if (!orders.empty()) answerOrder(ordered(std::nullopt));
      orders.clear();
      delete navigator;
      navigator = nullptr;
      settle();
    }
  }
}

TEST_F(Submission, AnUnpaidOrderIsReplacedOnlyWithTheUsersConsent) {
  for (const bool consent : {false, true}) {
    SCOPED_TRACE(consent);
    show();
    submit();
    answerSubscription(read(subscriptionOf(std::nullopt, std::nullopt, 0)));
    ASSERT_EQ(orders.size(), 1U);
    orders[0].onStage(ConfirmedOrderStage::awaitingConfirmation);
    TaskProbe<bool> asking(orders[0].ask(conflictWith(orders[0].quote, !consent)));
    auto* question = dialog<detail::ExistingOrderDialog>();
    ASSERT_TRUE(question);
    EXPECT_EQ(page->submitButton()->props().busyLabel, QStringLiteral("等待确认旧订单…"));
    EXPECT_TRUE(question->texts().contains(consent ? QStringLiteral("本次选择与原订单不同")
                                                   : QStringLiteral("本次套餐和周期与原订单相同。")));
    click(consent ? static_cast<QWidget*>(question->actions()->confirmButton()) : question->actions()->cancelButton());
    ASSERT_TRUE(asking.done());
    // No old order is cancelled without "取消旧单并下单".
    EXPECT_EQ(asking.get(), consent);
    answerOrder(ordered(consent ? std::optional<std::string>("T200") : std::nullopt));
    EXPECT_EQ(toast(), QString());
    if (consent) {
      EXPECT_EQ(paymentPages, std::vector<std::string>{"T200"});
      EXPECT_TRUE(onTop("payment-page"));
    } else {
      EXPECT_TRUE(paymentPages.empty());
      ASSERT_TRUE(page);
      EXPECT_FALSE(page->submitting());
      EXPECT_EQ(page->submitButton()->props().label, QStringLiteral("提交订单"));
    }
    delete navigator;
    navigator = nullptr;
    settle();
  }
}

TEST_F(Submission, AnUnconfirmedOutcomeLeadsToTheOrderListAndAFailureSaysSo) {
  show();
  submit();
  answerSubscription(read(subscriptionOf(std::nullopt)));
  answerOrder(OrderResult(XbFailure{std::make_shared<XbBusiness>("套餐已售罄", panelkit::BusinessErrorKind::generic)}));
  EXPECT_TRUE(toast().startsWith(QStringLiteral("提交订单失败：")));
  EXPECT_FALSE(page->submitting());
  EXPECT_EQ(orderLists, 0);
  submit();
  answerSubscription(read(subscriptionOf(std::nullopt)));
  const std::string unclear = "下单结果尚未确认，请核对“我的订单”，不要重复下单。";
  answerOrder(OrderResult(XbFailure{std::make_shared<XbUnconfirmed>(unclear, "createOrder")}));
  EXPECT_EQ(toast(), QString::fromStdString(unclear));
  EXPECT_EQ(orderLists, 1);
  EXPECT_TRUE(onTop("order-list"));
  EXPECT_TRUE(paymentPages.empty());
}

TEST_F(Submission, AFailedSubscriptionReadStopsBeforeAnyOrder) {
  show();
  submit();
  answerSubscription(XbResult<XbDomainSubscription>(XbFailure{std::make_shared<XbServer>("", 502)}));
  EXPECT_EQ(toast(), QStringLiteral("无法核对当前套餐：服务异常，请稍后重试"));
  EXPECT_TRUE(orders.empty());
  EXPECT_FALSE(page->submitting());
}

TEST_F(Submission, LeavingThePageMidFlowDropsTheAnswer) {
  // Left while the subscription is read, and while the order is made.
  for (const bool duringOrder : {false, true}) {
    SCOPED_TRACE(duringOrder);
    show();
    submit();
    if (duringOrder) {
      answerSubscription(read(subscriptionOf(std::nullopt)));
      ASSERT_EQ(orders.size(), 1U);
    }
    navigator->pop();
    settle();
    EXPECT_EQ(navigator->depth(), 1);
    if (duringOrder) {
      EXPECT_FALSE(orders[0].isActive());
      answerOrder(ordered("T300"));
    } else {
      answerSubscription(read(subscriptionOf(std::nullopt)));
      EXPECT_TRUE(orders.empty());
    }
    EXPECT_TRUE(paymentPages.empty());
    EXPECT_EQ(orderLists, 0);
    EXPECT_EQ(toast(), QString());
    EXPECT_EQ(navigator->depth(), 1);
    delete navigator;
    navigator = nullptr;
    settle();
  }
}

TEST_F(Submission, OfflineTheSubmitActionRests) {
  show();
  offline = true;
  container.invalidate(isOfflineProvider);
  settle();
  EXPECT_EQ(page->submitButton()->look(), XbGradientAction::Look::disabled);
  submit();
  EXPECT_EQ(service->subscriptionCalls, 0);
}

}  // namespace
}  // namespace korvel::xboard::plandetailtest
