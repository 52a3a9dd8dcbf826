#include "korvel_app/xboard/pages/order_payment_page.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QTest>

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "brisel_ui/routes/navigator.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/startup/xboard_config.h"
#include "korvel_app/xboard/models/xb_domain_error.h"
#include "korvel_app/xboard/providers/auth_state_provider.h"
#include "korvel_app/xboard/providers/subscription_providers.h"
#include "korvel_app/xboard/providers/user_profile_provider.h"
#include "korvel_app/xboard/providers/xboard_connectivity_provider.h"
#include "korvel_app/xboard/providers/xboard_providers.h"
#include "korvel_app/xboard/providers/xboard_service_providers.h"
#include "korvel_app/xboard/tests/providers/scripted_service.h"
#include "korvel_app/xboard/tests/widgets/panel_window.h"
#include "korvel_app/xboard/widgets/xb_dialogs.h"
#include "korvel_app/xboard/widgets/xb_kit.h"
#include "korvel_app/xboard/widgets/xb_sheet.h"
#include "korvel_app/xboard/widgets/xb_theme.h"
#include "korvel_app/xboard/widgets/xb_toast.h"
#include "platform/async/completer.h"
#include "platform/async/microtask.h"
#include "platform/container/container.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/manual_clock.h"

namespace korvel::xboard {
namespace {

using namespace std::chrono_literals;
using models::XbOrderStatus;
using models::XbPlanPeriod;
using OrderRead = XbResult<std::optional<OrderDetail>>;

constexpr const char* kTrade = "T100";

OrderDetail order(XbOrderStatus status, std::string tradeNo = kTrade) {
  return OrderDetail{.summary = OrderSummary{.tradeNo = std::move(tradeNo),
                                             .planName = "基础套餐",
                                             .period = XbPlanPeriod::monthly,
                                             .totalAmountYuan = Real(19.9),
                                             .status = status,
                                             .createdAt = DateTime::fromSecondsSinceEpoch(1700000000)}};
}

OrderRead found(OrderDetail detail) { return OrderRead(XbSuccess<std::optional<OrderDetail>>{std::move(detail)}); }
OrderRead found(XbOrderStatus status) { return found(order(status)); }
template <class T>
XbResult<T> failedWith(std::shared_ptr<const XbDomainError> error) {
  return XbResult<T>(XbFailure{std::move(error)});
}
std::shared_ptr<const XbDomainError> server(int status) { return std::make_shared<XbServer>("down", status); }
std::shared_ptr<const XbDomainError> unauthorized() { return std::make_shared<XbUnauthorized>("expired"); }

PaymentMethodItem method(std::string id, std::string name) {
  return PaymentMethodItem{.id = std::move(id), .name = std::move(name), .icon = std::nullopt,
                           .paymentMethod = std::nullopt, .feeFixedYuan = Real(0), .feePercent = Real(0)};
}

QString q(const char* text) { return QString::fromUtf8(text); }

// The text of the toast on screen ("title message" for a status toast), "" without one.
QString toast() {
  QWidget* shown = XbCenterToast::current();
  return shown ? shown->accessibleName() : QString();
}
void clearToast() {
  if (QWidget* shown = XbCenterToast::current()) delete shown;
}

// The shown widget of that name inside `root`, or null.
QWidget* named(QWidget* root, const char* name) {
  for (QWidget* child : root->findChildren<QWidget*>(QString::fromUtf8(name)))
    if (child->isVisible()) return child;
  return nullptr;
}

std::string messageOf(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const XbDomainError& domain) {
    return domain.message();
  } catch (const std::exception& other) {
    return other.what();
  }
}

// The page in a shown window with a navigator, over a panel service whose order reads, checkouts
// and cancels wait for the test's answer, on a hand-driven clock and lifecycle.
struct PaymentPageFixture : ::testing::Test {
  bool signedIn = true;
  bool offline = false;
  std::shared_ptr<testing::ScriptedService> service = std::make_shared<testing::ScriptedService>();

  std::deque<async::Completer<OrderRead>> reads;
  std::vector<std::string> readTrades;
  // Methods answer at once with this.
  XbResult<List<PaymentMethodItem>> methods =
      XbResult<List<PaymentMethodItem>>(XbSuccess<List<PaymentMethodItem>>{{method("1", "支付宝"), method("2", "微信")}});
  int methodCalls = 0;
  std::deque<async::Completer<XbResult<CheckoutOutcomeUi>>> checkouts;
  std::vector<std::string> checkoutMethods;
  std::deque<async::Completer<XbResult<bool>>> cancels;
  std::vector<QUrl> launched;
  std::optional<async::Completer<bool>> launchGate;
  int syncs = 0;
  int profileReads = 0;

  korvel::testing::ManualClock clock;
  container::ProviderContainer container{{
      authStateProvider.overrideWithBuild([this](container::Ref, AuthStateHolder&) {
        return signedIn ? AuthState::authenticated : AuthState::unauthenticated;
      }),
      isOfflineProvider.overrideWithBuild([this](container::Ref) { return offline; }),
      xboardServiceProvider.overrideWithBuild([this](container::Ref) -> std::shared_ptr<XboardService> { return service; }),
      userProfileProvider.overrideWithBuild([this](container::Ref) -> QCoro::Task<XbDomainSubscription> {
        ++profileReads;
        co_return XbDomainSubscription{};
      }),
      // The page's own sync reads this; it cannot be made here.
      subscriptionServiceProvider.overrideWithBuild([](container::Ref) -> std::shared_ptr<XboardSubscriptionService> {
        throw std::runtime_error("no token storage");
      }),
  }, nullptr, &clock};
  // Tests that leave it set see the page's own sync.
  bool injectSync = true;
  XbAppLifecycle lifecycle;
  XbRecoverySource recovery;

