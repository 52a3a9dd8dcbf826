#pragma once

// The panel shell's third tab: the plans the panel sells, one card each, for guests and signed-in
// users. It keeps the last catalog on screen through transient failures and offline spells, says
// in a notice what is stale, scrolls to a plan another tab asks for, and turns a purchase tap into
// the sign-in sheet, a renewal or change confirmation, or the plan detail page.

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <qcoro/qcorotask.h>

#include "korvel_app/models/enums.h"
#include "korvel_app/xboard/models/plan_item.h"
#include "korvel_app/xboard/models/plan_offer.h"
#include "korvel_app/xboard/models/xb_domain_subscription.h"
#include "korvel_app/xboard/services/auth_state_notifier.h"
#include "korvel_app/xboard/shell/xb_shell_tabs.h"
#include "platform/base/subscription.h"
#include "platform/container/providers.h"

namespace korvel::container {
class ProviderContainer;
class WidgetWatcher;
}  // namespace korvel::container

class QScrollArea;

namespace korvel::xboard {

class XboardService;
class XbPanelRecoverySource;
class XbPullToRefresh;
namespace detail {
class PlanCard;
class CatalogSkeleton;
}  // namespace detail

// What the plan detail page is opened with.
struct XbPlanDetailRequest {
  PlanItem plan;
  bool renewal = false;
  models::XbPlanPeriod period = models::XbPlanPeriod::monthly;
  std::optional<std::int64_t> currentPlanId;
};
// Makes the plan detail page for a request; the shop pushes it and waits until it closes.
using XbPlanDetailPageFactory = std::function<QWidget*(const XbPlanDetailRequest&)>;

// The two reads behind the shop's catalogs: the signed-in plan list and the public one. The
// defaults ask the panel service and the panel's guest plan list; tests stand in for them.
struct ShopCatalogSources {
  std::function<QCoro::Task<List<PlanItem>>(container::Ref)> member;
  std::function<QCoro::Task<List<PlanItem>>(container::Ref)> guest;
};
extern const container::Provider<std::shared_ptr<const ShopCatalogSources>> shopCatalogSourcesProvider;

// The subscription's plan id while it is positive and the plan has not expired by `now`.
std::optional<std::int64_t> activePlanIdOf(const std::optional<XbDomainSubscription>& subscription, DateTime now);

inline constexpr double kShopWideFrom = 700;
inline constexpr double kShopContentMax = 968;
// The column width for an available width: w − 32, within 0 … 968.
double shopContentWidth(double width);
// A card's width: two columns with 12 between them on wide windows, else the whole column.
double shopCardWidth(double width);

class ShopTab : public QWidget {
 public:
  struct Props {
    std::function<void()> onLogin;
    // The shell's state for this tab: active, narrow and the pending intent.
    std::function<XbShopTabState()> state;
    std::function<void(const XbShopIntentPtr&)> onIntentConsumed;
    XbShellChanges changed;
    // The plan detail page; a plain page naming the plan until the purchase page exists.
    XbPlanDetailPageFactory planDetailPage;
  };

  // What the tab shows.
  enum class View { placeholder, empty, catalog };
  struct Notice {
    QString title;
    QString message;
    QString actionLabel;
    bool actionEnabled = false;
    bool operator==(const Notice&) const = default;
  };

  ShopTab(container::ProviderContainer& container, Props props, QWidget* parent = nullptr);
  ~ShopTab() override;

  View view() const { return _shown.view; }
  std::optional<Notice> notice() const { return _shown.notice; }
  // "正在同步套餐价格" or "正在同步套餐资料" while the thin progress bar shows, else empty.
  QString progressLabel() const { return _shown.progress; }
  bool purchasesEnabled() const { return _shown.purchases; }
  bool isOpening() const { return _opening; }
  // The cards in catalog order (none in the placeholder).
  std::vector<detail::PlanCard*> cards() const;
  detail::PlanCard* card(std::int64_t planId) const;
  int skeletonCount() const;
  QScrollArea* scrollArea() const { return _scroll; }
  XbPullToRefresh* pullToRefresh() const { return _pull; }
  // The open purchase confirmation's content, or null.
  QWidget* confirmation() const { return _confirmRoute; }
  // The notice's action, as its chip runs it.
  void refreshFailed();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  using CatalogKey = std::tuple<AuthState, int, std::shared_ptr<XboardService>, std::string>;
  using SessionKey = std::pair<AuthState, int>;

  struct Shown {
    View view = View::placeholder;
    bool wide = false;
    bool narrow = false;
    int generation = 0;
    std::optional<Notice> notice;
    QString progress;
    bool purchases = false;
    bool guest = true;
    std::vector<PlanOffer> offers;
    std::vector<std::pair<std::int64_t, models::XbPlanPeriod>> chosen;
    std::optional<std::int64_t> currentPlanId;
    std::optional<std::int64_t> subscribedPlanId;
    bool operator==(const Shown&) const = default;
  };

  void _refresh();
  void _build(const Shown& shown);
  QWidget* _buildCard(const PlanOffer& offer, const Shown& shown, QWidget* parent);
  void _stateChanged();
  void _applyIntentLater(const XbShopIntentPtr& intent, std::optional<std::int64_t> target, bool authenticated,
                         int generation);
  void _applyIntent(const XbShopIntentPtr& intent, std::optional<std::int64_t> target);
  void refreshCatalogIfStale();
  QCoro::Task<void> _pullRefresh();
  QCoro::Task<void> _refreshFailed();
  QCoro::Task<void> _purchase(PlanItem plan, models::XbPlanPeriod period, int generation);
  void _recovered();
  bool _online() const;
  bool _routeIsCurrent() const;
  int _generation() const;
  // The catalog provider of this audience, watched or read.
  container::FutureProvider<List<PlanItem>> _catalog(bool signedIn, int generation) const;

  container::ProviderContainer* _container;
  Props _props;
  container::WidgetWatcher* _providers;
  XbShopTabState _tabState;
  Shown _shown;
  std::map<std::int64_t, models::XbPlanPeriod> _selectedPeriods;
  XbShopIntentPtr _pendingIntent;
  XbShopIntentPtr _consumedIntent;
  std::optional<SessionKey> _authKey;
  bool _opening = false;
  std::optional<CatalogKey> _refreshingKey;
  std::optional<CatalogKey> _catalogKey;
  std::optional<List<PlanItem>> _lastPlans;
  std::optional<XbDomainSubscription> _lastSubscription;
  QPointer<QWidget> _confirmRoute;
  bool _firstFrameDone = false;
  bool _wasActive = false;

  std::unique_ptr<XbPanelRecoverySource> _recovery;
  Subscription _recoveryListen;
  bool _recoveryActive = false;
  bool _recoveryStarted = false;
  bool _recoveryVisible = false;
  Subscription _shellChanges;
  Subscription _afterFrame;
  Subscription _intentFrame;
  Subscription _closeFrame;
  QMetaObject::Connection _lifecycle;

  QWidget* _content = nullptr;
  QScrollArea* _scroll = nullptr;
  XbPullToRefresh* _pull = nullptr;
  QWidget* _cardsHost = nullptr;
};

}  // namespace korvel::xboard
