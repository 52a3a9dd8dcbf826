// The shop tab over reads the test answers: what it shows for each state of the catalog and the
// account, the notice's refresh, shop intents, and the purchase road under real clicks.

#include <gtest/gtest.h>

#include <QScrollArea>
#include <QScrollBar>

#include "korvel_app/xboard/shell/tabs/shop/tests/shop_fixture.h"
#include "korvel_app/xboard/shell/widgets/xb_content_header.h"
#include "korvel_app/xboard/widgets/xb_components.h"
#include "korvel_app/xboard/widgets/xb_kit.h"
#include "korvel_app/xboard/widgets/xb_states.h"

namespace korvel::xboard::shoptest {
namespace {

using View = ShopTab::View;

QString noticeTitle(const ShopTab& tab) { return tab.notice() ? tab.notice()->title : QString(); }

TEST(ShopLayoutTest, TwoColumnsFrom700AndAColumnOfAtMost968) {
  const struct Case {
    double width;
    double content;
    double card;
  } cases[] = {
      {20, 0, 0}, {560, 528, 528}, {699.9, 667.9, 667.9}, {700, 668, 328}, {1000, 968, 478}, {1280, 968, 478},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(shopContentWidth(c.width), c.content) << c.width;
    EXPECT_DOUBLE_EQ(shopCardWidth(c.width), c.card) << c.width;
  }
}

TEST_F(ShopFixture, APullAtTheTopReadsTheCatalogAgainButNotTheAccount) {
  show({560, 700});
  const int catalogReads = member.calls, accountReads = account.calls;
  QWidget* viewport = tab->scrollArea()->viewport();
  const QPoint from = viewport->rect().center() - QPoint(0, 200);
  QTest::mousePress(viewport, Qt::LeftButton, {}, from);
  for (int dy = 10; dy <= 200; dy += 10) QTest::mouseMove(viewport, from + QPoint(0, dy));
  QTest::mouseRelease(viewport, Qt::LeftButton, {}, from + QPoint(0, 200));
  settle();
  EXPECT_EQ(member.calls, catalogReads + 1);
  EXPECT_EQ(account.calls, accountReads);
  EXPECT_EQ(tab->cards().size(), 2u);
}

TEST_F(ShopFixture, WhileTheCatalogLoadsTheTabShowsThreeOrFourSkeletons) {
  member.hold = true;
  show({1000, 900});
  EXPECT_EQ(tab->view(), View::placeholder);
  EXPECT_EQ(tab->skeletonCount(), 4);
  window.resize(560, 900);
  navigator->setGeometry(window.rect());
  settle();
  EXPECT_EQ(tab->skeletonCount(), 3);
  EXPECT_TRUE(tab->cards().empty());
  member.release();
  settle();
  EXPECT_EQ(tab->view(), View::catalog);
  EXPECT_EQ(tab->cards().size(), 2u);
  EXPECT_EQ(card(1)->y(), card(2)->y() - card(1)->height() - 12) << "one column at 560";
  window.resize(1000, 900);
  navigator->setGeometry(window.rect());
  settle();
  EXPECT_EQ(card(1)->y(), card(2)->y()) << "two columns from 700";
  EXPECT_EQ(card(1)->width(), card(2)->width());
}

TEST_F(ShopFixture, AGuestsPurchaseOpensOnlyTheSignInSheet) {
  signedIn = false;
  show();
  ASSERT_EQ(tab->view(), View::catalog);
  EXPECT_EQ(member.calls, 0);
  EXPECT_EQ(guest.calls, 1);
  ASSERT_TRUE(card(2));
  EXPECT_EQ(card(2)->purchaseLabel(), QStringLiteral("购买 专业套餐"));
  click(card(2)->purchaseButton());
  EXPECT_EQ(logins, 1);
  EXPECT_EQ(confirmation(), nullptr);
  EXPECT_TRUE(opened.empty());
}

TEST_F(ShopFixture, SignedInWithTheAccountLoadingTheCardsShowButNothingCanBeBought) {
  account.hold = true;
  show();
  ASSERT_EQ(tab->view(), View::catalog);
  EXPECT_EQ(tab->progressLabel(), QStringLiteral("正在同步套餐资料"));
  EXPECT_FALSE(tab->purchasesEnabled());
  // Its bar runs on the frames only while it is on screen: hidden with its tab, it takes none.
  XbShimmerTicker& ticker = XbShimmerTicker::instance();
  EXPECT_TRUE(ticker.isTicking());
  tab->hide();
  settle();
  EXPECT_FALSE(ticker.isTicking());
  tab->show();
  settle();
  EXPECT_TRUE(ticker.isTicking());
  click(card(2)->purchaseButton());
  EXPECT_EQ(confirmation(), nullptr);
  EXPECT_TRUE(opened.empty());
  account.release();
  settle();
  EXPECT_TRUE(tab->progressLabel().isEmpty());
  EXPECT_TRUE(tab->purchasesEnabled());
}

TEST_F(ShopFixture, OfflineTheLastCatalogStaysWithAnInertNotice) {
  show();
  ASSERT_EQ(tab->cards().size(), 2u);
  setOffline(true);
  EXPECT_EQ(tab->cards().size(), 2u);
  ASSERT_TRUE(tab->notice());
  EXPECT_EQ(*tab->notice(), (ShopTab::Notice{QStringLiteral("商店未同步"),
                                             QStringLiteral("当前显示上次价格。请检查网络连接后刷新。"),
                                             QStringLiteral("刷新"), false}));
  EXPECT_FALSE(tab->purchasesEnabled());
  EXPECT_FALSE(card(1)->purchaseEnabled());
}

TEST_F(ShopFixture, FailuresNameWhatFailedAndOnlyTransientOnesKeepTheLastCatalog) {
  const struct Case {
    const char* name;
    std::exception_ptr catalog;
    std::exception_ptr account;
    std::size_t cards;
    const char* title;
    const char* message;
  } cases[] = {
      {"permanent catalog failure", serverFailure(422), nullptr, 0, "价格同步失败", "刷新后再选购套餐。"},
      {"transient catalog failure", serverFailure(503), nullptr, 2, "价格同步失败", "当前显示上次价格。刷新后再选购套餐。"},
      {"both fail", serverFailure(503), serverFailure(503), 2, "价格和套餐资料同步失败",
       "当前显示上次价格。刷新后再选购套餐。"},
      {"account only", nullptr, serverFailure(500), 2, "套餐资料同步失败", "刷新后再选购套餐。"},
  };
  show();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    member.error = nullptr;
    account.error = nullptr;
    container.invalidate(userProfileProvider);
    container.invalidate(shopCatalogSourcesProvider);
    settle();
    ASSERT_EQ(tab->cards().size(), 2u);
    member.error = c.catalog;
    account.error = c.account;
    container.invalidate(shopCatalogSourcesProvider);
    container.invalidate(userProfileProvider);
    settle();
    EXPECT_EQ(tab->cards().size(), c.cards);
    EXPECT_EQ(noticeTitle(*tab), QString::fromUtf8(c.title));
    ASSERT_TRUE(tab->notice());
    EXPECT_EQ(tab->notice()->message, QString::fromUtf8(c.message));
    EXPECT_TRUE(tab->notice()->actionEnabled);
  }
}

TEST_F(ShopFixture, TheNoticesRefreshReadsTheFailedCatalogOnceAndSaysSoMeanwhile) {
  member.error = serverFailure(503);
  show();
  ASSERT_EQ(noticeTitle(*tab), QStringLiteral("价格同步失败"));
  const int before = member.calls;
  member.hold = true;
  member.error = nullptr;
  click(tab->findChild<QWidget*>(QStringLiteral("shop-notice")));
  EXPECT_EQ(member.calls, before + 1);
  EXPECT_EQ(noticeTitle(*tab), QStringLiteral("正在同步商店"));
  EXPECT_EQ(tab->notice()->actionLabel, QStringLiteral("正在刷新…"));
  EXPECT_FALSE(tab->notice()->actionEnabled);
  tab->refreshFailed();
  settle();
  EXPECT_EQ(member.calls, before + 1) << "one refresh at a time";
  member.release();
  settle();
  EXPECT_EQ(tab->notice(), std::nullopt);
  EXPECT_EQ(tab->cards().size(), 2u);
}

TEST_F(ShopFixture, BecomingActiveReadsTheCatalogAgainOnlyOnceItsCacheEntryIsStale) {
  show();
  ASSERT_EQ(member.calls, 1);
  const auto switchBack = [this] {
    state.active = false;
    handOver();
    state.active = true;
    handOver();
  };
  switchBack();
  EXPECT_EQ(member.calls, 1) << "the cached catalog is still fresh";
  clock.advance(std::chrono::hours(24) + std::chrono::seconds(1));
  switchBack();
  EXPECT_EQ(member.calls, 2);
  EXPECT_EQ(tab->cards().size(), 2u);
}

TEST_F(ShopFixture, AStaleCatalogWaitsForTheBootstrapAndANetworkInterface) {
  signedIn = false;
  show();
  ASSERT_EQ(guest.calls, 1);
  const auto switchBack = [this] {
    state.active = false;
    handOver();
    state.active = true;
    handOver();
  };
  clock.advance(std::chrono::hours(24) + std::chrono::seconds(1));
  container.read(interfaceUnavailableProvider.notifier())->set(true);
  switchBack();
  EXPECT_EQ(guest.calls, 1) << "no network interface";
  container.read(interfaceUnavailableProvider.notifier())->set(false);
  container.read(bootstrapReadyProvider.notifier())->set(false);
  settle();
  switchBack();
  EXPECT_EQ(guest.calls, 1) << "before the bootstrap";
  container.read(bootstrapReadyProvider.notifier())->set(true);
  settle();
  switchBack();
  EXPECT_EQ(guest.calls, 2) << "the public catalog's entry was stale";
  EXPECT_EQ(member.calls, 0);
}

TEST_F(ShopFixture, TheNetworkComingBackReadsOnlyTransientFailuresAgain) {
  const auto recover = [this] {
    container.read(networkRecoveryProvider.notifier())->bump();
    settle();
  };
  member.error = serverFailure(422);
  account.error = serverFailure(503);
  show();
  const int catalogReads = member.calls, accountReads = account.calls;
  recover();
  EXPECT_EQ(member.calls, catalogReads) << "a permanent failure is left alone";
  EXPECT_EQ(account.calls, accountReads + 1);

  member.error = serverFailure(503);
  container.invalidate(shopCatalogSourcesProvider);
  settle();
  member.error = nullptr;
  account.error = nullptr;
  const int before = member.calls;
  recover();
  EXPECT_EQ(member.calls, before + 1);
  EXPECT_EQ(tab->cards().size(), 2u);
  EXPECT_EQ(tab->notice(), std::nullopt);
}

// The title a visible widget of the tab shows, and where its bottom edge lies in the tab.
std::optional<std::pair<QString, int>> shownTitle(const ShopTab& tab) {
  // Neither has a meta-object of its own: findChildren would match any widget.
  for (QWidget* child : tab.findChildren<QWidget*>()) {
    if (!child->isVisible()) continue;
    if (auto* header = dynamic_cast<XbContentHeader*>(child))
      return std::pair(header->title(), header->mapTo(&tab, QPoint(0, header->height())).y());
    if (auto* title = dynamic_cast<XbScreenTitle*>(child))
      return std::pair(title->text(), title->mapTo(&tab, QPoint(0, title->height())).y());
  }
  return std::nullopt;
}

TEST_F(ShopFixture, TheTabIsTitledAboveItsCardsWideAndNarrowAsTheOtherTabsAre) {
  show({1280, 900});
  auto title = shownTitle(*tab);
  ASSERT_TRUE(title);
  EXPECT_EQ(title->first, QStringLiteral("商店"));
  ASSERT_FALSE(tab->cards().empty());
  const int wideCards = tab->cards().front()->mapTo(tab, QPoint()).y();
  EXPECT_GE(wideCards, title->second + 8);

  state.narrow = true;
  window.resize(560, 900);
  navigator->setGeometry(window.rect());
  handOver();
  title = shownTitle(*tab);
  ASSERT_TRUE(title);
  EXPECT_EQ(title->first, QStringLiteral("商店"));
  ASSERT_FALSE(tab->cards().empty());
  EXPECT_GE(tab->cards().front()->mapTo(tab, QPoint()).y(), title->second + 8);
}

TEST_F(ShopFixture, AnEmptyCatalogSaysThereIsNothingToBuy) {
  member.value = List<PlanItem>{plan(5, "白送", {price(XbPlanPeriod::monthly, 0)})};
  show();
  EXPECT_EQ(tab->view(), View::empty);
  const auto title = shownTitle(*tab);
  ASSERT_TRUE(title);
  EXPECT_EQ(title->first, QStringLiteral("商店"));
}

TEST_F(ShopFixture, WithoutAChoiceAMonthlyAndYearlyPlanOpensOnTheYearlyPrice) {
  account.value->planId = std::nullopt;
  show();
  ASSERT_TRUE(card(1));
  EXPECT_EQ(card(1)->priceText(), QStringLiteral("¥19.90  / 月"));
  click(card(1)->purchaseButton());
  EXPECT_EQ(confirmation(), nullptr) << "no current plan, no question";
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].period, XbPlanPeriod::yearly);
  EXPECT_FALSE(opened[0].renewal);
  EXPECT_TRUE(detailOpen());
  EXPECT_FALSE(tab->purchasesEnabled()) << "one purchase at a time";
  navigator->pop();
  settle();
  EXPECT_TRUE(tab->purchasesEnabled());

  // A chosen period goes as chosen, and the card shows its price.
  click(card(2)->chip(XbPlanPeriod::monthly));
  click(card(1)->chip(XbPlanPeriod::monthly));
  EXPECT_EQ(card(1)->priceText(), QStringLiteral("¥19.90  / 月"));
  click(card(1)->purchaseButton());
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[1].period, XbPlanPeriod::monthly);
}

