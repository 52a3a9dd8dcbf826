#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollArea>
#include <QTest>

#include <set>

#include "brisel_ui/routes/navigator.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/xboard/models/xb_domain_error.h"
#include "korvel_app/xboard/pages/order_list_groups.h"
#include "korvel_app/xboard/pages/order_list_page.h"
#include "korvel_app/xboard/providers/auth_state_provider.h"
#include "korvel_app/xboard/providers/network_recovery_provider.h"
#include "korvel_app/xboard/providers/pending_order_provider.h"
#include "korvel_app/xboard/providers/xboard_connectivity_provider.h"
#include "korvel_app/xboard/providers/xboard_service_providers.h"
#include "korvel_app/xboard/tests/providers/scripted_service.h"
#include "korvel_app/xboard/tests/widgets/panel_window.h"
#include "korvel_app/xboard/widgets/xb_components.h"
#include "korvel_app/xboard/widgets/xb_kit.h"
#include "korvel_app/xboard/widgets/xb_states.h"
#include "korvel_app/xboard/widgets/xb_theme.h"
#include "platform/async/detach.h"
#include "platform/async/microtask.h"
#include "platform/container/container.h"
#include "platform/testsupport/manual_clock.h"

namespace korvel::xboard::orderlisttest {
namespace {

using namespace std::chrono_literals;
using detail::OrderSummaryRow;
using detail::OrderListPageState;
using View = OrderListPageState::View;
using Page = XbPagedList<OrderSummary>;

OrderSummary order(std::string tradeNo, std::optional<XbOrderStatus> status,
                   std::optional<XbPlanPeriod> period = XbPlanPeriod::monthly, std::optional<double> yuan = 19.9,
                   std::optional<std::string> name = std::string("基础套餐")) {
  return OrderSummary{.tradeNo = std::move(tradeNo),
                      .planName = std::move(name),
                      .period = period,
                      .totalAmountYuan = yuan ? std::optional<Real>(Real(*yuan)) : std::nullopt,
                      .status = status,
                      .createdAt = *DateTime::parse("2025-03-07T09:05:00Z")};
}

std::vector<OrderSummary> history(int count) {
  std::vector<OrderSummary> out;
  for (int i = 0; i < count; ++i) out.push_back(order("H" + std::to_string(i), XbOrderStatus::completed));
  return out;
}

std::shared_ptr<const XbDomainError> networkDown() {
  return std::make_shared<XbNetwork>("断网", panelkit::NetworkErrorKind::connectionFailed);
}

struct OrderListFixture : ::testing::Test {
  bool signedIn = true;
  bool offline = false;
  int pendingBuilds = 0;
  std::shared_ptr<testing::ScriptedService> service = std::make_shared<testing::ScriptedService>();
  korvel::testing::ManualClock clock;
  container::ProviderContainer container{{
      authStateProvider.overrideWithBuild([this](container::Ref, AuthStateHolder&) {
        return signedIn ? AuthState::authenticated : AuthState::unauthenticated;
      }),
      isOfflineProvider.overrideWithBuild([this](container::Ref) { return offline; }),
      xboardServiceProvider.overrideWithBuild([this](container::Ref) -> std::shared_ptr<XboardService> { return service; }),
      pendingOrderProvider.overrideWithBuild([this](container::Ref) -> QCoro::Task<std::optional<OrderSummary>> {
        ++pendingBuilds;
        co_return std::nullopt;
      }),
  }, nullptr, &clock};

  xbtest::ManualFrames frames;
  QWidget window;
  brisel::Navigator* navigator = nullptr;
  OrderListPage* page = nullptr;
  std::vector<std::string> opened;
  Subscription pendingListen;

  void SetUp() override {
    frames.frames.setReducedMotion(true);
    // Kept alive, so that an invalidation builds it again.
    pendingListen = container.listen(pendingOrderProvider, [](const auto&) {});
    settle();
  }
  void TearDown() override {
    delete navigator;
    navigator = nullptr;
    settle();
  }

