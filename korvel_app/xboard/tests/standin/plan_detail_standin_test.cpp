// The plan detail page over the real panel service and the stand-in panel, signed in, driven by
// clicks: a double click saves one order and opens its payment page; a plan the account got on
// the panel meanwhile is asked about before the order; an unpaid order in the way
// stays unless the user replaces it from the dialog.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "brisel_ui/routes/navigator.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/xboard/pages/plan_detail_page.h"
#include "korvel_app/xboard/providers/auth_state_provider.h"
#include "korvel_app/xboard/providers/xboard_connectivity_provider.h"
#include "korvel_app/xboard/providers/xboard_providers.h"
#include "korvel_app/xboard/providers/xboard_service_providers.h"
#include "korvel_app/xboard/services/xboard_service.h"
#include "korvel_app/xboard/tests/standin/signed_in_container.h"
#include "korvel_app/xboard/tests/widgets/panel_window.h"
#include "korvel_app/xboard/widgets/xb_components.h"
#include "korvel_app/xboard/widgets/xb_dialogs.h"
#include "korvel_app/xboard/widgets/xb_existing_order_dialog.h"
#include "korvel_app/xboard/widgets/xb_sheet.h"
#include "korvel_app/xboard/widgets/xb_theme.h"
#include "outside/panel/panel_server.h"
#include "outside/panel/shop.h"
#include "panelkit/src/core/auth/token_storage.h"
#include "panelkit/tests/panel_test_support.h"
#include "platform/async/detach.h"
#include "platform/container/container.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::xboard {
namespace {

using korvel::testing::runUntilComplete;
using models::XbPlanPeriod;
using outside::panel::OrderState;

const QString kSave = QStringLiteral("POST /api/v1/user/order/save");
const QString kCancel = QStringLiteral("POST /api/v1/user/order/cancel");

struct PlanDetailStandIn : panelkit::testing::SignedInPanelTest {
  std::shared_ptr<panelkit::MemoryTokenStorage> tokens = std::make_shared<panelkit::MemoryTokenStorage>();
  std::unique_ptr<container::ProviderContainer> container;
  xbtest::ManualFrames frames;
  std::unique_ptr<QWidget> window;
  brisel::Navigator* navigator = nullptr;
  QPointer<PlanDetailPage> page;
  std::unique_ptr<XbPushRecord> pushes;
  std::vector<std::string> paymentPages;
  int orderLists = 0;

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