TEST_F(ShopFixture, TheCurrentPlanAsksForARenewalAnotherForAChange) {
  show();
  ASSERT_EQ(card(1)->purchaseLabel(), QStringLiteral("续费 基础套餐"));
  click(card(1)->purchaseButton());
  XbPlanConfirmation* asked = confirmation();
  ASSERT_TRUE(asked);
  EXPECT_FALSE(asked->isChange());
  EXPECT_EQ(tab->confirmation(), asked);
  click(asked->actions()->cancelButton());
  EXPECT_EQ(confirmation(), nullptr);
  EXPECT_TRUE(opened.empty()) << "再想想 opens nothing";
  EXPECT_TRUE(tab->purchasesEnabled());

  click(card(2)->purchaseButton());
  asked = confirmation();
  ASSERT_TRUE(asked);
  EXPECT_TRUE(asked->isChange());
  // A second tap while the question stands does nothing (straight on the button: a tap in the
  // window would meet the dialog's barrier first).
  EXPECT_FALSE(card(1)->purchaseEnabled());
  QWidget* other = card(1)->purchaseButton();
  QTest::mouseClick(other, Qt::LeftButton, {}, other->rect().center());
  settle();
  EXPECT_EQ(confirmation(), asked);
  click(asked->actions()->confirmButton());
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].plan.id, 2);
  EXPECT_FALSE(opened[0].renewal);
  EXPECT_EQ(opened[0].currentPlanId, 1);
}