  void show(QSize size = {560, 1400}, brisel::Brightness brightness = brisel::Brightness::light) {
    window.setAttribute(Qt::WA_DontShowOnScreen);
    new brisel::Theme(&window, brisel::ThemeData::create({.brightness = brightness}));
    page = new OrderListPage(container, {.paymentPage = [this](const std::string& tradeNo) {
                                           opened.push_back(tradeNo);
                                           auto* made = new QWidget;
                                           made->setObjectName(QStringLiteral("payment-page"));
                                           return made;
                                         }});
    navigator = xbtest::showInNavigator(window, page, size);
    settle();
  }
  void resize(int width) {
    window.resize(width, window.height());
    navigator->setGeometry(window.rect());
    settle();
  }
  void settle() {
    for (int i = 0; i < 6; ++i) xbtest::stepClockAndFrames(clock, frames);
  }
  // A new panel service object, and so a fresh list with its first read.
  void freshService() {
    service = std::make_shared<testing::ScriptedService>();
    container.invalidate(xboardServiceProvider);
    if (!page) show();
    settle();
  }
  OrderListPageState* list() { return page->list(); }

  void answer(std::vector<OrderSummary> items, std::int64_t total, std::int64_t pageNo = 1) {
    ASSERT_FALSE(service->orderReads.empty());
    auto read = service->orderReads.front();
    service->orderReads.pop_front();
    read.complete(XbResult<Page>(XbSuccess<Page>{Page{.items = List<OrderSummary>(std::move(items)),
                                                      .page = pageNo, .pageSize = 100, .total = total}}));
    settle();
  }
  void answerAll(std::vector<OrderSummary> items) {
    const auto total = std::int64_t(items.size());
    answer(std::move(items), total);
  }
  void fail(std::shared_ptr<const XbDomainError> error) {
    ASSERT_FALSE(service->orderReads.empty());
    auto read = service->orderReads.front();
    service->orderReads.pop_front();
    read.complete(testing::failed<Page>(std::move(error)));
    settle();
  }
  void setOffline(bool value) {
    offline = value;
    container.invalidate(isOfflineProvider);
    settle();
  }

