#include "korvel_app/xboard/pages/reset_traffic_page.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <deque>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "brisel_ui/routes/navigator.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/xboard/models/xb_domain_error.h"
#include "korvel_app/xboard/providers/auth_state_provider.h"
#include "korvel_app/xboard/providers/user_profile_provider.h"
#include "korvel_app/xboard/providers/xboard_connectivity_provider.h"
#include "korvel_app/xboard/providers/xboard_service_providers.h"
#include "korvel_app/xboard/shell/tabs/nodes/xb_reset_traffic.h"
#include "korvel_app/xboard/tests/providers/scripted_service.h"
#include "korvel_app/xboard/tests/widgets/panel_window.h"
#include "korvel_app/xboard/widgets/xb_components.h"
#include "korvel_app/xboard/widgets/xb_guards.h"
#include "korvel_app/xboard/widgets/xb_sheet.h"
#include "korvel_app/xboard/widgets/xb_toast.h"
#include "platform/async/completer.h"
#include "platform/container/container.h"
#include "platform/testsupport/manual_clock.h"

namespace korvel::xboard::resettest {
namespace {

using models::XbPlanPeriod;
using Row = ResetTrafficPage::Row;
using PlanRead = XbResult<List<PlanItem>>;
using OrderAnswer = XbResult<std::optional<std::string>>;

constexpr std::int64_t kPlan = 3;
constexpr std::int64_t kDayUs = 86'400'000'000;
// 2025-03-07 09:05 local.
const DateTime kNow = *DateTime::parse("2025-03-07T09:05:00");

QString q(const char* text) { return QString::fromUtf8(text); }

QString toast() {
  QWidget* shown = XbCenterToast::current();
  return shown ? shown->accessibleName() : QString();
}

XbDomainSubscription account(std::int64_t used = 850, std::int64_t total = 1000) {
  XbDomainSubscription s;
  s.email = "alice@example.com";
  s.uuid = std::string("uuid-a");
  s.planId = kPlan;
  s.planName = "基础套餐";
  s.totalBytes = total;
  s.usedBytes = used;
  s.expiredAt = kNow.add(std::chrono::microseconds(30 * kDayUs));
  s.nextResetAt = kNow.add(std::chrono::microseconds(3 * kDayUs));
  return s;
}

PlanItem plan(std::vector<PricePlan> prices, std::int64_t id = kPlan) {
  return PlanItem{.id = id,
                  .name = "目录套餐",
                  .renewable = true,
                  .description = std::nullopt,
                  .transferEnableGb = 100,
                  .prices = List<PricePlan>(std::move(prices))};
}

PlanRead plans(std::vector<PlanItem> items) {
  return PlanRead(XbSuccess<List<PlanItem>>{List<PlanItem>(std::move(items))});
}

PlanRead resetPrice(double yuan) {
  return plans({plan({PricePlan{XbPlanPeriod::monthly, 19.9}, PricePlan{XbPlanPeriod::resetTraffic, yuan}})});
}

template <class T>
XbResult<T> failure(std::shared_ptr<const XbDomainError> error) {
  return XbResult<T>(XbFailure{std::move(error)});
}

std::shared_ptr<const XbDomainError> server(int status) { return std::make_shared<XbServer>("下游忙", status); }

// The dialog opened by the shell's entry in a shown window with a navigator,
// over a panel service whose plan reads and order answers wait for the test.
struct ResetTrafficFixture : ::testing::Test {
  bool signedIn = true;
  bool offline = false;
  std::shared_ptr<testing::ScriptedService> service = std::make_shared<testing::ScriptedService>();
  std::optional<XbDomainSubscription> profile = account();
  bool profileFails = false;
  std::optional<async::Completer<void>> profileGate;
  int profileReads = 0;
  std::deque<async::Completer<PlanRead>> planReads;
  std::deque<async::Completer<OrderAnswer>> orders;
  std::vector<ConfirmedOrderQuote> quotes;
  std::vector<std::string> paymentPages;
  int orderLists = 0;

