#pragma once

// The plan detail page on a navigator above a root page, against a scripted
// panel service whose coupon checks, subscription reads and confirmed orders
// wait for the test's answer.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <deque>
#include <string>
#include <vector>

#include "brisel_ui/routes/navigator.h"
#include "brisel_ui/text/text_field.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/xboard/models/xb_domain_error.h"
#include "korvel_app/xboard/pages/plan_detail_page.h"
#include "korvel_app/xboard/providers/auth_state_provider.h"
#include "korvel_app/xboard/providers/xboard_connectivity_provider.h"
#include "korvel_app/xboard/providers/xboard_service_providers.h"
#include "korvel_app/xboard/tests/providers/scripted_service.h"
#include "korvel_app/xboard/tests/widgets/panel_window.h"
#include "korvel_app/xboard/widgets/xb_components.h"
#include "korvel_app/xboard/widgets/xb_guards.h"
#include "korvel_app/xboard/widgets/xb_kit.h"
#include "korvel_app/xboard/widgets/xb_sheet.h"
#include "korvel_app/xboard/widgets/xb_toast.h"
#include "platform/async/completer.h"
#include "platform/async/detach.h"
#include "platform/container/container.h"
#include "platform/testsupport/manual_clock.h"

namespace korvel::xboard::plandetailtest {

using namespace std::chrono_literals;
using P = models::XbPlanPeriod;
using CouponResult = XbResult<std::optional<CouponInfo>>;
using OrderResult = XbResult<std::optional<std::string>>;

inline const DateTime kNow = *DateTime::parse("2026-03-01T08:00:00Z");

// Plan 7: monthly 10.00, quarterly 27.00, yearly 100.00, one-time 50.00, and
// prices that are never offered (a fraction of a cent, zero, a reset package).
inline PlanItem standardPlan() {
  PlanItem plan;
  plan.id = 7;
  plan.name = "专业套餐";
  plan.renewable = true;
  plan.description = std::string("<p>流量：200 GB</p><p>设备数量：3 台</p>");
  plan.transferEnableGb = 200;
  plan.prices = List<PricePlan>({{P::monthly, Real(10.00)},
                                 {P::quarterly, Real(27.00)},
                                 {P::halfYearly, Real(19.999)},
                                 {P::yearly, Real(100.00)},
                                 {P::twoYearly, Real(0.0)},
                                 {P::onetime, Real(50.00)},
                                 {P::resetTraffic, Real(5.00)}});
  return plan;
}

inline CouponInfo coupon(std::int64_t type, std::int64_t value, std::optional<DateTime> endedAt = std::nullopt,
                         std::string code = "SAVE") {
  CouponInfo c;
  c.code = std::move(code);
  c.type = type;
  c.value = value;
  c.endedAt = endedAt;
  return c;
}

inline XbDomainSubscription subscriptionOf(std::optional<std::int64_t> planId, std::optional<std::string> name = {},
                                           std::int64_t totalBytes = 100, std::optional<DateTime> expiredAt = {}) {
  XbDomainSubscription s;
  s.planId = planId;
  s.planName = std::move(name);
  s.totalBytes = totalBytes;
  s.expiredAt = expiredAt;
  return s;
}

// The text of the toast on screen, "" without one.
inline QString toast() {
  QWidget* shown = XbCenterToast::current();
  return shown ? shown->accessibleName() : QString();
}
inline void clearToast() {
  if (QWidget* shown = XbCenterToast::current()) delete shown;
}

struct CouponCall {
  std::string code;
  std::int64_t planId = 0;
  P period = P::monthly;
  async::Completer<CouponResult> answer;
};

struct OrderCall {
  ConfirmedOrderQuote quote;
  ConflictQuestion ask;
  IsActive isActive;
  StageCallback onStage;
  async::Completer<OrderResult> answer;
};

struct PlanDetailFixture : ::testing::Test {
  bool signedIn = true;
  bool offline = false;
  std::shared_ptr<testing::ScriptedService> service = std::make_shared<testing::ScriptedService>();
  korvel::testing::ManualClock clock;
  container::ProviderContainer container{
      {
          authStateProvider.overrideWithBuild([this](container::Ref, AuthStateHolder&) {
            return signedIn ? AuthState::authenticated : AuthState::unauthenticated;
          }),
          isOfflineProvider.overrideWithBuild([this](container::Ref) { return offline; }),
          xboardServiceProvider.overrideWithBuild(
              [this](container::Ref) -> std::shared_ptr<XboardService> { return service; }),
      },
      nullptr,
      &clock};

  xbtest::ManualFrames frames;
  std::unique_ptr<XbPushRecord> pushes;
  XbRecoverySource recovery;
  DateTime now = kNow;
  QWidget window;
  QWidget* root = nullptr;
  brisel::Navigator* navigator = nullptr;
  QPointer<PlanDetailPage> page;
  std::deque<CouponCall> coupons;
  std::deque<OrderCall> orders;
  std::vector<std::string> paymentPages;
  int orderLists = 0;