  xbtest::ManualFrames frames;
  QWidget window;
  brisel::Navigator* navigator = nullptr;
  OrderPaymentPage* page = nullptr;

  void SetUp() override {
    frames.frames.setReducedMotion(true);
    recovery.set(0);
    container.read(bootstrapReadyProvider.notifier())->set(true);
    script(*service);
  }
  void TearDown() override {
    clearToast();
    closeDialogs();
    delete navigator;
    navigator = nullptr;
    settle();
    startup::XboardConfig::setCurrent(startup::XboardConfig::placeholder());
  }

  void script(testing::ScriptedService& target) {
    target.onGetOrder = [this](std::string tradeNo) -> QCoro::Task<OrderRead> {
      readTrades.push_back(tradeNo);
      reads.emplace_back();
      auto answer = reads.back().future();
      co_return co_await std::move(answer);
    };
    target.onGetPaymentMethods = [this]() -> QCoro::Task<XbResult<List<PaymentMethodItem>>> {
      ++methodCalls;
      co_return XbResult<List<PaymentMethodItem>>(methods);
    };
    target.onCheckout = [this](std::string, std::string id) -> QCoro::Task<XbResult<CheckoutOutcomeUi>> {
      checkoutMethods.push_back(id);
      checkouts.emplace_back();
      auto answer = checkouts.back().future();
      co_return co_await std::move(answer);
    };
    target.onCancelOrder = [this](std::string) -> QCoro::Task<XbResult<bool>> {
      cancels.emplace_back();
      auto answer = cancels.back().future();
      co_return co_await std::move(answer);
    };
  }

  void open(QSize size = {1000, 800}) {
    window.setAttribute(Qt::WA_DontShowOnScreen);
    new brisel::Theme(&window, brisel::ThemeData::create({.brightness = brisel::Brightness::light}));
    page = new OrderPaymentPage({.container = &container,
                                 .tradeNo = kTrade,
                                 .recovery = &recovery,
                                 .lifecycle = &lifecycle,
                                 .clock = nullptr,
                                 .launch = [this](QUrl url) -> QCoro::Task<bool> {
                                   launched.push_back(url);
                                   if (!launchGate) co_return true;
                                   auto gate = launchGate->future();
                                   co_return co_await std::move(gate);
                                 },
                                 .syncSubscription = injectSync ? std::function<QCoro::Task<void>()>(
                                                                      [this]() -> QCoro::Task<void> {
                                                                        ++syncs;
                                                                        co_return;
                                                                      })
                                                                : nullptr});
    navigator = xbtest::showInNavigator(window, page, size);
    settle();
  }
  // Opened on an order read as `status`.
  void openOn(XbOrderStatus status) {
    open();
    answer(found(status));
  }