  korvel::testing::ManualClock clock;
  container::ProviderContainer container{
      {
          authStateProvider.overrideWithBuild([this](container::Ref, AuthStateHolder&) {
            return signedIn ? AuthState::authenticated : AuthState::unauthenticated;
          }),
          isOfflineProvider.overrideWithBuild([this](container::Ref) { return offline; }),
          xboardServiceProvider.overrideWithBuild(
              [this](container::Ref) -> std::shared_ptr<XboardService> { return service; }),
          userProfileProvider.overrideWithBuild([this](container::Ref) -> QCoro::Task<XbDomainSubscription> {
            ++profileReads;
            if (profileGate) {
              auto gate = *profileGate;
              co_await gate;
            }
            if (profileFails || !profile) throw XbServer("down", 503);
            co_return XbDomainSubscription(*profile);
          }),
      },
      nullptr,
      &clock};
  XbAppLifecycle lifecycle;
  XbRecoverySource recovery;

  xbtest::ManualFrames frames;
  QWidget window;
  QWidget* root = nullptr;
  brisel::Navigator* navigator = nullptr;
  QPointer<ResetTrafficPage> page;
  int made = 0;

  void SetUp() override {
    frames.frames.setReducedMotion(true);
    recovery.set(0);
    script(*service);
    setXbResetTrafficPage([this](XbResetTrafficArgs args) -> QWidget* {
      ++made;
      page = new ResetTrafficPage({.container = &container,
                                   .planId = args.planId.value_or(0),
                                   .planName = args.subscription.planName,
                                   .subscription = args.subscription,
                                   .eligible = args.eligible,
                                   .service = args.service,
                                   .revision = args.authGeneration,
                                   .paymentPage = [this](const std::string& tradeNo) -> QWidget* {
                                     paymentPages.push_back(tradeNo);
                                     auto* made = new QWidget;
                                     made->setObjectName(QStringLiteral("payment-page"));
                                     return made;
                                   },
                                   .orderListPage = [this]() -> QWidget* {
                                     ++orderLists;
                                     auto* made = new QWidget;
                                     made->setObjectName(QStringLiteral("order-list"));
                                     return made;
                                   },
                                   .recovery = &recovery,
                                   .lifecycle = &lifecycle,
                                   .now = [] { return kNow; }});
      return page;
    });
  }
  void TearDown() override {
    if (QWidget* shown = XbCenterToast::current()) delete shown;
    if (page) closeXbSheet(page);
    settle();
    delete navigator;
    navigator = nullptr;
    settle();
    setXbResetTrafficPage({});
  }

  void script(testing::ScriptedService& target) {
    target.onGetPlans = [this]() -> QCoro::Task<PlanRead> {
      planReads.emplace_back();
      auto answer = planReads.back().future();
      co_return co_await std::move(answer);
    };
    target.onConfirmOrder = [this](ConfirmedOrderQuote quote, ConflictQuestion, IsActive,
                                   StageCallback) -> QCoro::Task<OrderAnswer> {
      quotes.push_back(quote);
      orders.emplace_back();
      auto answer = orders.back().future();
      co_return co_await std::move(answer);
    };
  }