  void SetUp() override {
    frames.frames.setReducedMotion(true);
    recovery.set(0);
    script(*service);
    clearToast();
  }
  void TearDown() override {
    clearToast();
    delete navigator;
    navigator = nullptr;
    settle();
  }
  void script(testing::ScriptedService& s) {
    s.onCheckCoupon = [this](std::string code, std::int64_t planId, P period) -> QCoro::Task<CouponResult> {
      coupons.push_back({std::move(code), planId, period, {}});
      auto answer = coupons.back().answer.future();
      co_return co_await std::move(answer);
    };
    s.onConfirmOrder = [this](ConfirmedOrderQuote quote, ConflictQuestion ask, IsActive isActive,
                              StageCallback onStage) -> QCoro::Task<OrderResult> {
      orders.push_back({std::move(quote), std::move(ask), std::move(isActive), std::move(onStage), {}});
      auto answer = orders.back().answer.future();
      co_return co_await std::move(answer);
    };
  }

  void show(PlanItem plan = standardPlan(), P period = P::yearly, bool renewal = false,
            std::optional<std::int64_t> currentPlanId = std::nullopt, QSize size = {560, 1400},
            brisel::Brightness brightness = brisel::Brightness::light) {
    window.setAttribute(Qt::WA_DontShowOnScreen);
    new brisel::Theme(&window, brisel::ThemeData::create({.brightness = brightness}));
    root = new QWidget;
    root->setObjectName(QStringLiteral("root-page"));
    navigator = xbtest::showInNavigator(window, root, size);
    // A window shown before does not show a child added later by itself.
    navigator->show();
    page = new PlanDetailPage({.container = &container,
                               .plan = std::move(plan),
                               .isRenewal = renewal,
                               .period = period,
                               .currentPlanId = currentPlanId,
                               .paymentPage =
                                   [this](const std::string& tradeNo) {
                                     paymentPages.push_back(tradeNo);
                                     auto* made = new QWidget;
                                     made->setObjectName(QStringLiteral("payment-page"));
                                     return made;
                                   },
                               .orderListPage =
                                   [this] {
                                     ++orderLists;
                                     auto* made = new QWidget;
                                     made->setObjectName(QStringLiteral("order-list"));
                                     return made;
                                   },
                               .recovery = &recovery,
                               .now = [this] { return now; }});
    // A record of its own, so that a page shown again soon is not taken for a
    // double push.
    pushes = std::make_unique<XbPushRecord>(clock);
    async::detach(pushXbPage(root, page, kXbDefaultBrand, false, *pushes));
    settle();
  }
  void settle() {
    for (int i = 0; i < 6; ++i) xbtest::stepClockAndFrames(clock, frames);
  }
  void click(QWidget* target) {
    ASSERT_TRUE(target);
    ASSERT_TRUE(target->isVisible());
    xbtest::clickAt(window, target->mapTo(&window, target->rect().center()));
    settle();
  }
  void doubleClick(QWidget* target) {
    ASSERT_TRUE(target);
    const QPoint at = target->mapTo(&window, target->rect().center());
    xbtest::clickAt(window, at);
    xbtest::clickAt(window, at);
    settle();
  }
  XbSelectableOption* option(P period) {
    for (XbSelectableOption* o : page->periodOptions())
      if (o->objectName() == QStringLiteral("period-") + QString::fromLatin1(records::enumName(period).data()))
        return o;
    return nullptr;
  }
  // Types `text` into the coupon field as keys, after clicking into it.
  void type(const QString& text) {
    click(page->couponField());
    QTest::keyClicks(page->couponField()->input(), text);
    settle();
  }
  void pressEnter() {
    QTest::keyClick(page->couponField()->input(), Qt::Key_Return);
    settle();
  }
  void answerCoupon(CouponResult result) {
    ASSERT_FALSE(coupons.empty());
    CouponCall call = coupons.front();
    coupons.pop_front();
    call.answer.complete(std::move(result));
    settle();
  }
  void answerSubscription(XbResult<XbDomainSubscription> result) {
    ASSERT_FALSE(service->subscriptionReads.empty());
    auto read = service->subscriptionReads.front();
    service->subscriptionReads.pop_front();
    read.complete(std::move(result));
    settle();
  }
  void answerOrder(OrderResult result) {
    ASSERT_FALSE(orders.empty());
    OrderCall call = orders.front();
    orders.pop_front();
    call.answer.complete(std::move(result));
    settle();
  }
  // Applies `c` as the answer to a check of "SAVE".
  void applyCoupon(CouponInfo c) {
    type(QStringLiteral("SAVE"));
    pressEnter();
    answerCoupon(CouponResult(XbSuccess<std::optional<CouponInfo>>{c}));
  }
  QString message() const { return page->couponMessage().value_or(QString()); }
  QWidget* top() const { return navigator->pageAt(navigator->depth() - 1); }
  // The named widget inside the route on top.
  QWidget* onTop(const char* name) const {
    QWidget* route = top();
    if (!route) return nullptr;
    if (route->objectName() == QString::fromUtf8(name)) return route;
    return route->findChild<QWidget*>(QString::fromUtf8(name));
  }
};

}  // namespace korvel::xboard::plandetailtest