  // A drag down from the top of the list, as a finger or a mouse pulls it.
  void pull() {
    QWidget* viewport = list()->scrollArea()->viewport();
    const QPoint from(viewport->width() / 2, 20);
    QTest::mousePress(viewport, Qt::LeftButton, {}, from);
    for (int dy = 10; dy <= 200; dy += 10) QTest::mouseMove(viewport, from + QPoint(0, dy));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, from + QPoint(0, 200));
    settle();
  }
  void click(QWidget* target) {
    ASSERT_TRUE(target);
    ASSERT_TRUE(target->isVisible());
    xbtest::clickAt(window, target->mapTo(&window, target->rect().center()));
    settle();
  }
  std::vector<OrderSummaryRow*> rows() { return list()->groups() ? list()->groups()->rows() : std::vector<OrderSummaryRow*>{}; }
  QString errorShown() {
    XbAsyncView* view = list()->asyncView();
    if (!view || view->state() != XbAsyncView::State::error) return QString();
    return static_cast<XbErrorRetry*>(view->content())->message();
  }
  std::string lastErrorText() {
    try {
      if (list()->lastError()) std::rethrow_exception(list()->lastError());
    } catch (const std::exception& error) {
      return error.what();
    }
    return {};
  }
};

TEST_F(OrderListFixture, SignedOutThePageAsksToSignInAndReadsNothing) {
  signedIn = false;
  show();
  EXPECT_EQ(list(), nullptr);
  EXPECT_TRUE(page->scaffold()->body()->findChild<QWidget*>() != nullptr);
  bool asked = false;
  for (QWidget* child : page->findChildren<QWidget*>())
    if (child->isVisible() && child->accessibleName() == QStringLiteral("请先登录后查看订单")) asked = true;
  EXPECT_TRUE(asked);
  EXPECT_TRUE(service->orderCalls.empty());
}

TEST_F(OrderListFixture, TheFirstBuildFindsTheReadRunningAndAnEmptyListSaysSo) {
  show();
  ASSERT_TRUE(list());
  EXPECT_TRUE(list()->hasRead());
  EXPECT_TRUE(list()->isLoading());
  ASSERT_TRUE(list()->asyncView());
  EXPECT_EQ(list()->asyncView()->state(), XbAsyncView::State::loading);
  EXPECT_EQ(service->orderCalls, (std::vector<std::string>{"1/1/100"}));
  answer({}, 0);
  EXPECT_FALSE(list()->isLoading());
  EXPECT_EQ(list()->view(), View::read);
  EXPECT_EQ(list()->asyncView()->state(), XbAsyncView::State::data);
  EXPECT_EQ(list()->emptyText(), QStringLiteral("暂无订单记录"));
  EXPECT_EQ(service->orderCalls.size(), 1u);
}

TEST_F(OrderListFixture, AnOfflineStartFailsAtOnceWithoutAskingThePanel) {
  offline = true;
  show();
  EXPECT_TRUE(service->orderCalls.empty());
  EXPECT_FALSE(list()->isLoading());
  EXPECT_EQ(errorShown(),
            QString::fromStdString(XbNetwork("当前离线", panelkit::NetworkErrorKind::connectionFailed).userMessage()));
  EXPECT_EQ(lastErrorText(), "当前离线");
}

TEST_F(OrderListFixture, EveryPageIsReadAndOnlyTheFirstAfresh) {
  show();
  answer(history(100), 150, 1);
  EXPECT_EQ(service->orderCalls, (std::vector<std::string>{"1/1/100", "0/2/100"}));
  answer(history(50), 150, 2);
  EXPECT_EQ(rows().size(), 150u);
  ASSERT_TRUE(list()->lastOrders());
  EXPECT_EQ(list()->lastOrders()->size(), 150u);
}

TEST_F(OrderListFixture, AShortOrWrongPageFailsAndClearsTheLastList) {
  struct Case {
    const char* name;
    std::int64_t secondPage;
    int secondItems;
  };
  const Case cases[] = {{"an empty second page", 2, 0}, {"the first page again", 1, 100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    freshService();
    answerAll({order("A", XbOrderStatus::completed)});
    ASSERT_TRUE(list()->lastOrders());
    pull();
    answer(history(100), 250, 1);
    answer(history(c.secondItems), 250, c.secondPage);
    EXPECT_FALSE(list()->lastOrders());
    EXPECT_EQ(lastErrorText(), "订单列表未加载完整");
    EXPECT_EQ(list()->view(), View::read);
    EXPECT_EQ(errorShown(), QStringLiteral("加载订单失败"));
  }
}

TEST_F(OrderListFixture, OfflineTheLastListStaysWithoutTheRequeryButton) {
  show();
  answerAll({order("A", XbOrderStatus::completed)});
  setOffline(true);
  EXPECT_EQ(list()->view(), View::lastRecords);
  EXPECT_EQ(list()->notice(), QStringLiteral("订单未更新，显示上次记录"));
  EXPECT_EQ(list()->requeryButton(), nullptr);
  pull();
  EXPECT_EQ(service->orderCalls.size(), 1u) << "offline, nothing is asked";
  EXPECT_EQ(list()->view(), View::lastRecords);
  EXPECT_EQ(list()->notice(), QStringLiteral("订单未更新，显示上次记录"));
  EXPECT_EQ(list()->requeryButton(), nullptr);
  EXPECT_EQ(rows().size(), 1u);
}

TEST_F(OrderListFixture, ATransientFailureKeepsTheLastListAndOthersClearIt) {
  struct Case {
    const char* name;
    std::shared_ptr<const XbDomainError> error;
    bool kept;
  };
  const Case cases[] = {
      {"a network failure", networkDown(), true},
      {"503", testing::serverError(503), true},
      {"504", testing::serverError(504), true},
      {"403", testing::serverError(403), false},
      {"501", testing::serverError(501), false},
  };
  show();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (list()->view() == View::lastRecords) click(list()->requeryButton());
    else pull();
    answerAll({order("A", XbOrderStatus::completed), order("B", XbOrderStatus::cancelled)});
    ASSERT_EQ(list()->view(), View::read);
    pull();
    EXPECT_EQ(list()->notice(), QStringLiteral("正在刷新订单")) << "the bar shows while the list is read again";
    fail(c.error);
    EXPECT_EQ(bool(list()->lastOrders()), c.kept);
    if (c.kept) {
      EXPECT_EQ(list()->view(), View::lastRecords);
      EXPECT_EQ(list()->notice(), QStringLiteral("订单未更新，显示上次记录"));
      ASSERT_TRUE(list()->requeryButton());
      EXPECT_EQ(rows().size(), 2u);
    } else {
      EXPECT_EQ(list()->view(), View::read);
      EXPECT_FALSE(errorShown().isEmpty());
      EXPECT_TRUE(rows().empty());
    }
  }
}

TEST_F(OrderListFixture, TheGroupsFollowThePanelsOrder) {
  show();
  answerAll({order("H1", XbOrderStatus::completed), order("P1", XbOrderStatus::pending),
             order("U1", XbOrderStatus::pending, XbPlanPeriod::monthly, std::nullopt),
             order("H2", XbOrderStatus::cancelled), order("P2", XbOrderStatus::pending),
             order("  ", XbOrderStatus::completed)});
  ASSERT_TRUE(list()->groups());
  EXPECT_EQ(list()->groups()->groupTitles(),
            (std::vector<QString>{QStringLiteral("需要处理"), QStringLiteral("待核实订单"), QStringLiteral("历史订单")}));
  std::vector<std::string> shown;
  for (OrderSummaryRow* row : rows()) shown.push_back(row->order().tradeNo);
  EXPECT_EQ(shown, (std::vector<std::string>{"P1", "P2", "U1", "  ", "H1", "H2"}));
  EXPECT_EQ(list()->groups()->pendingCards().size(), 2u);
  for (detail::PendingOrderCard* card : list()->groups()->pendingCards()) EXPECT_TRUE(card->row()->hasBadge());
}

TEST_F(OrderListFixture, APendingOrderWithoutAmountAwaitsCheckingAndCannotBeOpened) {
  show();
  answerAll({order("U1", XbOrderStatus::pending, XbPlanPeriod::monthly, std::nullopt)});
  ASSERT_TRUE(list()->groups());
  EXPECT_EQ(list()->groups()->groupTitles(), (std::vector<QString>{QStringLiteral("待核实订单")}));
  ASSERT_EQ(rows().size(), 1u);
  EXPECT_EQ(rows()[0]->amountText(), QStringLiteral("金额待核实"));
  EXPECT_EQ(rows()[0]->statusText(), QStringLiteral("状态待核实"));
  EXPECT_FALSE(rows()[0]->statusColor());
  EXPECT_FALSE(rows()[0]->hasBadge());
  click(list()->groups()->unverifiedCards()[0]);
  EXPECT_TRUE(opened.empty());
  EXPECT_EQ(navigator->depth(), 1);
}

TEST_F(OrderListFixture, RowsShowTheirStatusPeriodAndName) {
  struct Case {
    OrderSummary order;
    QString status;
    std::optional<brisel::Color> color;
    QString detail;
    QString name;
    QString amount;
  };
  const Case cases[] = {
      {order("D", XbOrderStatus::discounted), "已抵扣", brisel::Color(0xFF16A34A), "月付 · 2025-03-07", "基础套餐", "¥19.90"},
      {order("C", XbOrderStatus::completed, XbPlanPeriod::yearly, 199), "已完成", brisel::Color(0xFF16A34A),
       "年付 · 2025-03-07", "基础套餐", "¥199.00"},
      {order("X", XbOrderStatus::cancelled, XbPlanPeriod::quarterly), "已取消", brisel::Color(0xFFDC3B2C),
       "季付 · 2025-03-07", "基础套餐", "¥19.90"},
      {order("R", XbOrderStatus::processing, XbPlanPeriod::resetTraffic, 9.9, std::nullopt), "处理中",
       brisel::Color(0xFFE08A1E), "一次性 · 2025-03-07", "套餐订单", "¥9.90"},
      {order("P", XbOrderStatus::pending, XbPlanPeriod::twoYearly, 0), "待支付", brisel::Color(0xFFE08A1E),
       "两年付 · 2025-03-07", "基础套餐", "¥0.00"},
  };
  std::vector<OrderSummary> all;
  for (const Case& c : cases) all.push_back(c.order);
  show();
  answerAll(all);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.order.tradeNo);
    OrderSummaryRow* row = nullptr;
    for (OrderSummaryRow* r : rows())
      if (r->order().tradeNo == c.order.tradeNo) row = r;
    ASSERT_TRUE(row);
    EXPECT_EQ(row->statusText(), c.status);
    EXPECT_EQ(row->statusColor(), c.color);
    EXPECT_EQ(row->detailText(), c.detail);
    EXPECT_EQ(row->nameText(), c.name);
    EXPECT_EQ(row->amountText(), c.amount);
  }
}