  // The queued work and the frames; the clock moves only by advance().
  void settle() {
    for (int i = 0; i < 6; ++i) {
      async::drainMicrotasks();
      QCoreApplication::processEvents();
      frames.advance(100ms);
      clock.advance(0ms);
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
  }
  void advance(std::chrono::milliseconds by) {
    clock.advance(by);
    settle();
  }
  // Answers the oldest call of `waiting` still waiting.
  template <class T>
  void answerFirst(std::deque<async::Completer<T>>& waiting, T result) {
    ASSERT_FALSE(waiting.empty()) << "no call waits";
    async::Completer<T> call = waiting.front();
    waiting.pop_front();
    call.complete(std::move(result));
    settle();
  }
  void answer(OrderRead result) { answerFirst(reads, std::move(result)); }
  void answerCheckout(XbResult<CheckoutOutcomeUi> result) { answerFirst(checkouts, std::move(result)); }
  void answerCancel(XbResult<bool> result) { answerFirst(cancels, std::move(result)); }
  void setOffline(bool value) {
    offline = value;
    container.invalidate(isOfflineProvider);
    settle();
  }
  void report(XbAppLifecycle::State state) {
    lifecycle.report(state);
    settle();
  }
  void pay() {
    page->viewActions().pay();
    settle();
  }
  // Pays and answers the checkout with `outcome`.
  void payWith(CheckoutOutcomeUi outcome) {
    pay();
    answerCheckout(XbResult<CheckoutOutcomeUi>(XbSuccess<CheckoutOutcomeUi>{std::move(outcome)}));
  }

  void click(QWidget* target) {
    ASSERT_TRUE(target);
    xbtest::clickAt(window, target->mapTo(&window, target->rect().center()));
    settle();
  }
  XbConfirmContent* confirmation() {
    for (QWidget* child : window.findChildren<QWidget*>())
      if (auto* found = dynamic_cast<XbConfirmContent*>(child); found && found->isVisible()) return found;
    return nullptr;
  }
  bool dialogOpen() { return xbOpenSheetIn(&window).has_value(); }
  void closeDialogs() {
    for (int i = 0; i < 3 && dialogOpen(); ++i) {
      closeXbSheet(xbOpenSheetIn(&window)->frame);
      settle();
    }
  }
  XbOrderStatus shownStatus() const { return *page->order()->summary.status; }
};

// ---- merging and reading ----

TEST(OrderPaymentMerge, TheStatusNeverMovesBack) {
  using S = XbOrderStatus;
  struct Case {
    std::optional<S> current;
    S incoming;
    S kept;
  };
  const std::vector<Case> cases{
      {std::nullopt, S::pending, S::pending},  {S::pending, S::processing, S::processing},
      {S::processing, S::pending, S::processing}, {S::processing, S::completed, S::completed},
      {S::completed, S::processing, S::completed}, {S::completed, S::pending, S::completed},
      {S::discounted, S::pending, S::discounted}, {S::cancelled, S::processing, S::cancelled},
      {S::completed, S::cancelled, S::cancelled},  {S::pending, S::cancelled, S::cancelled},
      {S::pending, S::pending, S::pending},
  };
  for (const Case& c : cases) {
    const std::optional<OrderDetail> current = c.current ? std::optional(order(*c.current)) : std::nullopt;
    const OrderDetail merged = OrderPaymentPage::mergeOrder(current, order(c.incoming));
    EXPECT_EQ(merged.summary.status, c.kept) << (c.current ? int(*c.current) : -1) << " <- " << int(c.incoming);
  }
}

TEST_F(PaymentPageFixture, AReadIsTakenOnlyForTheAskedOrderWithACompleteSummary) {
  struct Case {
    const char* name;
    std::function<OrderDetail()> make;
  };
  const std::vector<Case> cases{
      {"another trade number", [] { return order(XbOrderStatus::pending, "T999"); }},
      {"no status", [] { auto d = order(XbOrderStatus::pending); d.summary.status.reset(); return d; }},
      {"no period", [] { auto d = order(XbOrderStatus::pending); d.summary.period.reset(); return d; }},
      {"no total", [] { auto d = order(XbOrderStatus::pending); d.summary.totalAmountYuan.reset(); return d; }},
  };
  open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    answer(found(c.make()));
    EXPECT_FALSE(page->pageState().loading);
    EXPECT_FALSE(page->order());
    ASSERT_TRUE(page->pageState().loadError);
    EXPECT_EQ(messageOf(page->pageState().loadError), "订单信息不匹配，请重新检测。");
    page->viewActions().retry();
    settle();
    EXPECT_TRUE(page->pageState().reloading);
  }
  answer(found(XbOrderStatus::pending));
  EXPECT_FALSE(page->pageState().loadError);
  EXPECT_EQ(shownStatus(), XbOrderStatus::pending);
}

TEST_F(PaymentPageFixture, AThrownReadIsTheUnreadTextAndAnOrderNotFoundIsNone) {
  service->onGetOrder = [](std::string) -> QCoro::Task<OrderRead> {
    throw std::runtime_error("boom");
    co_return found(XbOrderStatus::pending);
  };
  open();
  EXPECT_EQ(messageOf(page->pageState().loadError), "暂未获取到订单信息，请稍后重试。");
  script(*service);
  page->viewActions().retry();
  settle();
  answer(OrderRead(XbSuccess<std::optional<OrderDetail>>{std::nullopt}));
  EXPECT_FALSE(page->pageState().loadError);
  EXPECT_FALSE(page->order());
}

TEST_F(PaymentPageFixture, APendingOrderLoadsItsMethodsAndSelectsTheFirst) {
  openOn(XbOrderStatus::pending);
  EXPECT_EQ(methodCalls, 1);
  EXPECT_EQ(page->pageState().methods.size(), 2u);
  EXPECT_EQ(page->pageState().selectedMethodId, "1");
  EXPECT_TRUE(page->canPay());
  EXPECT_EQ(page->view()->state().selectedMethodId, "1");
  page->viewActions().selectMethod("2");
  EXPECT_EQ(page->view()->state().selectedMethodId, "2");
  // A processing order offers no payment, so no methods are read.
  page->resetForContext();
  page->setTradeNo("T200");
  settle();
  EXPECT_EQ(readTrades.back(), "T200");
  answer(found(order(XbOrderStatus::processing, "T200")));
  EXPECT_EQ(methodCalls, 1);
  EXPECT_FALSE(page->canActOnOrder());
}

TEST_F(PaymentPageFixture, ALateReadForAnEarlierContextIsDropped) {
  open();
  // The user signs out while the read runs: the page resets and says why, and reads nothing.
  signedIn = false;
  container.invalidate(authStateProvider);
  settle();
  EXPECT_EQ(messageOf(page->pageState().loadError), "登录状态已变化，请重新打开订单。");
  answer(found(XbOrderStatus::pending));
  EXPECT_FALSE(page->order());
  EXPECT_TRUE(reads.empty());
  // Another service instance: the page starts again with it.
  signedIn = true;
  service = std::make_shared<testing::ScriptedService>();
  script(*service);
  container.invalidate(xboardServiceProvider);
  settle();
  ASSERT_EQ(reads.size(), 1u);
  answer(found(XbOrderStatus::pending));
  EXPECT_EQ(shownStatus(), XbOrderStatus::pending);
  EXPECT_FALSE(page->pageState().loadError);
}

TEST_F(PaymentPageFixture, AFreshReadDropsTheAnswerOfTheReadUnderWay) {
  openOn(XbOrderStatus::pending);
  page->viewActions().checkStatus();
  settle();
  ASSERT_EQ(reads.size(), 1u);
  auto fresh = page->readFresh();
  korvel::testing::TaskProbe probe(std::move(fresh));
  answer(found(XbOrderStatus::processing));
  EXPECT_EQ(shownStatus(), XbOrderStatus::pending) << "read before the fresh one began";
  EXPECT_FALSE(page->pageState().manualCheckRunning);
  ASSERT_EQ(reads.size(), 1u);
  answer(found(XbOrderStatus::completed));
  ASSERT_TRUE(probe.done());
  EXPECT_EQ(shownStatus(), XbOrderStatus::completed);
}

TEST_F(PaymentPageFixture, ClosingThePageEndsItsWork) {
  openOn(XbOrderStatus::processing);
  advance(5s);
  ASSERT_EQ(reads.size(), 1u);
  page->showStatusResult(XbResult<OrderDetail>(XbSuccess<OrderDetail>{order(XbOrderStatus::processing)}));
  ASSERT_NE(toast(), QString());
  delete navigator;
  navigator = nullptr;
  settle();
  EXPECT_EQ(toast(), QString());
  answer(found(XbOrderStatus::completed));
  advance(10s);
  EXPECT_TRUE(reads.empty());
  EXPECT_EQ(syncs, 0);
}

// ---- polling ----

TEST_F(PaymentPageFixture, PollingRunsOnlyWhileItCanSeeAChange) {
  struct Case {
    const char* name;
    XbOrderStatus status;
    bool payTap;
    std::function<void(PaymentPageFixture&)> then;
    bool polls;
  };
  const auto nothing = [](PaymentPageFixture&) {};
  const auto failRead = [](std::shared_ptr<const XbDomainError> error) {
    return [error](PaymentPageFixture& f) {
      f.page->viewActions().checkStatus();
      f.settle();
      f.answer(failedWith<std::optional<OrderDetail>>(error));
    };
  };
  const std::vector<Case> cases{
      {"processing", XbOrderStatus::processing, false, nothing, true},
      {"pending", XbOrderStatus::pending, false, nothing, false},
      {"pending after a pay tap", XbOrderStatus::pending, true, nothing, true},
      {"completed", XbOrderStatus::completed, false, nothing, false},
      {"background", XbOrderStatus::processing, false,
       [](PaymentPageFixture& f) { f.report(XbAppLifecycle::State::background); }, false},
      {"back in the foreground", XbOrderStatus::processing, false,
       [](PaymentPageFixture& f) {
         f.report(XbAppLifecycle::State::background);
         f.report(XbAppLifecycle::State::resumed);
         f.answer(found(XbOrderStatus::processing));
       },
       true},
      {"offline", XbOrderStatus::processing, false, [](PaymentPageFixture& f) { f.setOffline(true); }, false},
      {"a transient status error", XbOrderStatus::processing, false, failRead(server(503)), true},
      {"another status error", XbOrderStatus::processing, false, failRead(unauthorized()), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    offline = false;
    container.invalidate(isOfflineProvider);
    lifecycle.report(XbAppLifecycle::State::resumed);
    openOn(c.status);
    if (c.payTap) {
      pay();
      EXPECT_TRUE(page->pageState().payAttempted);
    }
    c.then(*this);
    EXPECT_EQ(page->pollingActive(), c.polls);
    delete navigator;
    navigator = nullptr;
    page = nullptr;
    while (!checkouts.empty()) answerCheckout(XbResult<CheckoutOutcomeUi>(XbSuccess<CheckoutOutcomeUi>{CheckoutFailed{"x"}}));
    while (!reads.empty()) answer(found(XbOrderStatus::pending));
    clearToast();
    settle();
  }
}

TEST_F(PaymentPageFixture, ATickReadsOnlyWhileThePageOrItsQrDialogIsOnTop) {
  openOn(XbOrderStatus::processing);
  ASSERT_TRUE(page->pollingActive());
  advance(5s);
  ASSERT_EQ(reads.size(), 1u);
  EXPECT_TRUE(page->pageState().pollCheckRunning);
  // A read still running: the next tick skips.
  advance(5s);
  EXPECT_EQ(reads.size(), 1u);
  answer(found(XbOrderStatus::processing));
  EXPECT_FALSE(page->pageState().pollCheckRunning);

  // Covered by another page: no tick wakes it, and the poll runs again once it is on top.
  auto* other = new QWidget;
  navigator->push(other);
  settle();
  EXPECT_FALSE(page->pollingActive());
  advance(5s);
  EXPECT_TRUE(reads.empty());
  navigator->pop();
  settle();
  EXPECT_TRUE(page->pollingActive());
  advance(5s);
  EXPECT_EQ(reads.size(), 1u);
  answer(found(XbOrderStatus::processing));
}

TEST_F(PaymentPageFixture, APollUnderTheQrDialogShowsTheSettleToastOverIt) {
  openOn(XbOrderStatus::pending);
  payWith(CheckoutQrCode{"weixin://pay/123"});
  ASSERT_TRUE(dialogOpen());
  EXPECT_TRUE(page->pageState().qrDialogShowing);
  EXPECT_TRUE(page->pollingActive());
  advance(5s);
  ASSERT_EQ(reads.size(), 1u);
  answer(found(XbOrderStatus::completed));
  EXPECT_TRUE(dialogOpen());
  EXPECT_EQ(toast(), q("支付成功 正在刷新套餐与节点信息。"));
  EXPECT_FALSE(page->pollingActive());
  EXPECT_EQ(syncs, 1);
}

// The account as a screen holds it: read once, then again after each invalidation.
void readProfile(container::ProviderContainer& container) {
  korvel::testing::runUntilComplete(container.read(userProfileProvider.future()));
}

TEST_F(PaymentPageFixture, OneSettleSyncHoweverManyReadsFollow) {
  openOn(XbOrderStatus::processing);
  readProfile(container);
  ASSERT_EQ(profileReads, 1);
  advance(5s);
  answer(found(XbOrderStatus::completed));
  EXPECT_EQ(toast(), q("支付成功 正在刷新套餐与节点信息。"));
  EXPECT_EQ(syncs, 1);
  readProfile(container);
  EXPECT_EQ(profileReads, 2) << "the account is read again after the sync";
  for (int i = 0; i < 3; ++i) {
    page->viewActions().checkStatus();
    settle();
    // The check button is off for a final order only in the view; the page still reads.
    if (!reads.empty()) answer(found(XbOrderStatus::completed));
  }
  EXPECT_EQ(syncs, 1);
  // A new context settles once again.
  page->setTradeNo("T200");
  settle();
  answer(found(order(XbOrderStatus::discounted, "T200")));
  EXPECT_EQ(syncs, 2);
}

TEST_F(PaymentPageFixture, ASyncThatCannotRunStillRefreshesTheAccount) {
  injectSync = false;
  readProfile(container);
  openOn(XbOrderStatus::discounted);
  EXPECT_TRUE(page->pageState().settledHandled);
  readProfile(container);
  EXPECT_EQ(profileReads, 2);
}

TEST_F(PaymentPageFixture, NoSyncWithoutAReadyBootstrapOrASignIn) {
  container.read(bootstrapReadyProvider.notifier())->set(false);
  openOn(XbOrderStatus::completed);
  EXPECT_EQ(syncs, 0);
  EXPECT_TRUE(page->pageState().settledHandled);
}

TEST_F(PaymentPageFixture, StatusToastsFollowTheTable) {
  struct Case {
    std::optional<XbOrderStatus> status;
    std::shared_ptr<const XbDomainError> error;
    const char* text;
  };
  const std::vector<Case> cases{
      {std::nullopt, std::make_shared<XbNetwork>("x", panelkit::NetworkErrorKind::connectionFailed),
       "检测失败 请检查网络后重新检测。"},
      {std::nullopt, unauthorized(), "检测失败 登录已失效，请重新登录。"},
      {std::nullopt, server(500), "检测失败 暂未获取到最新状态，请稍后重新检测。"},
      {XbOrderStatus::discounted, nullptr, "订单已折抵 正在刷新套餐与节点信息。"},
      {XbOrderStatus::completed, nullptr, "支付成功 正在刷新套餐与节点信息。"},
      {XbOrderStatus::cancelled, nullptr, "订单已取消 如需购买，请重新创建订单。"},
      {XbOrderStatus::processing, nullptr, "开通中 付款已确认，正在开通服务，请勿重复支付。"},
      {XbOrderStatus::pending, nullptr, "订单仍待支付 若已完成付款，请稍后再试。"},
  };
  openOn(XbOrderStatus::pending);
  for (const Case& c : cases) {
    page->showStatusResult(c.error ? failedWith<OrderDetail>(c.error)
                                   : XbResult<OrderDetail>(XbSuccess<OrderDetail>{order(*c.status)}));
    settle();
    EXPECT_EQ(toast(), q(c.text));
  }
  // In the background no status toast shows, and going there takes the last one away.
  report(XbAppLifecycle::State::background);
  EXPECT_EQ(toast(), QString());
  page->showStatusResult(XbResult<OrderDetail>(XbSuccess<OrderDetail>{order(XbOrderStatus::completed)}));
  EXPECT_EQ(toast(), QString());
}

// ---- paying ----

TEST_F(PaymentPageFixture, CheckoutOutcomes) {
  openOn(XbOrderStatus::pending);
  // Failed: its message after the prefix.
  payWith(CheckoutFailed{"渠道维护中"});
  EXPECT_EQ(toast(), q("支付失败：渠道维护中"));
  EXPECT_EQ(checkoutMethods, std::vector<std::string>{"1"});
  EXPECT_TRUE(page->pageState().payAttempted);
  EXPECT_FALSE(page->pageState().paying);

  // A refused checkout: the panel's user message.
  pay();
  answerCheckout(failedWith<CheckoutOutcomeUi>(server(503)));
  EXPECT_EQ(toast(), q("支付失败：down"));
  EXPECT_TRUE(reads.empty());

  // Unconfirmed: its own text, then a fresh read.
  pay();
  answerCheckout(failedWith<CheckoutOutcomeUi>(
      std::make_shared<XbUnconfirmed>("操作结果尚未确认。请检测该订单的最新状态，勿重复支付或取消。", "checkout")));
  EXPECT_EQ(toast(), q("操作结果尚未确认。请检测该订单的最新状态，勿重复支付或取消。"));
  ASSERT_EQ(reads.size(), 1u);
  answer(found(XbOrderStatus::pending));

  // Redirect: the launcher gets the address.
  payWith(CheckoutRedirect{"https://pay.example.com/cashier?id=9"});
  ASSERT_EQ(launched.size(), 1u);
  EXPECT_EQ(launched[0], QUrl(QStringLiteral("https://pay.example.com/cashier?id=9")));
  EXPECT_EQ(toast(), q("已打开支付页面，完成后返回点「检查支付状态」"));
  EXPECT_TRUE(page->pageState().paymentPageOpened);
  EXPECT_FALSE(page->canActOnOrder()) << "pay and cancel wait for a successful status read";
  page->viewActions().checkStatus();
  settle();
  answer(found(XbOrderStatus::pending));
  EXPECT_TRUE(page->canPay());

  // QR: the dialog with its title; closing it re-reads.
  payWith(CheckoutQrCode{"weixin://pay/123"});
  ASSERT_TRUE(dialogOpen());
  EXPECT_TRUE(named(&window, "order-qr-content"));
  EXPECT_TRUE(page->submitting()) << "the pay run lasts while its dialog shows";
  click(named(&window, "order-qr-close"));
  EXPECT_FALSE(dialogOpen());
  ASSERT_EQ(reads.size(), 1u);
  answer(found(XbOrderStatus::pending));
  EXPECT_EQ(toast(), q("订单仍待支付 若已完成付款，请稍后再试。"));
  EXPECT_FALSE(page->submitting());

  // Paid: a fresh read and its toast.
  payWith(CheckoutPaid{});
  ASSERT_EQ(reads.size(), 1u);
  answer(found(XbOrderStatus::completed));
  EXPECT_EQ(toast(), q("支付成功 正在刷新套餐与节点信息。"));
  EXPECT_EQ(shownStatus(), XbOrderStatus::completed);
  EXPECT_FALSE(page->canPay());
}

TEST_F(PaymentPageFixture, PayAndCancelAreOneAtATime) {
  openOn(XbOrderStatus::pending);
  pay();
  pay();
  EXPECT_EQ(checkouts.size(), 1u);
  EXPECT_TRUE(page->isInteractionLocked());
  page->viewActions().cancel();
  settle();
  EXPECT_FALSE(confirmation());
  answerCheckout(XbResult<CheckoutOutcomeUi>(XbSuccess<CheckoutOutcomeUi>{CheckoutFailed{"x"}}));
  EXPECT_FALSE(page->isInteractionLocked());
}

TEST_F(PaymentPageFixture, OnlyHttpsAddressesLeaveTheApplication) {
  struct Case {
    const char* url;
    bool loopbackPanel;
    bool opens;
  };
  const std::vector<Case> cases{
      {"https://pay.example.com/c", false, true},
      {"http://127.0.0.1:8080/pay", true, true},
      {"http://127.0.0.1:8080/pay", false, false},
      {"http://pay.example.com/c", true, false},
      {"file:///etc/passwd", false, false},
      {"smb://host/share", false, false},
      {"javascript:alert(1)", false, false},
      {"alipays://platformapi/startapp?appId=1", false, false},
      {"not an address", false, false},
  };
  openOn(XbOrderStatus::pending);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    startup::XboardConfig config = startup::XboardConfig::placeholder();
    config.apiBaseUrl = c.loopbackPanel ? "http://127.0.0.1:8080" : "https://api.example.com";
    startup::XboardConfig::setCurrent(config);
    launched.clear();
    clearToast();
    auto opening = page->openPaymentUrl(q(c.url));
    korvel::testing::TaskProbe probe(std::move(opening));
    settle();
    ASSERT_TRUE(probe.done());
    EXPECT_EQ(launched.size(), c.opens ? 1u : 0u);
    EXPECT_EQ(page->pageState().paymentPageOpened, c.opens);
    EXPECT_EQ(toast(), c.opens ? q("已打开支付页面，完成后返回点「检查支付状态」") : q("无法打开支付页面"));
    page->viewActions().checkStatus();
    settle();
    if (!reads.empty()) answer(found(XbOrderStatus::pending));
  }
}

TEST_F(PaymentPageFixture, BackFromThePaymentAppDuringTheLaunchRechecksWithoutAToast) {
  openOn(XbOrderStatus::pending);
  launchGate.emplace();
  pay();
  answerCheckout(XbResult<CheckoutOutcomeUi>(XbSuccess<CheckoutOutcomeUi>{CheckoutRedirect{"https://pay.example.com/c"}}));
  ASSERT_EQ(launched.size(), 1u);
  EXPECT_TRUE(page->pageState().launching);
  report(XbAppLifecycle::State::background);
  report(XbAppLifecycle::State::resumed);
  EXPECT_TRUE(page->pageState().resumedDuringLaunch);
  EXPECT_TRUE(reads.empty());
  clearToast();
  launchGate->complete(true);
  settle();
  EXPECT_EQ(toast(), QString());
  EXPECT_FALSE(page->pageState().launching);
  ASSERT_EQ(reads.size(), 1u) << "the return re-checks the order";
  answer(found(XbOrderStatus::processing));
  EXPECT_EQ(shownStatus(), XbOrderStatus::processing);
  EXPECT_FALSE(page->pageState().paymentPageOpened);
}

TEST_F(PaymentPageFixture, BackInTheForegroundRereadsAnOpenOrder) {
  openOn(XbOrderStatus::pending);
  report(XbAppLifecycle::State::background);
  EXPECT_TRUE(reads.empty());
  report(XbAppLifecycle::State::resumed);
  ASSERT_EQ(reads.size(), 1u);
  EXPECT_TRUE(page->pageState().recheckRunning);
  answer(found(XbOrderStatus::pending));
  EXPECT_FALSE(page->pageState().recheckRunning);
}

// ---- cancelling ----

TEST_F(PaymentPageFixture, ACancelConfirmedEndsTheOrderAndRereadsIt) {
  openOn(XbOrderStatus::pending);
  page->viewActions().cancel();
  settle();
  XbConfirmContent* asking = confirmation();
  ASSERT_TRUE(asking);
  click(asking->confirmButton());
  ASSERT_EQ(cancels.size(), 1u);
  EXPECT_TRUE(page->pageState().cancelling);
  answerCancel(XbResult<bool>(XbSuccess<bool>{true}));
  EXPECT_EQ(shownStatus(), XbOrderStatus::cancelled);
  EXPECT_EQ(toast(), q("订单已取消 如需购买，请重新创建订单。"));
  ASSERT_EQ(reads.size(), 1u);
  answer(found(XbOrderStatus::cancelled));
  EXPECT_FALSE(page->pageState().cancelling);
  EXPECT_FALSE(page->canActOnOrder());
}

TEST_F(PaymentPageFixture, CancelAnswers) {
  struct Case {
    const char* name;
    XbResult<bool> result;
    const char* toast;
    bool rereads;
  };
  const std::vector<Case> cases{
      {"false", XbResult<bool>(XbSuccess<bool>{false}), "取消失败，请稍后重试", false},
      {"refused", failedWith<bool>(server(500)), "取消失败：down", false},
      {"unconfirmed",
       failedWith<bool>(std::make_shared<XbUnconfirmed>("无法确认订单仍待支付，本次未发送请求，请核对订单状态。", "cancelOrder")),
       "无法确认订单仍待支付，本次未发送请求，请核对订单状态。", true},
  };
  openOn(XbOrderStatus::pending);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    page->viewActions().cancel();
    settle();
    ASSERT_TRUE(confirmation());
    click(confirmation()->confirmButton());
    answerCancel(c.result);
    EXPECT_EQ(toast(), q(c.toast));
    EXPECT_EQ(reads.size(), c.rereads ? 1u : 0u);
    if (c.rereads) answer(found(XbOrderStatus::pending));
    EXPECT_EQ(shownStatus(), XbOrderStatus::pending);
  }
  // Thinking again sends nothing.
  page->viewActions().cancel();
  settle();
  click(confirmation()->cancelButton());
  EXPECT_TRUE(cancels.empty());
}

