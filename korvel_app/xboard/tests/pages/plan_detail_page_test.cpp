#include <cmath>
#include <limits>

#include "brisel_ui/theme/theme.h"
#include "korvel_app/xboard/html/readable_color.h"
#include "korvel_app/xboard/models/plan_offer.h"
#include "korvel_app/xboard/tests/pages/plan_detail_fixture.h"
#include "korvel_app/xboard/widgets/xb_theme.h"

namespace korvel::xboard::plandetailtest {
namespace {

using brisel::Color;
using Body = PlanDetailPage::Body;

CouponResult answered(std::optional<CouponInfo> c) { return CouponResult(XbSuccess<std::optional<CouponInfo>>{c}); }

// ---- the money rules ----

TEST(PlanDetailRules, OffersOnlyWholeCentPricesAboveZeroInPeriodOrder) {
  EXPECT_EQ(amountToCents(19.99), 1999);
  EXPECT_EQ(amountToCents(19.999), std::nullopt);
  PlanItem plan = standardPlan();
  plan.prices = List<PricePlan>({{P::yearly, Real(100.0)},
                                 {P::monthly, Real(19.99)},
                                 {P::quarterly, Real(-3.0)},
                                 {P::halfYearly, Real(0.001)},
                                 {P::twoYearly, Real(0.0)},
                                 {P::resetTraffic, Real(5.0)},
                                 {P::onetime, Real(std::numeric_limits<double>::quiet_NaN())}});
  std::vector<P> periods;
  for (const PricePlan& p : detail::eligiblePlanPrices(plan)) periods.push_back(p.period);
  EXPECT_EQ(periods, (std::vector<P>{P::monthly, P::yearly}));
}

TEST(PlanDetailRules, SavingBadgesCompareWithTheMonthlyPrice) {
  const struct {
    std::optional<std::int64_t> monthly;
    P period;
    std::int64_t price;
    std::optional<int> saving;
  } cases[] = {
      {1000, P::yearly, 10000, 17},  // (12000 − 10000) × 100 ÷ 12000 = 16.7
      {1000, P::quarterly, 2700, 10},
      {1000, P::halfYearly, 6000, std::nullopt},  // no saving
      {1000, P::twoYearly, 30000, std::nullopt},  // dearer than monthly
      {1000, P::monthly, 1000, std::nullopt},
      {1000, P::onetime, 100, std::nullopt},
      {std::nullopt, P::yearly, 10000, std::nullopt},
      {0, P::yearly, 10000, std::nullopt},
      {1000, P::threeYearly, 18000, 50},
  };
  for (const auto& c : cases)
    EXPECT_EQ(detail::planSavingPercent(c.monthly, c.period, c.price), c.saving) << int(c.period) << " " << c.price;
  PlanItem noMonthly = standardPlan();
  noMonthly.prices = List<PricePlan>({{P::yearly, Real(100.0)}});
  EXPECT_EQ(detail::planMonthlyCents(noMonthly), std::nullopt);
  EXPECT_EQ(detail::planMonthlyCents(standardPlan()), 1000);
}

TEST(PlanDetailRules, CouponDiscountsStayWithinThePrice) {
  const struct {
    std::optional<CouponInfo> coupon;
    std::int64_t price;
    std::int64_t discount;
  } cases[] = {
      {coupon(2, 15), 1999, 299},  // 15 % of 19.99, truncated
      {coupon(1, 5000), 1999, 1999}, {coupon(1, 300), 1999, 300}, {coupon(2, 100), 1999, 1999},
      {coupon(3, 50), 1999, 0},      {std::nullopt, 1999, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(detail::couponDiscountCents(c.coupon, c.price), c.discount);
    EXPECT_GE(c.price - detail::couponDiscountCents(c.coupon, c.price), 0);
  }
}

TEST(PlanDetailRules, OnlyACouponOfAKnownKindAndStillValidIsUsable) {
  const struct {
    std::optional<CouponInfo> coupon;
    bool usable;
  } cases[] = {
      {coupon(2, 15), true},         {coupon(1, 500, kNow.add(1s)), true},
      {coupon(2, 101), false},       {coupon(3, 10), false},
      {coupon(1, 500, kNow), false}, {coupon(1, 500, kNow.add(-1s)), false},
      {coupon(1, -1), false},        {coupon(1, 500, std::nullopt, ""), false},
      {std::nullopt, false},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(detail::couponUsable(cases[i].coupon, kNow), cases[i].usable) << "case " << i;
}

TEST(PlanDetailRules, ContrastOnKeepsAReadableColourAndFallsBackAfterSixteenTries) {
  const Color white(0xFFFFFFFF), black(0xFF000000);
  EXPECT_EQ(contrastOn(Color(0xFF1D4ED8), white, black), Color(0xFF1D4ED8));
  // Moved toward the fallback until it reads.
  const Color moved = contrastOn(Color(0xFFFFB4A8), white, black);
  EXPECT_NE(moved, Color(0xFFFFB4A8));
  EXPECT_NE(moved, black);
  EXPECT_GE(html::contrastRatioOver(moved.toQColor(), white.toQColor()), 4.6);
  // A fallback as pale as the background never reads: the fallback itself.
  EXPECT_EQ(contrastOn(Color(0xFFFAFAFA), white, Color(0xFFF0F0F0)), Color(0xFFF0F0F0));
}

TEST(PlanDetailRules, EachStageHasItsButtonText) {
  EXPECT_EQ(detail::submitStageText(ConfirmedOrderStage::checking), QStringLiteral("正在核对订单…"));
  EXPECT_EQ(detail::submitStageText(ConfirmedOrderStage::awaitingConfirmation), QStringLiteral("等待确认旧订单…"));
  EXPECT_EQ(detail::submitStageText(ConfirmedOrderStage::cancelling), QStringLiteral("正在取消旧订单…"));
  EXPECT_EQ(detail::submitStageText(ConfirmedOrderStage::checkingCancellation), QStringLiteral("正在核实取消结果…"));
  EXPECT_EQ(detail::submitStageText(ConfirmedOrderStage::creating), QStringLiteral("正在创建订单…"));
  EXPECT_EQ(detail::submitStageText(ConfirmedOrderStage::verifying), QStringLiteral("正在创建订单…"));
}

// ---- the page ----

TEST_F(PlanDetailFixture, OffersThePeriodsWithTheirSavingsAndPreselectsTheShopsChoice) {
  show();
  ASSERT_EQ(page->body(), Body::checkout);
  ASSERT_EQ(page->periodOptions().size(), 4U);
  EXPECT_TRUE(option(P::yearly)->isSelected());
  EXPECT_FALSE(option(P::monthly)->isSelected());
  EXPECT_EQ(page->priceCents(), 10000);
  EXPECT_EQ(page->payableCents(), 10000);
  ASSERT_TRUE(option(P::yearly)->badgeRect());
  EXPECT_FALSE(option(P::monthly)->badgeRect());
  EXPECT_FALSE(option(P::onetime)->badgeRect());
  EXPECT_TRUE(option(P::quarterly)->badgeRect());
  EXPECT_EQ(page->scaffold()->title(), QStringLiteral("专业套餐"));
  EXPECT_EQ(page->submitButton()->props().label, QStringLiteral("提交订单"));
  // A click on another period selects it.
  click(option(P::quarterly));
  EXPECT_TRUE(option(P::quarterly)->isSelected());
  EXPECT_FALSE(option(P::yearly)->isSelected());
  EXPECT_EQ(page->priceCents(), 2700);
}

TEST_F(PlanDetailFixture, APeriodNoLongerOfferedLeavesOnlyTheWayBack) {
  for (const P period : {P::halfYearly, P::twoYearly, P::resetTraffic, P::threeYearly}) {
    show(standardPlan(), period);
    EXPECT_EQ(page->body(), Body::periodGone) << int(period);
    EXPECT_EQ(page->notice(), QStringLiteral("所选周期已不可购买，请返回重选。"));
    delete navigator;
    navigator = nullptr;
    settle();
  }
}

TEST_F(PlanDetailFixture, ARenewalHasItsOwnTitlesAndAWideWindowItsOwn) {
  show(standardPlan(), P::yearly, true, 7);
  EXPECT_EQ(page->scaffold()->title(), QStringLiteral("续费当前套餐"));
  EXPECT_EQ(page->submitButton()->props().label, QStringLiteral("确认续费"));
  delete navigator;
  navigator = nullptr;
  settle();
  show(standardPlan(), P::yearly, false, std::nullopt, {1280, 900});
  EXPECT_TRUE(page->isWide());
  EXPECT_EQ(page->scaffold()->title(), QStringLiteral("购买套餐"));
  EXPECT_EQ(page->scaffold()->maxWidth(), 1000.0);
}

TEST_F(PlanDetailFixture, BothLayoutsPlaceTheBlocksAsTheyShould) {
  show(standardPlan(), P::yearly, false, std::nullopt, {560, 1400});
  QWidget* periods = option(P::yearly)->parentWidget();
  QWidget* submit = page->submitButton();
  QWidget* field = page->couponSurface();
  const auto yIn = [this](QWidget* w) { return w->mapTo(page, QPoint(0, 0)).y(); };
  const auto xIn = [this](QWidget* w) { return w->mapTo(page, QPoint(0, 0)).x(); };
  // One column: periods, then the action bar, then the coupon.
  EXPECT_LT(yIn(periods), yIn(submit));
  EXPECT_LT(yIn(submit), yIn(field));
  // Wide: the periods on the left, the action bar and the coupon on the right,
  // 11 : 9.
  window.resize(1280, 900);
  navigator->setGeometry(window.rect());
  settle();
  ASSERT_TRUE(page->isWide());
  periods = option(P::yearly)->parentWidget();
  EXPECT_LT(xIn(periods), xIn(page->submitButton()));
  EXPECT_LT(yIn(page->submitButton()), yIn(page->couponSurface()));
  QWidget* left = page->leftColumn();
  QWidget* right = page->rightColumn();
  ASSERT_TRUE(left && right);
  EXPECT_TRUE(left->isAncestorOf(periods));
  EXPECT_TRUE(right->isAncestorOf(page->couponSurface()));
  EXPECT_NEAR(double(left->width()) / right->width(), 11.0 / 9.0, 0.02);
  EXPECT_EQ(right->x() - (left->x() + left->width()), PlanDetailPage::kColumnGap);
  // The wide options carry their badge inline.
  EXPECT_GE(option(P::yearly)->badgeRect()->top(), option(P::yearly)->boxRect().top());
}

TEST_F(PlanDetailFixture, ACouponTypedAndEnteredIsCheckedAndAppliedForThePeriod) {
  PlanItem plan = standardPlan();
  plan.prices = List<PricePlan>({{P::monthly, Real(19.99)}});
  show(plan, P::monthly);
  type(QStringLiteral("  SAVE15 "));
  pressEnter();
  ASSERT_EQ(coupons.size(), 1U);
  EXPECT_EQ(coupons[0].code, "SAVE15");
  EXPECT_EQ(coupons[0].planId, 7);
  EXPECT_EQ(coupons[0].period, P::monthly);
  EXPECT_TRUE(page->checkingCoupon());
  EXPECT_EQ(page->checkButton()->label(), QStringLiteral("正在验证…"));
  EXPECT_FALSE(page->checkButton()->actionEnabled());
  EXPECT_EQ(page->submitButton()->look(), XbGradientAction::Look::disabled);
  answerCoupon(answered(coupon(2, 15, std::nullopt, "SAVE15")));
  ASSERT_TRUE(page->appliedCoupon());
  EXPECT_EQ(page->discountCents(), 299);
  EXPECT_EQ(page->payableCents(), 1700);
  EXPECT_TRUE(page->clearButton()->isVisible());
  EXPECT_FALSE(page->couponMessage());
  EXPECT_EQ(page->checkButton()->label(), QStringLiteral("验证"));
  // "验证" checks again by a click.
  click(page->checkButton());
  EXPECT_EQ(coupons.size(), 1U);
  EXPECT_FALSE(page->appliedCoupon());
  answerCoupon(answered(coupon(1, 5000, std::nullopt, "SAVE15")));
  EXPECT_EQ(page->payableCents(), 0);
}

TEST_F(PlanDetailFixture, RefusedCouponsReadInvalid) {
  show();
  const std::optional<CouponInfo> refusals[] = {coupon(2, 101), coupon(3, 10), coupon(1, 100, kNow), std::nullopt};
  for (const auto& refusal : refusals) {
    click(page->checkButton());
    if (coupons.empty()) {
      type(QStringLiteral("SAVE"));
      click(page->checkButton());
    }
    answerCoupon(answered(refusal));
    EXPECT_FALSE(page->appliedCoupon());
    EXPECT_EQ(message(), QStringLiteral("优惠码无效"));
    // The frame takes the error colour while the message shows.
    EXPECT_NE(page->couponSurface()->outlineColor(), XbTokens::light.border);
    EXPECT_NE(page->couponSurface()->outlineColor(), kXbDefaultBrand);
  }
}

TEST_F(PlanDetailFixture, AnEditDropsTheAppliedCouponAndALateAnswerIsIgnored) {
  show();
  applyCoupon(coupon(2, 10));
  ASSERT_TRUE(page->appliedCoupon());
  QTest::keyClicks(page->couponField()->input(), QStringLiteral("X"));
  settle();
  EXPECT_FALSE(page->appliedCoupon());
  EXPECT_EQ(page->payableCents(), 10000);
  // The field rests while a check runs; a period picked meanwhile drops its
  // answer.
  pressEnter();
  ASSERT_EQ(coupons.size(), 1U);
  EXPECT_EQ(coupons[0].code, "SAVEX");
  EXPECT_FALSE(page->couponField()->isFieldEnabled());
  click(option(P::quarterly));
  EXPECT_FALSE(page->checkingCoupon());
  answerCoupon(answered(coupon(2, 50, std::nullopt, "SAVEX")));
  EXPECT_FALSE(page->appliedCoupon());
  EXPECT_FALSE(page->couponMessage());
  click(option(P::yearly));
  // So is one whose period the user changed meanwhile, and the change drops the
  // coupon.
  applyCoupon(coupon(2, 10));
  page->couponField()->setText(QString());
  applyCoupon(coupon(2, 10));
  ASSERT_TRUE(page->appliedCoupon());
  click(option(P::monthly));
  EXPECT_FALSE(page->appliedCoupon());
  EXPECT_EQ(page->priceCents(), 1000);
}

TEST_F(PlanDetailFixture, CancelOnTheAppliedLineEmptiesTheField) {
  show();
  applyCoupon(coupon(1, 300));
  ASSERT_TRUE(page->appliedCoupon());
  click(page->clearButton());
  EXPECT_FALSE(page->appliedCoupon());
  EXPECT_TRUE(page->couponField()->text().isEmpty());
  EXPECT_FALSE(page->clearButton()->isVisible());
  EXPECT_EQ(page->payableCents(), 10000);
}

TEST_F(PlanDetailFixture, AnEmptyCodeOrAnOfflineCheckSendsNothing) {
  show();
  click(page->checkButton());
  EXPECT_EQ(message(), QStringLiteral("请输入优惠码"));
  type(QStringLiteral("   "));
  pressEnter();
  EXPECT_EQ(message(), QStringLiteral("请输入优惠码"));
  EXPECT_TRUE(coupons.empty());
  type(QStringLiteral("SAVE"));
  offline = true;
  container.invalidate(isOfflineProvider);
  settle();
  EXPECT_EQ(page->submitButton()->look(), XbGradientAction::Look::disabled);
  click(page->checkButton());
  EXPECT_TRUE(coupons.empty());
  EXPECT_EQ(message(), QStringLiteral("网络异常，请检查网络后重试"));
  EXPECT_FALSE(page->checkingCoupon());
}

TEST_F(PlanDetailFixture, ARecoverableFailureIsCheckedAgainWhenTheNetworkComesBack) {
  show();
  type(QStringLiteral("SAVE"));
  pressEnter();
  answerCoupon(CouponResult(XbFailure{std::make_shared<XbServer>("", 503)}));
  EXPECT_EQ(message(), QStringLiteral("服务异常，请稍后重试"));
  recovery.set(1);
  settle();
  ASSERT_EQ(coupons.size(), 1U);
  answerCoupon(
      CouponResult(XbFailure{std::make_shared<XbBusiness>("coupon rejected", panelkit::BusinessErrorKind::generic)}));
  EXPECT_TRUE(page->couponMessage());
  // A refusal is no reason to ask again.
  recovery.set(2);
  settle();
  EXPECT_TRUE(coupons.empty());
}

TEST_F(PlanDetailFixture, AChangedSessionTurnsThePageInert) {
  show();
  applyCoupon(coupon(1, 100));
  // Another panel service object: the page is no longer its owner's.
  service = std::make_shared<testing::ScriptedService>();
  script(*service);
  container.invalidate(xboardServiceProvider);
  settle();
  EXPECT_EQ(page->body(), Body::sessionChanged);
  EXPECT_EQ(page->notice(), QStringLiteral("账号状态已变化，请返回后重新打开结算。"));
  delete navigator;
  navigator = nullptr;
  settle();
  // Signed out before it opened: the checkout shows, but nothing acts.
  signedIn = false;
  container.invalidate(authStateProvider);
  show();
  EXPECT_EQ(page->body(), Body::checkout);
  type(QStringLiteral("SAVE"));
  click(page->checkButton());
  EXPECT_TRUE(coupons.empty());
  EXPECT_EQ(message(), QStringLiteral("账号状态已变化，请登录后重新进入结算。"));
  click(page->submitButton());
  EXPECT_EQ(toast(), QStringLiteral("账号状态已变化，请登录后重新进入结算。"));
  EXPECT_EQ(service->subscriptionCalls, 0);
}

TEST_F(PlanDetailFixture, TheFieldFrameFollowsFocusAndMessages) {
  show();
  detail::CouponInputSurface* surface = page->couponSurface();
  EXPECT_GE(surface->height(), 44);
  EXPECT_EQ(surface->outlineWidth(), 1);
  EXPECT_EQ(surface->outlineColor(), XbTokens::light.border);
  click(page->couponField());
  EXPECT_TRUE(surface->focused());
  EXPECT_EQ(surface->outlineWidth(), 2);
  EXPECT_EQ(surface->outlineColor(), kXbDefaultBrand);
  EXPECT_EQ(page->checkButton()->width(), std::max(60, page->checkButton()->sizeHint().width()));
}

TEST_F(PlanDetailFixture, TheCouponSectionGrowsWithItsLines) {
  for (const int width : {560, 1280}) {
    SCOPED_TRACE(width);
    show(standardPlan(), P::yearly, false, std::nullopt, {width, 900});
    applyCoupon(coupon(2, 15));
    QWidget* card = page->couponSurface()->parentWidget()->parentWidget();
    EXPECT_GE(page->couponSurface()->height(), 44);
    EXPECT_GE(page->checkButton()->height(), 44);
    const QRect clear(page->clearButton()->mapTo(card, QPoint(0, 0)), page->clearButton()->size());
    EXPECT_TRUE(card->rect().contains(clear));
    delete navigator;
    navigator = nullptr;
    settle();
  }
}

TEST_F(PlanDetailFixture, ANewRequestForTheSamePlanChangesNothingAndAnotherStartsOver) {
  show();
  applyCoupon(coupon(1, 100));
  page->setRequest(standardPlan(), false, P::yearly, std::nullopt);
  settle();
  EXPECT_TRUE(page->appliedCoupon());
  page->setRequest(standardPlan(), false, P::quarterly, std::nullopt);
  settle();
  EXPECT_FALSE(page->appliedCoupon());
  EXPECT_EQ(page->selected()->period, P::quarterly);
  EXPECT_TRUE(option(P::quarterly)->isSelected());
}

}  // namespace
}  // namespace korvel::xboard::plandetailtest
