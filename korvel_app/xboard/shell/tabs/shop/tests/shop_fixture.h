#pragma once

// The shop tab in a shown window with a navigator, over catalog and account reads that the test
// answers: at once with what it set, or held open until it lets them go.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include <deque>
#include <memory>
#include <optional>

#include "brisel_ui/routes/navigator.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/xboard/models/xb_domain_error.h"
#include "korvel_app/xboard/providers/auth_state_provider.h"
#include "korvel_app/xboard/providers/network_recovery_provider.h"
#include "korvel_app/xboard/providers/user_profile_provider.h"
#include "korvel_app/xboard/providers/xboard_connectivity_provider.h"
#include "korvel_app/xboard/providers/xboard_providers.h"
#include "korvel_app/xboard/providers/xboard_service_providers.h"
#include "korvel_app/xboard/shell/tabs/shop/plan_card.h"
#include "korvel_app/xboard/shell/tabs/shop/shop_tab.h"
#include "korvel_app/xboard/tests/providers/scripted_service.h"
#include "korvel_app/xboard/tests/widgets/panel_window.h"
#include "korvel_app/xboard/widgets/xb_dialogs.h"
#include "korvel_app/xboard/widgets/xb_theme.h"
#include "platform/async/completer.h"
#include "platform/async/microtask.h"
#include "platform/container/container.h"
#include "platform/testsupport/manual_clock.h"

namespace korvel::xboard::shoptest {

using models::XbPlanPeriod;
using namespace std::chrono_literals;

inline PlanItem plan(std::int64_t id, const char* name, std::vector<PricePlan> prices, bool renewable = true) {
  return PlanItem{.id = id, .name = name, .renewable = renewable, .description = std::nullopt, .transferEnableGb = 100,
                  .prices = List<PricePlan>(prices.begin(), prices.end())};
}
inline PricePlan price(XbPlanPeriod period, double yuan) { return PricePlan{period, Real(yuan)}; }

// One answer a read gives: plans, or a failure; `hold` keeps it open until released.
template <class T>
struct Script {
  std::optional<T> value;
  std::exception_ptr error;
  bool hold = false;
  std::deque<async::Completer<void>> held;
  int calls = 0;

  QCoro::Task<T> answer() {
    ++calls;
    if (hold) {
      held.emplace_back();
      async::Completer<void> gate = held.back();
      co_await gate.future();
    }
    if (error) std::rethrow_exception(error);
    co_return T(*value);
  }
  void release() {
    while (!held.empty()) {
      held.front().complete();
      held.pop_front();
    }
  }
};

inline std::exception_ptr serverFailure(int status) { return std::make_exception_ptr(XbServer("down", status)); }

struct ShopFixture : ::testing::Test {
  bool signedIn = true;
  bool offline = false;
  Script<List<PlanItem>> member;
  Script<List<PlanItem>> guest;
  Script<XbDomainSubscription> account;
  std::shared_ptr<testing::ScriptedService> service = std::make_shared<testing::ScriptedService>();

  // The container's clock: the shop's after-frame work and the catalog cache's ages run on it.
  korvel::testing::ManualClock clock;
  container::ProviderContainer container{{
      authStateProvider.overrideWithBuild([this](container::Ref, AuthStateHolder&) {
        return signedIn ? AuthState::authenticated : AuthState::unauthenticated;
      }),
      isOfflineProvider.overrideWithBuild([this](container::Ref) { return offline; }),
      xboardServiceProvider.overrideWithBuild([this](container::Ref) -> std::shared_ptr<XboardService> { return service; }),
      userProfileProvider.overrideWithBuild([this](container::Ref) { return account.answer(); }),
      shopCatalogSourcesProvider.overrideWithBuild([this](container::Ref) {
        return std::make_shared<const ShopCatalogSources>(ShopCatalogSources{
            .member = [this](container::Ref) { return member.answer(); },
            .guest = [this](container::Ref) { return guest.answer(); }});
      }),
  }, nullptr, &clock};

  xbtest::ManualFrames frames;
  QWidget window;
  brisel::Navigator* navigator = nullptr;
  ShopTab* tab = nullptr;
  XbShopTabState state{.active = true, .narrow = false, .pendingIntent = nullptr};
  std::vector<std::function<void()>> listeners;
  int logins = 0;
  std::vector<XbShopIntentPtr> consumed;
  std::vector<XbPlanDetailRequest> opened;

  void SetUp() override {
    frames.frames.setReducedMotion(true);
    container.read(bootstrapReadyProvider.notifier())->set(true);
    account.value = XbDomainSubscription{.email = "a@example.org", .planName = "基础套餐", .planId = 1};
    const List<PlanItem> plans{plan(1, "基础套餐", {price(XbPlanPeriod::monthly, 19.9), price(XbPlanPeriod::yearly, 199)}),
                               plan(2, "专业套餐", {price(XbPlanPeriod::monthly, 39.9)})};
    member.value = plans;
    guest.value = plans;
  }
  void TearDown() override {
    member.release();
    guest.release();
    account.release();
    settle();
    delete navigator;
    navigator = nullptr;
  }

  void show(QSize size = {1000, 900}, brisel::Brightness brightness = brisel::Brightness::light) {
    window.setAttribute(Qt::WA_DontShowOnScreen);
    new brisel::Theme(&window, brisel::ThemeData::create({.brightness = brightness}));
    tab = new ShopTab(container, {.onLogin = [this] { ++logins; },
                                  .state = [this] { return state; },
                                  .onIntentConsumed =
                                      [this](const XbShopIntentPtr& intent) {
                                        consumed.push_back(intent);
                                        if (state.pendingIntent == intent) state.pendingIntent = nullptr;
                                      },
                                  .changed =
                                      [this](std::function<void()> listener) {
                                        listeners.push_back(std::move(listener));
                                        return Subscription();
                                      },
                                  .planDetailPage =
                                      [this](const XbPlanDetailRequest& request) {
                                        opened.push_back(request);
                                        auto* page = new QWidget;
                                        page->setObjectName(QStringLiteral("plan-detail"));
                                        return page;
                                      }});
    navigator = xbtest::showInNavigator(window, tab, size);
    settle();
  }
  void handOver() {
    for (auto& listener : listeners) listener();
    settle();
  }
  void settle() {
    for (int i = 0; i < 6; ++i) {
      async::drainMicrotasks();
      QCoreApplication::processEvents();
      frames.advance(100ms);
      clock.advance(20ms);
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
  }
  void setOffline(bool value) {
    offline = value;
    container.invalidate(isOfflineProvider);
    settle();
  }
  void setSignedIn(bool value) {
    signedIn = value;
    container.invalidate(authStateProvider);
    settle();
  }
  void click(QWidget* target) {
    ASSERT_TRUE(target);
    xbtest::clickAt(window, target->mapTo(&window, target->rect().center()));
    settle();
  }
  detail::PlanCard* card(std::int64_t id) { return tab->card(id); }
  XbPlanConfirmation* confirmation() {
    for (QWidget* child : window.findChildren<QWidget*>())
      if (auto* found = dynamic_cast<XbPlanConfirmation*>(child); found && found->isVisible()) return found;
    return nullptr;
  }
  bool detailOpen() { return navigator->depth() > 1; }
};

}  // namespace korvel::xboard::shoptest
