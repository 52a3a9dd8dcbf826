// The plan detail page, 560 and 1280 wide: the periods with their savings and a selection, a
// coupon applied and one refused, the submit button at a stage of the order; at 560 the bodies
// of a changed sign-in and of a period no longer offered.

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <map>

#include "brisel_ui/app/app.h"
#include "brisel_ui/routes/navigator.h"
#include "brisel_ui/text/text_field.h"
#include "korvel_app/providers/state_notifier.h"
#include "korvel_app/screens/entry/screens_entry.h"
#include "korvel_app/xboard/pages/plan_detail_page.h"
#include "korvel_app/xboard/providers/auth_state_provider.h"
#include "korvel_app/xboard/providers/xboard_connectivity_provider.h"
#include "korvel_app/xboard/providers/xboard_service_providers.h"
#include "korvel_app/xboard/tests/providers/scripted_service.h"
#include "korvel_app/xboard/widgets/xb_components.h"
#include "platform/async/completer.h"
#include "platform/container/container.h"

namespace korvel::screens::entry {

namespace plandetailentry {

using namespace xboard;
using models::XbPlanPeriod;
using CouponResult = XbResult<std::optional<CouponInfo>>;
using OrderResult = XbResult<std::optional<std::string>>;

enum class Shown { checkout, applied, refused, submitting, sessionChanged, periodGone };

struct PlanDetailCase {
  EntryPage page;
  Shown shown;
  int width;
};
constexpr PlanDetailCase kPlanDetailPages[] = {
    {EntryPage::panelPlanDetailCheckout560, Shown::checkout, 560},
    {EntryPage::panelPlanDetailCheckout1280, Shown::checkout, 1280},
    {EntryPage::panelPlanDetailApplied560, Shown::applied, 560},
    {EntryPage::panelPlanDetailApplied1280, Shown::applied, 1280},
    {EntryPage::panelPlanDetailRefused560, Shown::refused, 560},
    {EntryPage::panelPlanDetailRefused1280, Shown::refused, 1280},
    {EntryPage::panelPlanDetailSubmitting560, Shown::submitting, 560},
    {EntryPage::panelPlanDetailSubmitting1280, Shown::submitting, 1280},
    {EntryPage::panelPlanDetailSessionChanged560, Shown::sessionChanged, 560},
    {EntryPage::panelPlanDetailPeriodGone560, Shown::periodGone, 560},
};

const PlanDetailCase* caseOf(EntryPage page) { return entryCaseOf(kPlanDetailPages, page); }

PlanItem entryPlan() {
  PlanItem plan;
  plan.id = 2;
  plan.name = "专业套餐 🚀";
  plan.renewable = true;
  plan.description =
      std::string("<p>每月流量：300 GB</p><p>设备数量：5 台同时在线</p><p>全部线路，专线接入，不限速</p>");
  plan.transferEnableGb = 300;
  plan.prices = List<PricePlan>({{XbPlanPeriod::monthly, Real(25.00)},
                                 {XbPlanPeriod::quarterly, Real(68.00)},
                                 {XbPlanPeriod::halfYearly, Real(128.00)},
                                 {XbPlanPeriod::yearly, Real(240.00)},
                                 {XbPlanPeriod::twoYearly, Real(450.00)},
                                 {XbPlanPeriod::onetime, Real(999.00)},
                                 {XbPlanPeriod::resetTraffic, Real(10.00)}});
  return plan;
}

struct Fixture {
  std::shared_ptr<xboard::testing::ScriptedService> service;
  container::ProviderContainer container{{
      providers::seededWith(authStateProvider, AuthState::authenticated),
      isOfflineProvider.overrideWithBuild([](container::Ref) { return false; }),
      xboardServiceProvider.overrideWithBuild(
          [this](container::Ref) -> std::shared_ptr<XboardService> { return service; }),
  }};
  // The order the submitting picture waits on; kept, so that it never ends.
  std::vector<async::Completer<OrderResult>> orders;

  explicit Fixture(Shown shown) { service = serviceFor(shown); }