// ---- the network ----

TEST_F(PaymentPageFixture, OfflineWhilePendingAndBackOnline) {
  methods = failedWith<List<PaymentMethodItem>>(server(503));
  openOn(XbOrderStatus::pending);
  EXPECT_TRUE(page->pageState().methodsFailed);
  pay();  // methods failed: no pay
  EXPECT_TRUE(checkouts.empty());
  page->viewActions().checkStatus();
  settle();
  answer(found(XbOrderStatus::pending));

  setOffline(true);
  EXPECT_TRUE(page->pageState().statusUnconfirmed);
  EXPECT_TRUE(page->pageState().offlineAtLastRead);
  EXPECT_EQ(messageOf(page->pageState().statusError), "当前离线");
  EXPECT_FALSE(page->pollingActive());
  EXPECT_TRUE(page->view()->state().offline);
  EXPECT_FALSE(page->canActOnOrder());

  methods = XbResult<List<PaymentMethodItem>>(XbSuccess<List<PaymentMethodItem>>{{method("7", "支付宝")}});
  setOffline(false);
  EXPECT_TRUE(reads.empty()) << "coming back online reacts only through the recovery";
  recovery.set(1);
  settle();
  ASSERT_EQ(reads.size(), 1u);
  answer(found(XbOrderStatus::pending));
  EXPECT_FALSE(page->pageState().statusUnconfirmed);
  EXPECT_FALSE(page->pageState().methodsFailed);
  EXPECT_EQ(page->pageState().selectedMethodId, "7");
  EXPECT_TRUE(page->canPay());
}

