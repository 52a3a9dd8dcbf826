// The shop over the real facade and the stand-in panel, signed in: the catalog arrives, the
// plans without a price to buy stay out, and a purchase reaches the plan detail page.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "brisel_ui/routes/navigator.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/xboard/providers/auth_state_provider.h"
#include "korvel_app/xboard/providers/xboard_connectivity_provider.h"
#include "korvel_app/xboard/providers/xboard_providers.h"
#include "korvel_app/xboard/shell/tabs/shop/plan_card.h"
#include "korvel_app/xboard/shell/tabs/shop/shop_tab.h"
#include "korvel_app/xboard/tests/standin/signed_in_container.h"
#include "korvel_app/xboard/tests/widgets/panel_window.h"
#include "korvel_app/xboard/widgets/xb_theme.h"
#include "outside/panel/panel_server.h"
#include "panelkit/src/core/auth/token_storage.h"
#include "panelkit/tests/panel_test_support.h"
#include "platform/async/microtask.h"
#include "platform/container/container.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::xboard {
namespace {

using korvel::testing::runUntilComplete;
using models::XbPlanPeriod;
using namespace std::chrono_literals;

struct ShopStandIn : panelkit::testing::SignedInPanelTest {
  std::shared_ptr<panelkit::MemoryTokenStorage> tokens = std::make_shared<panelkit::MemoryTokenStorage>();
  std::unique_ptr<container::ProviderContainer> container;
  xbtest::ManualFrames frames;
  std::unique_ptr<QWidget> window;
  brisel::Navigator* navigator = nullptr;
  ShopTab* tab = nullptr;
  std::vector<XbPlanDetailRequest> opened;

  void SetUp() override {
    SignedInPanelTest::SetUp();
    container = testing::signedInContainer(
        *sdk, clock, tokens, {isOfflineProvider.overrideWithBuild([](container::Ref) { return false; })});
    frames.frames.setReducedMotion(true);
  }
  void TearDown() override {
    window.reset();
    for (int i = 0; i < 5; ++i) step();
    container.reset();
    SignedInPanelTest::TearDown();
  }
  void step() { xbtest::stepClockAndFrames(clock, frames); }
  bool waitFor(const std::function<bool()>& done) { return xbtest::stepUntil(clock, frames, done); }
};

TEST_F(ShopStandIn, ASignedInUserReachesThePlanDetailPage) {
  window = std::make_unique<QWidget>();
  window->setAttribute(Qt::WA_DontShowOnScreen);
  new brisel::Theme(window.get(), brisel::ThemeData::create({.brightness = brisel::Brightness::light}));
  tab = new ShopTab(*container, {.state = [] { return XbShopTabState{.active = true}; },
                                 .planDetailPage = [this](const XbPlanDetailRequest& request) {
                                   opened.push_back(request);
                                   return new QWidget;
                                 }});
  navigator = xbtest::showInNavigator(*window, tab, {1000, 900});
  ASSERT_TRUE(waitFor([&] { return tab->view() == ShopTab::View::catalog && tab->purchasesEnabled(); }));
  // The trial plan sells nothing above zero: two cards of three plans.
  ASSERT_EQ(tab->cards().size(), 2u);
  detail::PlanCard* basic = tab->card(1);
  ASSERT_TRUE(basic);
  EXPECT_EQ(basic->purchaseLabel(), QStringLiteral("购买 基础套餐"));
  EXPECT_EQ(basic->priceText(), QStringLiteral("¥19.90  / 月"));
  QWidget* button = basic->purchaseButton();
  xbtest::clickAt(*window, button->mapTo(window.get(), button->rect().center()));
  ASSERT_TRUE(waitFor([&] { return navigator->depth() == 2; }));
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].plan.id, 1);
  EXPECT_EQ(opened[0].period, XbPlanPeriod::yearly);
  EXPECT_FALSE(opened[0].renewal);
}

}  // namespace
}  // namespace korvel::xboard