TEST_F(ShopFixture, AnExpiredPlanIsNoCurrentPlanAndANonRenewableOneCannotBeRenewed) {
  account.value->expiredAt = DateTime::fromSecondsSinceEpoch(1'000'000'000);
  member.value = List<PlanItem>{plan(1, "基础套餐", {price(XbPlanPeriod::monthly, 19.9)}, false),
                                plan(2, "专业套餐", {price(XbPlanPeriod::monthly, 39.9)})};
  show();
  EXPECT_EQ(card(1)->purchaseLabel(), QStringLiteral("当前套餐不可续费"));
  EXPECT_FALSE(card(1)->purchaseEnabled());
  EXPECT_EQ(card(2)->purchaseLabel(), QStringLiteral("购买 专业套餐"));
  click(card(2)->purchaseButton());
  EXPECT_EQ(confirmation(), nullptr);
  EXPECT_EQ(opened.size(), 1u);
}

TEST_F(ShopFixture, SigningOutWithTheQuestionOpenClosesItAndOpensNothing) {
  show();
  click(card(2)->purchaseButton());
  ASSERT_TRUE(confirmation());
  setSignedIn(false);
  EXPECT_EQ(confirmation(), nullptr);
  EXPECT_TRUE(opened.empty());
  EXPECT_FALSE(tab->isOpening());
  EXPECT_FALSE(detailOpen());
}

TEST_F(ShopFixture, AnIntentScrollsToItsPlanAndHighlightsItsTitleOnce) {
  std::vector<PlanItem> many;
  for (int i = 1; i <= 12; ++i) many.push_back(plan(i, "套餐", {price(XbPlanPeriod::monthly, 10 + i)}));
  member.value = List<PlanItem>(many.begin(), many.end());
  show({560, 700});
  auto intent = std::make_shared<XbShopIntent>();
  intent->sessionGeneration = container.read(authStateProvider.notifier())->session()->sessionGeneration();
  intent->authenticated = true;
  intent->planId = 6;
  state.pendingIntent = intent;
  handOver();
  ASSERT_EQ(consumed.size(), 1u);
  EXPECT_EQ(consumed[0], intent);
  EXPECT_TRUE(card(6)->titleHighlighted());
  QScrollArea* scroll = tab->scrollArea();
  const int titleY = card(6)->title()->mapTo(scroll->widget(), QPoint(0, 0)).y();
  EXPECT_NEAR(titleY - scroll->verticalScrollBar()->value(), 0.08 * scroll->viewport()->height(), 1.5);

  // The same intent again is not applied again.
  scroll->verticalScrollBar()->setValue(0);
  state.pendingIntent = intent;
  handOver();
  EXPECT_EQ(consumed.size(), 1u);
  EXPECT_EQ(scroll->verticalScrollBar()->value(), 0);
}

}  // namespace
}  // namespace korvel::xboard::shoptest