TEST_F(OrderListFixture, HistoryTakesTwoColumnsFrom700) {
  // The groups sit 16 in from each side of the body.
  show({732, 1400});
  answerAll(history(9));
  detail::OrderHistorySection* section = list()->groups()->history();
  ASSERT_TRUE(section);
  ASSERT_EQ(section->width(), 700);
  EXPECT_TRUE(section->isWide());
  ASSERT_EQ(section->tiles().size(), 9u);
  std::set<int> rowsAt;
  for (QWidget* tile : section->tiles()) rowsAt.insert(tile->y());
  EXPECT_EQ(rowsAt.size(), 5u);
  const QWidget* last = section->tiles().back();
  EXPECT_EQ(last->x(), 0);
  EXPECT_GT(last->y(), section->tiles()[7]->y()) << "the ninth order is alone in its row";
  EXPECT_EQ(section->tiles()[0]->width(), section->tiles()[1]->width());

  resize(731);
  section = list()->groups()->history();
  ASSERT_EQ(section->width(), 699);
  EXPECT_FALSE(section->isWide());
  std::set<int> narrow;
  for (QWidget* tile : section->tiles()) narrow.insert(tile->y());
  EXPECT_EQ(narrow.size(), 9u) << "one under another";
}

TEST_F(OrderListFixture, ADoubleClickOnContinuePayOpensOnePage) {
  show();
  answerAll({order("P1", XbOrderStatus::pending)});
  QWidget* pay = list()->groups()->pendingCards()[0]->payButton();
  const QPoint at = pay->mapTo(&window, pay->rect().center());
  xbtest::clickAt(window, at);
  xbtest::clickAt(window, at);
  settle();
  EXPECT_EQ(opened, (std::vector<std::string>{"P1"}));
  EXPECT_EQ(navigator->depth(), 2);
  EXPECT_TRUE(list()->isOpening());
}