  // A plan of the catalogue (2 by default), read through the service as the shop reads it.
  PlanItem catalogPlan(std::int64_t id = 2) {
    const std::shared_ptr<XboardService> service = container->read(xboardServiceProvider);
    const XbResult<List<PlanItem>> plans = runUntilComplete(service->getPlans());
    EXPECT_TRUE(plans.isSuccess());
    for (const PlanItem& plan : plans.value())
      if (plan.id == id) return plan;
    ADD_FAILURE() << "no plan " << id;
    return {};
  }
  void show(std::int64_t planId = 2) {
    window = std::make_unique<QWidget>();
    window->setAttribute(Qt::WA_DontShowOnScreen);
    new brisel::Theme(window.get(), brisel::ThemeData::create({.brightness = brisel::Brightness::light}));
    auto* root = new QWidget;
    navigator = xbtest::showInNavigator(*window, root, {1000, 1100});
    page = new PlanDetailPage({.container = container.get(),
                               .plan = catalogPlan(planId),
                               .period = XbPlanPeriod::yearly,
                               .paymentPage =
                                   [this](const std::string& tradeNo) {
                                     paymentPages.push_back(tradeNo);
                                     return new QWidget;
                                   },
                               .orderListPage =
                                   [this] {
                                     ++orderLists;
                                     return new QWidget;
                                   }});
    pushes = std::make_unique<XbPushRecord>(clock);
    async::detach(pushXbPage(root, page, kXbDefaultBrand, false, *pushes));
    ASSERT_TRUE(waitFor([&] { return page && page->isVisible(); }));
  }
  void click(QWidget* target, int times = 1) {
    ASSERT_TRUE(target);
    const QPoint at = target->mapTo(window.get(), target->rect().center());
    for (int i = 0; i < times; ++i) xbtest::clickAt(*window, at);
    step();
  }
  std::size_t writesTo(const QString& route) const {
    std::size_t n = 0;
    for (const outside::panel::OrderWrite& write : server->shop().writes()) n += write.route == route;
    return n;
  }
  XbPlanConfirmation* confirmation() {
    if (const std::optional<XbOpenSheet> open = xbOpenSheetIn(window.get()))
      for (QWidget* child : open->frame->findChildren<QWidget*>())
        if (auto* d = dynamic_cast<XbPlanConfirmation*>(child)) return d;
    return nullptr;
  }
  detail::ExistingOrderDialog* question() {
    if (const std::optional<XbOpenSheet> open = xbOpenSheetIn(window.get()))
      for (QWidget* child : open->frame->findChildren<QWidget*>())
        if (auto* d = dynamic_cast<detail::ExistingOrderDialog*>(child)) return d;
    return nullptr;
  }
};

TEST_F(PlanDetailStandIn, ADoubleClickSavesOneOrderAndOpensItsPaymentPage) {
  show();
  ASSERT_EQ(page->priceCents(), 39900);
  click(page->submitButton(), 2);
  ASSERT_TRUE(waitFor([&] { return !paymentPages.empty(); }));
  EXPECT_EQ(writesTo(kSave), 1U);
  const auto& orders = server->shop().orders(QString::fromLatin1(kEmail));
  ASSERT_EQ(orders.size(), 1U);
  EXPECT_EQ(paymentPages, std::vector<std::string>{orders.back().tradeNo.toStdString()});
  EXPECT_EQ(orders.back().state, OrderState::pending);
  EXPECT_EQ(orders.back().planId, 2);
}

TEST_F(PlanDetailStandIn, ARefusedCouponShowsThePanelsOwnReason) {
  // The panel build asks for Chinese, and the panel refuses in it.
  sdk->httpService().setContentLanguage("zh-CN");
  show();
  const struct {
    const char* code;
    const char* shown;
  } cases[] = {
      {"OLD", "优惠券已过期"},
      {"NOPE", "优惠券无效"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    click(page->couponField());
    QTest::keyClick(page->couponField()->input(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(page->couponField()->input(), Qt::Key_Backspace);
    QTest::keyClicks(page->couponField()->input(), QString::fromLatin1(c.code));
    click(page->checkButton());
    ASSERT_TRUE(waitFor([&] { return !page->checkingCoupon() && page->couponMessage(); }));
    EXPECT_EQ(page->couponMessage(), QString::fromUtf8(c.shown));
    EXPECT_FALSE(page->appliedCoupon());
  }
  EXPECT_EQ(server->requests().back().header("Content-Language"), QByteArray("zh-CN"));
}

TEST_F(PlanDetailStandIn, AnUnpaidOrderStaysUnlessTheUserReplacesIt) {
  const QString email = QString::fromLatin1(kEmail);
  const QString old = server->shop().addOrder(email, {.planId = 1, .period = "month_price", .totalAmount = 1990}).tradeNo;
  show();
  click(page->submitButton());
  ASSERT_TRUE(waitFor([&] { return question() != nullptr; }));
  EXPECT_TRUE(question()->texts().contains(QStringLiteral("本次选择与原订单不同")));
  QWidget* keep = question()->actions()->cancelButton();
  click(keep);
  ASSERT_TRUE(waitFor([&] { return page && !page->submitting(); }));
  EXPECT_EQ(server->shop().order(email, old)->state, OrderState::pending);
  EXPECT_EQ(writesTo(kCancel), 0U);
  EXPECT_EQ(writesTo(kSave), 0U);
  EXPECT_TRUE(paymentPages.empty());
  // Asked again, the user replaces it.
  ASSERT_TRUE(waitFor([&] { return question() == nullptr; }));
  click(page->submitButton());
  ASSERT_TRUE(waitFor([&] { return question() != nullptr; }));
  click(question()->actions()->confirmButton());
  ASSERT_TRUE(waitFor([&] { return !paymentPages.empty(); }));
  EXPECT_EQ(server->shop().order(email, old)->state, OrderState::cancelled);
  EXPECT_EQ(writesTo(kCancel), 1U);
  EXPECT_EQ(writesTo(kSave), 1U);
  EXPECT_EQ(paymentPages, std::vector<std::string>{server->shop().orders(email).back().tradeNo.toStdString()});
}

TEST_F(PlanDetailStandIn, ASaveWhoseAnswerIsLostAndCannotBeReadBackOpensTheOrderList) {
  // The save takes effect and its answer is lost; the order list then fails, so nothing tells
  // whether an order was made: the user is sent to the order list, and nothing is sent again.
  server->addFaults(kSave, {outside::panel::Fault::dropped()});
  // The check for an unpaid order before the save is answered; every read after it fails.
  std::vector<outside::panel::Fault> reads(8, outside::panel::Fault::serverStatus(503));
  reads.insert(reads.begin(), outside::panel::Fault::delayed(std::chrono::milliseconds(0)));
  server->addFaults(QStringLiteral("GET /api/v1/user/order/fetch"), reads);
  show();
  click(page->submitButton());
  ASSERT_TRUE(waitFor([&] { return orderLists == 1 || !paymentPages.empty(); }));
  EXPECT_EQ(orderLists, 1);
  EXPECT_TRUE(paymentPages.empty());
  EXPECT_EQ(writesTo(kSave), 1U);
  EXPECT_EQ(server->shop().orders(QString::fromLatin1(kEmail)).size(), 1U);
}

TEST_F(PlanDetailStandIn, APlanTheAccountGotOnThePanelMeanwhileIsAskedAboutBeforeTheOrder) {
  const QString email = QString::fromLatin1(kEmail);
  struct Case {
    const char* what;
    std::int64_t shown;
    int planNow;
    QString confirmLabel;
  } cases[] = {
      {"another plan", 2, 1, QStringLiteral("确认更换")},
      // The first plan may be renewed, the second not.
      {"this very plan", 1, 1, QStringLiteral("确认续费")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    window.reset();
    paymentPages.clear();
    show(c.shown);
    // Bought elsewhere after the page opened: the submission reads the subscription again.
    server->shop().setActivePlan(email, c.planNow);
    const std::size_t saves = writesTo(kSave);
    click(page->submitButton());
    ASSERT_TRUE(waitFor([&] { return confirmation() != nullptr; }));
    EXPECT_EQ(confirmation()->actions()->confirmButton()->props().label, c.confirmLabel);
    // "再想想" leaves everything as it was.
    click(confirmation()->actions()->cancelButton());
    ASSERT_TRUE(waitFor([&] { return page && !page->submitting() && confirmation() == nullptr; }));
    EXPECT_EQ(writesTo(kSave), saves);
    click(page->submitButton());
    ASSERT_TRUE(waitFor([&] { return confirmation() != nullptr; }));
    click(confirmation()->actions()->confirmButton());
    ASSERT_TRUE(waitFor([&] { return !paymentPages.empty(); }));
    EXPECT_EQ(writesTo(kSave), saves + 1);
    // Paid or not, the next case starts without an unpaid order in the way.
    ASSERT_TRUE(server->shop().cancel(QString::fromStdString(paymentPages.back())));
  }
}

}  // namespace
}  // namespace korvel::xboard