TEST_F(PaymentPageFixture, OfflineWhileCompletedOnlyStopsPolling) {
  openOn(XbOrderStatus::processing);
  advance(5s);
  answer(found(XbOrderStatus::completed));
  setOffline(true);
  EXPECT_FALSE(page->pollingActive());
  EXPECT_FALSE(page->pageState().statusUnconfirmed);
  EXPECT_FALSE(page->pageState().statusError);
  EXPECT_EQ(shownStatus(), XbOrderStatus::completed);
}

TEST_F(PaymentPageFixture, OfflineKeepsAStatusErrorThatIsNotTransient) {
  openOn(XbOrderStatus::processing);
  page->viewActions().checkStatus();
  settle();
  answer(failedWith<std::optional<OrderDetail>>(unauthorized()));
  setOffline(true);
  EXPECT_FALSE(page->pollingActive());
  EXPECT_EQ(messageOf(page->pageState().statusError), "expired");
  EXPECT_FALSE(page->pageState().offlineAtLastRead);
}

TEST_F(PaymentPageFixture, ReadsWhileOfflineAskNothing) {
  offline = true;
  open();
  EXPECT_TRUE(reads.empty());
  EXPECT_EQ(messageOf(page->pageState().loadError), "当前离线");
  offline = false;
  container.invalidate(isOfflineProvider);
  recovery.set(1);
  settle();
  ASSERT_EQ(reads.size(), 1u) << "a transient load error loads again";
  EXPECT_TRUE(page->pageState().reloading);
  answer(found(XbOrderStatus::pending));
  EXPECT_FALSE(page->pageState().loadError);
}