// A push within half a second of another on the same navigator is dropped: one tap a test.
struct HistoryTap : OrderListFixture, ::testing::WithParamInterface<int> {};

TEST_P(HistoryTap, TappingAHistoryOrderOpensIt) {
  show({GetParam(), 1400});
  answerAll({order("H0", XbOrderStatus::completed), order("H1", XbOrderStatus::discounted)});
  ASSERT_TRUE(list()->groups());
  detail::OrderHistorySection* section = list()->groups()->history();
  EXPECT_EQ(section->isWide(), GetParam() >= 1000);
  click(section->tiles()[1]);
  EXPECT_EQ(opened, (std::vector<std::string>{"H1"}));
  EXPECT_EQ(navigator->depth(), 2);
}
INSTANTIATE_TEST_SUITE_P(NarrowAndWide, HistoryTap, ::testing::Values(560, 1280));

TEST_F(OrderListFixture, BackFromThePaymentPageThePendingOrderIsReadAgainAndTheList) {
  show();
  answerAll({order("P1", XbOrderStatus::pending)});
  const int builds = pendingBuilds;
  click(list()->groups()->pendingCards()[0]->payButton());
  ASSERT_EQ(navigator->depth(), 2);
  EXPECT_EQ(service->orderCalls.size(), 1u);
  navigator->pop();
  settle();
  EXPECT_EQ(pendingBuilds, builds + 1);
  EXPECT_EQ(service->orderCalls, (std::vector<std::string>{"1/1/100", "1/1/100"}));
  EXPECT_TRUE(list()->isOpening()) << "until the list is read again";
  answerAll({order("P1", XbOrderStatus::completed)});
  EXPECT_FALSE(list()->isOpening());
  EXPECT_EQ(list()->groups()->groupTitles(), (std::vector<QString>{QStringLiteral("历史订单")}));
}