  std::shared_ptr<xboard::testing::ScriptedService> serviceFor(Shown shown) {
    auto made = std::make_shared<xboard::testing::ScriptedService>();
    made->onCheckCoupon = [shown](std::string code, std::int64_t, XbPlanPeriod) -> QCoro::Task<CouponResult> {
      CouponInfo coupon;
      coupon.code = std::move(code);
      coupon.type = shown == Shown::refused ? 3 : 2;
      coupon.value = 15;
      co_return CouponResult(XbSuccess<std::optional<CouponInfo>>{coupon});
    };
    made->onConfirmOrder = [this](ConfirmedOrderQuote, ConflictQuestion, IsActive,
                                  StageCallback onStage) -> QCoro::Task<OrderResult> {
      if (onStage) onStage(ConfirmedOrderStage::creating);
      orders.emplace_back();
      auto answer = orders.back().future();
      co_return co_await std::move(answer);
    };
    return made;
  }
};

Fixture& fixture(Shown shown) {
  // One state a case, made once for the program: both brightnesses read the same. The map lives
  // as long as they do: destroyed at the exit, it would leave them unreachable.
  static auto& made = *new std::map<Shown, Fixture*>;
  Fixture*& f = made[shown];
  if (!f) f = new Fixture(shown);
  return *f;
}

// A press and a release in the middle of `target`, as a click delivers them.
void clickOn(QWidget* target) {
  if (!target) return;
  const QPointF at = QRectF(target->rect()).center();
  QMouseEvent press(QEvent::MouseButtonPress, at, target->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
  QCoreApplication::sendEvent(target, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, at, target->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, {});
  QCoreApplication::sendEvent(target, &release);
}

// The page of a state shown above another, made with the page and pushed once the root holds it.
QPointer<QWidget>& pushedLater() {
  static QPointer<QWidget> page;
  return page;
}

}  // namespace plandetailentry

bool isPanelPlanDetailPage(EntryPage page) { return plandetailentry::caseOf(page) != nullptr; }

QSize panelPlanDetailPageSize(EntryPage page) {
  const plandetailentry::PlanDetailCase* shown = plandetailentry::caseOf(page);
  return shown && shown->width < 840 ? QSize(shown->width, 1240) : QSize(1280, 860);
}

QWidget* makePanelPlanDetailPage(EntryPage page) {
  using plandetailentry::Shown;
  const plandetailentry::PlanDetailCase* shown = plandetailentry::caseOf(page);
  plandetailentry::Fixture& f = plandetailentry::fixture(shown->shown);
  f.service = f.serviceFor(shown->shown);
  f.container.invalidate(xboardServiceProvider);
  auto* made = new PlanDetailPage(
      {.container = &f.container,
       .plan = plandetailentry::entryPlan(),
       .isRenewal = false,
       .period = shown->shown == Shown::periodGone ? models::XbPlanPeriod::threeYearly : models::XbPlanPeriod::yearly,
       .currentPlanId = std::nullopt,
       .paymentPage = [](const std::string&) -> QWidget* { return nullptr; },
       .orderListPage = []() -> QWidget* { return nullptr; }});
  if (shown->shown == Shown::sessionChanged) {
    // Another panel service object after the page opened: the sign-in it belonged to is gone.
    f.service = f.serviceFor(shown->shown);
    f.container.invalidate(xboardServiceProvider);
  }
  if (shown->shown != Shown::sessionChanged && shown->shown != Shown::periodGone) return made;
  // The states that leave only the way back: the page stands above the page it was opened from,
  // as the shop pushes it, and its bar leads back there.
  plandetailentry::pushedLater() = made;
  auto* below = new QWidget;
  below->setAutoFillBackground(true);
  return below;
}

void openPanelPlanDetailOverlay(EntryPage page, brisel::BriselApp& root) {
  using plandetailentry::Shown;
  const plandetailentry::PlanDetailCase* shown = plandetailentry::caseOf(page);
  if (QPointer<QWidget>& later = plandetailentry::pushedLater(); later) {
    root.navigator().push(later.data(), brisel::RouteKind::fade);
    later = nullptr;
    return;
  }
  if (!shown || (shown->shown != Shown::applied && shown->shown != Shown::refused && shown->shown != Shown::submitting))
    return;
  // The page declares no meta-object of its own: found by its type, not through findChild.
  QPointer<PlanDetailPage> at;
  for (QWidget* child : root.findChildren<QWidget*>())
    if (auto* found = dynamic_cast<PlanDetailPage*>(child)) at = found;
  // Once the page is laid out, as a user would: the code typed and checked, or the order submitted.
  QTimer::singleShot(100, &root, [at, shown] {
    if (!at) return;
    if (shown->shown == Shown::submitting) {
      plandetailentry::clickOn(at->submitButton());
      plandetailentry::Fixture& f = plandetailentry::fixture(shown->shown);
      if (!f.service->subscriptionReads.empty()) {
        auto read = f.service->subscriptionReads.back();
        read.complete(XbResult<XbDomainSubscription>(XbSuccess<XbDomainSubscription>{XbDomainSubscription{}}));
      }
      return;
    }
    at->couponField()->setText(shown->shown == Shown::applied ? QStringLiteral("SPRING15") : QStringLiteral("OLD2024"));
    plandetailentry::clickOn(at->checkButton());
  });
}

}  // namespace korvel::screens::entry