// ---- real input ----

TEST_F(PaymentPageFixture, ATappedTileIsTheMethodPaidWith) {
  openOn(XbOrderStatus::pending);
  std::vector<QAbstractButton*> tiles;
  for (QWidget* child : page->findChildren<QWidget*>(QStringLiteral("order-method-tile")))
    if (auto* tile = dynamic_cast<QAbstractButton*>(child); tile && tile->isVisible()) tiles.push_back(tile);
  ASSERT_EQ(tiles.size(), 2u);
  EXPECT_TRUE(tiles[0]->isChecked());
  click(tiles[1]);
  EXPECT_EQ(page->pageState().selectedMethodId, "2");
  EXPECT_TRUE(tiles[1]->isChecked());
  EXPECT_FALSE(tiles[0]->isChecked());
  click(named(page, "order-pay"));
  EXPECT_EQ(checkoutMethods, std::vector<std::string>{"2"});
  // A second tap while the checkout runs sends nothing more.
  click(named(page, "order-pay"));
  EXPECT_EQ(checkouts.size(), 1u);
  answerCheckout(XbResult<CheckoutOutcomeUi>(XbSuccess<CheckoutOutcomeUi>{CheckoutFailed{"渠道维护中"}}));
  EXPECT_EQ(toast(), q("支付失败：渠道维护中"));
}

