// The plan cards: which prices a plan is offered at, how a price and its period read, the
// button's label, and the chips and button under real clicks.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "korvel_app/xboard/shell/tabs/shop/plan_card.h"
#include "korvel_app/xboard/shell/tabs/shop/tests/shop_fixture.h"
#include "korvel_app/xboard/widgets/xb_components.h"

namespace korvel::xboard::shoptest {
namespace {

TEST(PlanOfferTest, OnlyWholeCentPricesAboveZeroAreOfferedOncePerPeriodInPeriodOrder) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct Case {
    const char* name;
    std::vector<PricePlan> prices;
    // (cents, period) offered; empty: no card.
    std::vector<std::pair<std::int64_t, XbPlanPeriod>> offered;
  } cases[] = {
      {"19.9 a month", {price(XbPlanPeriod::monthly, 19.9)}, {{1990, XbPlanPeriod::monthly}}},
      {"zero", {price(XbPlanPeriod::monthly, 0)}, {}},
      {"negative", {price(XbPlanPeriod::monthly, -1)}, {}},
      {"below a cent", {price(XbPlanPeriod::monthly, 0.001)}, {}},
      {"three decimals", {price(XbPlanPeriod::monthly, 19.999)}, {}},
      {"not a number", {price(XbPlanPeriod::monthly, nan)}, {}},
      {"two monthly prices: the first", {price(XbPlanPeriod::monthly, 19.9), price(XbPlanPeriod::monthly, 9.9)},
       {{1990, XbPlanPeriod::monthly}}},
      {"a reset price is never sold", {price(XbPlanPeriod::resetTraffic, 5), price(XbPlanPeriod::onetime, 30)},
       {{3000, XbPlanPeriod::onetime}}},
      {"sorted by period",
       {price(XbPlanPeriod::onetime, 30), price(XbPlanPeriod::yearly, 199), price(XbPlanPeriod::monthly, 19.9)},
       {{1990, XbPlanPeriod::monthly}, {19900, XbPlanPeriod::yearly}, {3000, XbPlanPeriod::onetime}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<PlanOffer> offer = PlanOffer::fromPlan(plan(7, "套餐", c.prices));
    if (c.offered.empty()) {
      EXPECT_EQ(offer, std::nullopt);
      continue;
    }
    ASSERT_TRUE(offer);
    EXPECT_EQ(offer->offers, c.offered);
  }
}

TEST(PlanCardTextTest, PricesPeriodsAndButtonLabels) {
  EXPECT_EQ(detail::planPriceText(1990), QStringLiteral("¥19.90"));
  EXPECT_EQ(detail::planPriceText(5), QStringLiteral("¥0.05"));
  EXPECT_EQ(detail::planPriceText(39900), QStringLiteral("¥399.00"));
  const std::pair<XbPlanPeriod, const char*> suffixes[] = {
      {XbPlanPeriod::monthly, "/ 月"},   {XbPlanPeriod::quarterly, "/ 季"},   {XbPlanPeriod::halfYearly, "/ 半年"},
      {XbPlanPeriod::yearly, "/ 年"},    {XbPlanPeriod::twoYearly, "/ 两年"}, {XbPlanPeriod::threeYearly, "/ 三年"},
      {XbPlanPeriod::onetime, "一次性"},
  };
  for (const auto& [period, suffix] : suffixes) EXPECT_EQ(detail::planPeriodSuffix(period), QString::fromUtf8(suffix));
  EXPECT_EQ(detail::planPurchaseLabel(QStringLiteral("基础"), true, false), QStringLiteral("续费 基础"));
  EXPECT_EQ(detail::planPurchaseLabel(QStringLiteral("基础"), false, false), QStringLiteral("购买 基础"));
  EXPECT_EQ(detail::planPurchaseLabel(QStringLiteral("基础"), true, true), QStringLiteral("当前套餐不可续费"));
  EXPECT_EQ(detail::planPeriodTone(XbPlanPeriod::monthly, false), brisel::Color(0xFFA82F24));
  EXPECT_EQ(detail::planPeriodTone(XbPlanPeriod::yearly, true), brisel::Color(0xFF9BBDED));
  EXPECT_EQ(detail::planPeriodTone(XbPlanPeriod::resetTraffic, false), brisel::Color(0xFF4C665E));
}

TEST(PlanCardTest, AChipTapNamesItsPeriodAndTheButtonRunsOnlyWithAnAction) {
  xbtest::PanelWindow w{{460, 700}};
  const PlanOffer offer =
      *PlanOffer::fromPlan(plan(3, "年卡", {price(XbPlanPeriod::monthly, 19.9), price(XbPlanPeriod::yearly, 199)}));
  std::vector<XbPlanPeriod> chosen;
  int presses = 0;
  auto* card = new detail::PlanCard({.offer = offer,
                                     .selected = offer.offers.front(),
                                     .onPeriodSelected = [&](XbPlanPeriod p) { chosen.push_back(p); },
                                     .onPurchase = [&] { ++presses; }},
                                    w.page);
  card->setGeometry(0, 0, 440, card->heightForWidth(440));
  card->show();
  QCoreApplication::processEvents();
  EXPECT_EQ(card->priceText(), QStringLiteral("¥19.90  / 月"));
  EXPECT_EQ(card->purchaseLabel(), QStringLiteral("购买 年卡"));
  ASSERT_EQ(card->chips().size(), 2u);
  QWidget* yearly = card->chip(XbPlanPeriod::yearly);
  xbtest::clickAt(w.window, yearly->mapTo(&w.window, yearly->rect().center()));
  EXPECT_EQ(chosen, std::vector{XbPlanPeriod::yearly});
  QWidget* button = card->purchaseButton();
  xbtest::clickAt(w.window, button->mapTo(&w.window, button->rect().center()));
  EXPECT_EQ(presses, 1);

  auto* blocked = new detail::PlanCard({.offer = offer, .selected = offer.offers.back(), .renewalBlocked = true}, w.page);
  blocked->setGeometry(0, 0, 440, blocked->heightForWidth(440));
  blocked->show();
  EXPECT_EQ(blocked->priceText(), QStringLiteral("¥199.00  / 年"));
  EXPECT_EQ(blocked->purchaseLabel(), QStringLiteral("当前套餐不可续费"));
  EXPECT_FALSE(blocked->purchaseEnabled());
}

}  // namespace
}  // namespace korvel::xboard::shoptest