  void settle() {
    for (int i = 0; i < 6; ++i) xbtest::stepClockAndFrames(clock, frames);
  }
  void show() {
    if (navigator) return;
    window.setAttribute(Qt::WA_DontShowOnScreen);
    new brisel::Theme(&window, brisel::ThemeData::create({.brightness = brisel::Brightness::light}));
    root = new QWidget;
    navigator = xbtest::showInNavigator(window, root, {1000, 800});
    settle();
  }
  // The account read, then the entry as the shell runs it.
  void open() {
    show();
    container.read(userProfileProvider);
    ASSERT_TRUE(xbtest::stepUntil(clock, frames, [&] { return container.read(userProfileProvider).hasValue(); }));
    openResetTraffic(root, container);
    settle();
    ASSERT_TRUE(page);
  }
  void answerPlans(PlanRead result) {
    ASSERT_FALSE(planReads.empty());
    auto read = planReads.front();
    planReads.pop_front();
    read.complete(std::move(result));
    settle();
  }
  void answerOrder(OrderAnswer result) {
    ASSERT_FALSE(orders.empty());
    auto answer = orders.front();
    orders.pop_front();
    answer.complete(std::move(result));
    settle();
  }
  bool confirmEnabled() { return page->confirmButton()->look() == XbGradientAction::Look::gradient; }
  void click(QWidget* widget) {
    ASSERT_NE(widget, nullptr);
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    settle();
  }
  QWidget* shownNamed(const char* name) {
    for (QWidget* child : window.findChildren<QWidget*>(QString::fromUtf8(name)))
      if (child->isVisible()) return child;
    return nullptr;
  }
};

TEST(ResetTrafficShare, UsedShareHasOneDecimalAndStopsAtTheTotal) {
  const struct {
    std::int64_t used;
    std::int64_t total;
    const char* shown;
  } cases[] = {{800, 1000, "80.0"},
               {1000, 1000, "100.0"},
               {999, 1000, "99.9"},
               {875, 1000, "87.5"},
               {2000, 1000, "100.0"},
               {std::numeric_limits<std::int64_t>::max() - 1, std::numeric_limits<std::int64_t>::max(), "99.9"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    EXPECT_EQ(ResetTrafficPage::usedShareText(c.used, c.total), QString::fromUtf8(c.shown));
  }
}

TEST(ResetTrafficShare, TheOffersRuleIsExactIntegerArithmeticEvenNearTheTopOfTheRange) {
  constexpr std::int64_t top = std::numeric_limits<std::int64_t>::max();
  const struct {
    std::int64_t used;
    std::int64_t total;
    bool offered;
  } cases[] = {{80, 100, true},
               {79, 100, false},
               {100, 100, true},
               {4, 5, true},
               {3, 5, false},
               {0, 0, false},
               {-1, 100, false},
               {top, top, true},
               {7378697629483820645, top, false},
               {7378697629483820646, top, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.used) + "/" + std::to_string(c.total));
    XbDomainSubscription s = account(c.used, c.total);
    EXPECT_EQ(xbTrafficResetOffered(s), c.offered);
  }
  XbDomainSubscription noPlan = account(900, 1000);
  noPlan.planId.reset();
  EXPECT_FALSE(xbTrafficResetOffered(noPlan));
}

TEST_F(ResetTrafficFixture, APricedDialogShowsTheShareTheRowsAndAllowsConfirm) {
  open();
  EXPECT_EQ(page->usedText(), q("已用流量：85.0%"));
  EXPECT_EQ(page->rowValue(Row::price), q("查询中…"));
  EXPECT_TRUE(page->showsProgress());
  EXPECT_FALSE(confirmEnabled());
  answerPlans(resetPrice(12.5));
  EXPECT_EQ(page->rowValue(Row::expiry), q("剩余30天"));
  EXPECT_EQ(page->rowDetail(Row::expiry), q("2025-04-06 09:05"));
  EXPECT_EQ(page->rowValue(Row::nextReset), q("剩余3天"));
  EXPECT_EQ(page->rowDetail(Row::nextReset), q("2025-03-10 09:05"));
  EXPECT_EQ(page->rowValue(Row::price), q("¥12.50"));
  EXPECT_FALSE(page->showsProgress());
  EXPECT_EQ(page->statusText(), QString());
  EXPECT_EQ(page->messageText(), QString());
  EXPECT_EQ(page->noteText(), q("购买成功后，已用流量立即清零。重置包仅在下次自"
                                "动重置前有效，届时未用完的流量将清零。"));
  EXPECT_TRUE(confirmEnabled());
}

TEST_F(ResetTrafficFixture, TheAutomaticResetRowFollowsTheDateOrTheDayCount) {
  const struct {
    std::optional<std::int64_t> resetDay;
    const char* shown;
    bool ahead;
  } cases[] = {{0, "今天", true}, {3, "剩余 3 天", true}, {std::nullopt, "未提供", false}, {-1, "未提供", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    XbDomainSubscription s = account();
    s.nextResetAt.reset();
    s.resetDay = c.resetDay;
    profile = s;
    container.invalidate(userProfileProvider);
    open();
    answerPlans(resetPrice(12.5));
    EXPECT_EQ(page->rowValue(Row::nextReset), q(c.shown));
    EXPECT_EQ(page->rowDetail(Row::nextReset), QString());
    EXPECT_EQ(page->noteText(), c.ahead ? q("购买成功后，已用流量立即清零。重置包仅在下次自动重置"
                                            "前有效，届时未用完的流量将清零。")
                                        : q("购买成功后，已用流量立即清零。如有自动重置，届时未用"
                                            "完的流量将清零。"));
    closeXbSheet(page);
    settle();
  }
}

TEST_F(ResetTrafficFixture, ExpiryDecidesWhetherTheResetCanBeBought) {
  XbDomainSubscription noExpiry = account();
  noExpiry.expiredAt.reset();
  profile = noExpiry;
  open();
  answerPlans(resetPrice(12.5));
  EXPECT_EQ(page->rowValue(Row::expiry), q("长期有效"));
  EXPECT_EQ(page->rowDetail(Row::expiry), QString());
  EXPECT_TRUE(confirmEnabled());
  closeXbSheet(page);
  settle();

  XbDomainSubscription expired = account();
  expired.expiredAt = kNow.add(std::chrono::microseconds(-60'000'000));
  expired.nextResetAt = kNow.add(std::chrono::microseconds(-1));
  profile = expired;
  container.invalidate(userProfileProvider);
  open();
  answerPlans(resetPrice(12.5));
  EXPECT_EQ(page->rowValue(Row::expiry), q("已过期"));
  EXPECT_EQ(page->rowValue(Row::nextReset), q("重置时间已过"));
  EXPECT_EQ(page->expiredText(), q("当前套餐已过期，请续费或选购套餐。"));
  EXPECT_FALSE(confirmEnabled());
}

TEST_F(ResetTrafficFixture, OnlyOneExactResetPriceIsOffered) {
  const struct {
    const char* name;
    PlanRead answer;
    const char* price;
  } cases[] = {
      {"three decimals", resetPrice(12.345), "未提供"},
      {"negative", resetPrice(-1), "未提供"},
      {"two reset prices",
       plans({plan({PricePlan{XbPlanPeriod::resetTraffic, 5}, PricePlan{XbPlanPeriod::resetTraffic, 6}})}), "未提供"},
      {"no reset price", plans({plan({PricePlan{XbPlanPeriod::monthly, 19.9}})}), "未提供"},
      {"another plan only", plans({plan({PricePlan{XbPlanPeriod::resetTraffic, 5}}, 9)}), "未提供"},
      {"zero", resetPrice(0), "¥0.00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    open();
    answerPlans(c.answer);
    EXPECT_EQ(page->rowValue(Row::price), q(c.price));
    const bool priced = std::string(c.price) != "未提供";
    EXPECT_EQ(page->statusText(), priced ? QString() : q("当前套餐不支持单独购买流量重置包，或暂未提供有效价格。"));
    EXPECT_EQ(confirmEnabled(), priced);
    closeXbSheet(page);
    settle();
  }
}

TEST_F(ResetTrafficFixture, AZeroYuanResetIsBoughtAndItsPaymentPageFollowsTheDialog) {
  open();
  answerPlans(resetPrice(0));
  ASSERT_TRUE(confirmEnabled());
  click(page->confirmButton());
  ASSERT_EQ(quotes.size(), 1u);
  EXPECT_EQ(quotes[0].planId, kPlan);
  EXPECT_EQ(quotes[0].planName, "基础套餐");
  EXPECT_EQ(quotes[0].period, XbPlanPeriod::resetTraffic);
  EXPECT_EQ(quotes[0].payableAmount, 0);
  EXPECT_EQ(quotes[0].listPrice, 0);
  EXPECT_FALSE(quotes[0].couponCode);
  EXPECT_EQ(quotes[0].subscription.transferEnable, 1000);
  EXPECT_TRUE(quotes[0].subscription.hasActivePlan);
  // While the order is made: busy, and neither button takes a second tap.
  EXPECT_EQ(page->confirmButton()->look(), XbGradientAction::Look::busy);
  EXPECT_FALSE(page->cancelButton()->isEnabled());
  click(page->confirmButton());
  EXPECT_EQ(quotes.size(), 1u);
  answerOrder(OrderAnswer(XbSuccess<std::optional<std::string>>{std::string("T100")}));
  EXPECT_EQ(paymentPages, std::vector<std::string>{"T100"});
  EXPECT_FALSE(page);
  EXPECT_NE(shownNamed("payment-page"), nullptr);
  EXPECT_EQ(navigator->currentPage()->findChild<QWidget*>(QStringLiteral("payment-page")) != nullptr ||
                navigator->currentPage()->objectName() == QStringLiteral("payment-page"),
            true);
}

TEST_F(ResetTrafficFixture, OrderFailuresToastAndAnUnconfirmedOneOpensTheOrderList) {
  open();
  answerPlans(resetPrice(12.5));
  click(page->confirmButton());
  answerOrder(failure<std::optional<std::string>>(
      std::make_shared<XbBusiness>("余额不足", panelkit::BusinessErrorKind::insufficientBalance)));
  EXPECT_EQ(toast(), q("提交订单失败：余额不足"));
  ASSERT_TRUE(page);
  EXPECT_TRUE(confirmEnabled());
  EXPECT_TRUE(page->cancelButton()->isEnabled());

  click(page->confirmButton());
  answerOrder(failure<std::optional<std::string>>(std::make_shared<XbUnconfirmed>("订单结果未确认", "confirmOrder")));
  EXPECT_EQ(toast(), q("订单结果未确认"));
  EXPECT_FALSE(page);
  EXPECT_EQ(orderLists, 1);
  EXPECT_NE(shownNamed("order-list"), nullptr);
  EXPECT_TRUE(paymentPages.empty());
}

TEST_F(ResetTrafficFixture, ASignOutTurnsTheDialogInertAndDropsTheLateAnswers) {
  open();
  signedIn = false;
  container.invalidate(authStateProvider);
  settle();
  EXPECT_EQ(page->messageText(), q("账号或套餐状态已变化，请关闭后重新打开。"));
  EXPECT_FALSE(confirmEnabled());
  answerPlans(resetPrice(12.5));
  EXPECT_FALSE(page->pageState().resetPriceCents);
  EXPECT_FALSE(confirmEnabled());
  EXPECT_EQ(page->retryButton(), nullptr);
}

TEST_F(ResetTrafficFixture, AnAnswerForAnotherServiceObjectIsDropped) {
  open();
  answerPlans(resetPrice(12.5));
  click(page->confirmButton());
  service = std::make_shared<testing::ScriptedService>();
  container.invalidate(xboardServiceProvider);
  settle();
  answerOrder(OrderAnswer(XbSuccess<std::optional<std::string>>{std::string("T100")}));
  EXPECT_TRUE(paymentPages.empty());
  ASSERT_TRUE(page);
  EXPECT_EQ(page->messageText(), q("账号或套餐状态已变化，请关闭后重新打开。"));
}

TEST_F(ResetTrafficFixture, AFailedReReadKeepsTheLastQuoteMarkedAndBlocksConfirm) {
  open();
  answerPlans(resetPrice(12.5));
  page->loadResetPrice();
  settle();
  EXPECT_EQ(page->rowValue(Row::price), q("查询中…"));
  answerPlans(failure<List<PlanItem>>(server(503)));
  EXPECT_EQ(page->rowValue(Row::price), q("¥12.50（上次报价）"));
  EXPECT_EQ(page->statusText(), QString::fromStdString(server(503)->userMessage("暂时无法获取重置价格")));
  EXPECT_FALSE(confirmEnabled());
  // "重试" reads again; a good answer takes the mark away.
  click(page->retryButton());
  EXPECT_EQ(planReads.size(), 1u);
  answerPlans(resetPrice(13));
  EXPECT_EQ(page->rowValue(Row::price), q("¥13.00"));
  EXPECT_EQ(page->retryButton(), nullptr);
  EXPECT_TRUE(confirmEnabled());
}

TEST_F(ResetTrafficFixture, OnlyTheLatestPriceReadCounts) {
  open();
  page->loadResetPrice();
  settle();
  ASSERT_EQ(planReads.size(), 2u);
  // The older read's answer comes last but one: dropped, the newer read still runs.
  answerPlans(resetPrice(5));
  EXPECT_EQ(page->rowValue(Row::price), q("查询中…"));
  EXPECT_FALSE(confirmEnabled());
  answerPlans(resetPrice(13));
  EXPECT_EQ(page->rowValue(Row::price), q("¥13.00"));
  EXPECT_TRUE(confirmEnabled());
}

TEST_F(ResetTrafficFixture, APlanReadThatThrowsShowsTheLoadFailure) {
  service->onGetPlans = []() -> QCoro::Task<PlanRead> {
    throw std::runtime_error("decoder broke");
    co_return PlanRead(XbSuccess<List<PlanItem>>{});
  };
  open();
  EXPECT_EQ(page->statusText(),
            QString::fromStdString(XbUnexpected("加载失败，请重试", "getPlans").userMessage("暂时无法获取重置价格")));
  EXPECT_EQ(page->rowValue(Row::price), q("未提供"));
  EXPECT_NE(page->retryButton(), nullptr);
  EXPECT_FALSE(confirmEnabled());
}

TEST_F(ResetTrafficFixture, OfflineTheReadFailsAtOnceAndRetryWaitsForTheNetwork) {
  offline = true;
  open();
  EXPECT_TRUE(planReads.empty());
  EXPECT_EQ(page->statusText(),
            QString::fromStdString(XbNetwork("当前离线", panelkit::NetworkErrorKind::connectionFailed).userMessage()));
  ASSERT_NE(page->retryButton(), nullptr);
  click(page->retryButton());
  EXPECT_TRUE(planReads.empty());
  offline = false;
  container.invalidate(isOfflineProvider);
  settle();
  // The network is back: the failed read is read again by itself.
  recovery.set(1);
  settle();
  ASSERT_EQ(planReads.size(), 1u);
  answerPlans(resetPrice(12.5));
  EXPECT_EQ(page->rowValue(Row::price), q("¥12.50"));
  EXPECT_TRUE(confirmEnabled());
}

TEST_F(ResetTrafficFixture, AFailedAccountReReadShowsTheLastRecordAndBlocksConfirm) {
  open();
  answerPlans(resetPrice(12.5));
  profileFails = true;
  container.invalidate(userProfileProvider);
  settle();
  EXPECT_EQ(page->messageText(), q("套餐资料未更新，显示上次记录。请重新读取后确认。"));
  EXPECT_EQ(page->usedText(), q("已用流量：85.0%"));
  EXPECT_FALSE(confirmEnabled());
  ASSERT_NE(page->retryButton(), nullptr);
  profileFails = false;
  profile = account(900, 1000);
  const int before = profileReads;
  click(page->retryButton());
  EXPECT_GT(profileReads, before);
  EXPECT_EQ(page->messageText(), QString());
  EXPECT_EQ(page->usedText(), q("已用流量：90.0%"));
  EXPECT_TRUE(confirmEnabled());
}

TEST_F(ResetTrafficFixture, AnAccountThatNoLongerQualifiesTurnsTheDialogInert) {
  open();
  answerPlans(resetPrice(12.5));
  profile = account(100, 1000);
  container.invalidate(userProfileProvider);
  settle();
  EXPECT_EQ(page->messageText(), q("账号或套餐状态已变化，请关闭后重新打开。"));
  EXPECT_FALSE(page->showsRows());
  EXPECT_FALSE(confirmEnabled());
}

TEST_F(ResetTrafficFixture, ADoubleOpenShowsOneDialogAndAnOutsideClickClosesIt) {
  open();
  openResetTraffic(root, container);
  settle();
  EXPECT_EQ(made, 1);
  const std::optional<XbOpenSheet> sheet = xbOpenSheetIn(&window);
  ASSERT_TRUE(sheet);
  // A click on the barrier, outside the dialog's card.
  xbtest::clickAt(window, QPoint(5, 5));
  settle();
  EXPECT_FALSE(xbOpenSheetIn(&window));
  EXPECT_FALSE(page);
  EXPECT_TRUE(paymentPages.empty());
  // Closed, the entry opens it again.
  openResetTraffic(root, container);
  settle();
  EXPECT_EQ(made, 2);
}

TEST_F(ResetTrafficFixture, TheCancelButtonClosesTheDialogWithNothing) {
  open();
  answerPlans(resetPrice(12.5));
  click(page->cancelButton());
  EXPECT_FALSE(xbOpenSheetIn(&window));
  EXPECT_EQ(orderLists, 0);
  EXPECT_TRUE(paymentPages.empty());
  EXPECT_TRUE(quotes.empty());
}

}  // namespace
}  // namespace korvel::xboard::resettest