TEST_F(PaymentPageFixture, TabAndEnterOnReloadLeaveFocusOnTheFirstMethod) {
  methods = failedWith<List<PaymentMethodItem>>(server(503));
  openOn(XbOrderStatus::pending);
  QWidget* reload = page->view()->reloadButton();
  ASSERT_TRUE(reload);
  page->view()->setFocus();
  for (int i = 0; i < 20 && QApplication::focusWidget() != reload; ++i) {
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &window, Qt::Key_Tab);
    settle();
  }
  ASSERT_EQ(QApplication::focusWidget(), reload);
  methods = XbResult<List<PaymentMethodItem>>(XbSuccess<List<PaymentMethodItem>>{{method("7", "支付宝"), method("8", "微信")}});
  QTest::keyClick(reload, Qt::Key_Return);
  settle();
  EXPECT_EQ(methodCalls, 2);
  ASSERT_TRUE(page->view()->firstMethodTile());
  EXPECT_EQ(QApplication::focusWidget(), page->view()->firstMethodTile());
  EXPECT_EQ(page->pageState().selectedMethodId, "7");

  // A reload that fails again gives focus back to the button.
  page->viewActions().selectMethod("8");
  methods = failedWith<List<PaymentMethodItem>>(server(503));
  page->resetForContext();
  page->setTradeNo("T200");
  settle();
  answer(found(order(XbOrderStatus::pending, "T200")));
  reload = page->view()->reloadButton();
  ASSERT_TRUE(reload);
  reload->setFocus(Qt::TabFocusReason);
  QTest::keyClick(reload, Qt::Key_Return);
  settle();
  EXPECT_EQ(methodCalls, 4);
  ASSERT_TRUE(page->view()->reloadButton());
  EXPECT_EQ(QApplication::focusWidget(), page->view()->reloadButton());
}

TEST_F(PaymentPageFixture, CancellingThroughTheConfirmDialog) {
  openOn(XbOrderStatus::pending);
  click(named(page, "order-cancel"));
  XbConfirmContent* asking = confirmation();
  ASSERT_TRUE(asking);
  EXPECT_EQ(static_cast<XbLabel*>(asking->titleLabel())->text(), q("取消订单"));
  EXPECT_EQ(static_cast<XbLabel*>(asking->messageLabel())->text(), q("确定取消这笔订单吗？"));
  click(asking->cancelButton());
  EXPECT_FALSE(confirmation());
  EXPECT_TRUE(cancels.empty());
  click(named(page, "order-cancel"));
  ASSERT_TRUE(confirmation());
  click(confirmation()->confirmButton());
  ASSERT_EQ(cancels.size(), 1u);
  answerCancel(XbResult<bool>(XbSuccess<bool>{true}));
  EXPECT_EQ(toast(), q("订单已取消 如需购买，请重新创建订单。"));
  ASSERT_EQ(reads.size(), 1u);
  answer(found(XbOrderStatus::cancelled));
  EXPECT_FALSE(named(page, "order-cancel")) << "a final order offers no actions";
}

}  // namespace
}  // namespace korvel::xboard