TEST_F(OrderListFixture, APullReadsAgainAndDuringAReadJoinsIt) {
  show();
  pull();
  EXPECT_EQ(service->orderCalls.size(), 1u) << "the first read is joined";
  answerAll({order("A", XbOrderStatus::completed)});
  pull();
  EXPECT_EQ(service->orderCalls.size(), 2u);
  EXPECT_TRUE(list()->isRefreshing());
  EXPECT_EQ(list()->view(), View::lastRecords);
  EXPECT_EQ(list()->notice(), QStringLiteral("正在刷新订单"));
  pull();
  EXPECT_EQ(service->orderCalls.size(), 2u);
  answerAll({order("A", XbOrderStatus::completed), order("B", XbOrderStatus::completed)});
  EXPECT_FALSE(list()->isRefreshing());
  EXPECT_FALSE(list()->pullToRefresh()->isRefreshing());
  EXPECT_EQ(list()->view(), View::read);
  EXPECT_EQ(rows().size(), 2u);
}

TEST_F(OrderListFixture, AReloadWithoutALastListShowsTheRefreshBanner) {
  show();
  fail(testing::serverError(403));
  ASSERT_FALSE(errorShown().isEmpty());
  click(static_cast<XbErrorRetry*>(list()->asyncView()->content())->retryButton());
  EXPECT_EQ(service->orderCalls.size(), 2u);
  EXPECT_EQ(list()->asyncView()->state(), XbAsyncView::State::retrying);
  answerAll({order("A", XbOrderStatus::completed)});
  EXPECT_EQ(list()->asyncView()->state(), XbAsyncView::State::data);
}

TEST_F(OrderListFixture, ResultsOfAnOldSignInOrServiceAreDropped) {
  show();
  QPointer<OrderListPageState> first = list();
  auto old = service;
  // A new service object: a fresh list and a fresh read.
  service = std::make_shared<testing::ScriptedService>();
  container.invalidate(xboardServiceProvider);
  settle();
  ASSERT_TRUE(list());
  EXPECT_TRUE(first.isNull());
  EXPECT_EQ(service->orderCalls.size(), 1u);
  old->orderReads.front().complete(XbResult<Page>(XbSuccess<Page>{Page{
      .items = List<OrderSummary>{order("OLD", XbOrderStatus::completed)}, .page = 1, .pageSize = 100, .total = 1}}));
  settle();
  EXPECT_TRUE(list()->isLoading());
  EXPECT_FALSE(list()->lastOrders());
  EXPECT_TRUE(rows().empty());

  // Signed out, then in again: a new sign-in.
  QPointer<OrderListPageState> second = list();
  signedIn = false;
  container.invalidate(authStateProvider);
  settle();
  EXPECT_EQ(list(), nullptr);
  async::detach(container.read(authStateProvider.notifier())->session()->clearSession(false));
  signedIn = true;
  container.invalidate(authStateProvider);
  settle();
  ASSERT_TRUE(list());
  EXPECT_TRUE(second.isNull());
  answer({order("STALE", XbOrderStatus::completed)}, 1);
  EXPECT_TRUE(list()->isLoading()) << "the old sign-in's answer reaches nothing";
  answerAll({order("NEW", XbOrderStatus::completed)});
  ASSERT_EQ(rows().size(), 1u);
  EXPECT_EQ(rows()[0]->order().tradeNo, "NEW");
}

TEST_F(OrderListFixture, TheNetworkComingBackReadsATransientFailureAgain) {
  struct Case {
    const char* name;
    std::shared_ptr<const XbDomainError> error;
    bool readAgain;
  };
  const Case cases[] = {{"a network failure", networkDown(), true}, {"a refusal", testing::serverError(403), false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    freshService();
    fail(c.error);
    container.read(networkRecoveryProvider.notifier())->bump();
    settle();
    EXPECT_EQ(service->orderCalls.size(), c.readAgain ? 2u : 1u);
    if (c.readAgain) answerAll({});
  }
}

TEST_F(OrderListFixture, TheNetworkComingBackDuringTheFirstReadWaitsForIt) {
  show();
  container.read(networkRecoveryProvider.notifier())->bump();
  settle();
  EXPECT_EQ(service->orderCalls.size(), 1u);
  fail(networkDown());
  EXPECT_EQ(service->orderCalls.size(), 2u) << "the first read failed for the network: read once more";
  answerAll({});
  EXPECT_EQ(list()->emptyText(), QStringLiteral("暂无订单记录"));
}

}  // namespace
}  // namespace korvel::xboard::orderlisttest
