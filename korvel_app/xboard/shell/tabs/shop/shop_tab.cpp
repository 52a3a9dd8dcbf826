#include "korvel_app/xboard/shell/tabs/shop/shop_tab.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <set>

#include "brisel_ui/motion/frame_clock.h"
#include "brisel_ui/routes/navigator.h"
#include "platform/records/json.h"
#include "korvel_app/startup/xboard_config.h"
#include "korvel_app/xboard/models/xb_domain_error.h"
#include "korvel_app/xboard/providers/auth_state_provider.h"
#include "korvel_app/xboard/providers/catalog_read_cache.h"
#include "korvel_app/xboard/providers/display_snapshot.h"
#include "korvel_app/xboard/providers/user_profile_provider.h"
#include "korvel_app/xboard/providers/xboard_connectivity_provider.h"
#include "korvel_app/xboard/providers/xboard_providers.h"
#include "korvel_app/xboard/providers/xboard_service_providers.h"
#include "korvel_app/xboard/services/xboard_service_impl.h"
#include "korvel_app/xboard/shell/tabs/home/home_style.h"
#include "korvel_app/xboard/shell/tabs/shop/plan_card.h"
#include "korvel_app/xboard/shell/widgets/xb_content_header.h"
#include "korvel_app/xboard/widgets/xb_components.h"
#include "korvel_app/xboard/widgets/xb_dialogs.h"
#include "korvel_app/xboard/widgets/xb_glyphs.h"
#include "korvel_app/xboard/widgets/xb_guards.h"
#include "korvel_app/xboard/widgets/xb_route_awareness.h"
#include "korvel_app/xboard/widgets/xb_kit.h"
#include "korvel_app/xboard/widgets/xb_plan_details.h"
#include "korvel_app/xboard/widgets/xb_sheet.h"
#include "korvel_app/xboard/widgets/xb_states.h"
#include "korvel_app/xboard/widgets/xb_theme.h"
#include "korvel_app/xboard/xb_format.h"
#include "platform/async/detach.h"
#include "platform/container/widget_watcher.h"

namespace korvel::xboard {

using namespace std::chrono_literals;
using models::XbPlanPeriod;
using Plans = List<PlanItem>;

namespace {

constexpr double kGap = 12;

[[noreturn]] void throwOffline() { throw xbOfflineError(); }

bool offlineIn(const container::Ref& ref) {
  return ref.read(isOfflineProvider) || ref.read(interfaceUnavailableProvider);
}

// The member catalog of the session, or the public one before anyone signs in.
QCoro::Task<Plans> readPlans(container::Ref ref, bool member) {
  if (offlineIn(ref)) throwOffline();
  const std::shared_ptr<XboardService> service = ref.watch(xboardServiceProvider);
  auto reading = member ? service->getPlans() : service->getGuestPlans();
  const XbResult<Plans> result = co_await std::move(reading);
  if (!result.isSuccess()) rethrowDomainError(result.error());
  co_return Plans(result.value());
}

CatalogReadCache::Key memberKey(int generation) { return {"shop", std::to_string(generation)}; }
const CatalogReadCache::Key kGuestKey{"guest-shop"};

const container::FutureProviderFamily<Plans, int> catalogProvider(
    "_catalogProvider",
    [](container::Ref ref, const int& generation) -> QCoro::Task<Plans> {
      const std::shared_ptr<const ShopCatalogSources> sources = ref.watch(shopCatalogSourcesProvider);
      std::shared_ptr<CatalogReadCache> cache = ref.watch(shopReadCacheProvider);
      auto reading = readCatalogSnapshot<Plans>([ref, sources] { return sources->member(ref); }, planSnapshots, "plans",
                                                memberKey(generation), cache, ref);
      co_return co_await std::move(reading);
    },
    container::Lifetime::autoDispose, noAutomaticAccountRetry);

const container::FutureProvider<Plans> guestCatalogProvider(
    "_guestCatalogProvider",
    [](container::Ref ref) -> QCoro::Task<Plans> {
      const std::shared_ptr<const ShopCatalogSources> sources = ref.watch(shopCatalogSourcesProvider);
      std::shared_ptr<CatalogReadCache> cache = ref.watch(shopReadCacheProvider);
      auto reading = readCatalogSnapshot<Plans>([ref, sources] { return sources->guest(ref); }, planSnapshots, "plans",
                                                kGuestKey, cache, ref);
      co_return co_await std::move(reading);
    },
    container::Lifetime::autoDispose, noAutomaticAccountRetry);

// A line of muted text in the middle of the tab.
class CentredText : public XbPainted {
 public:
  explicit CentredText(QString text) : _text(std::move(text)) { setAccessibleName(_text); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setFont(detail::homeFont(watcher(), 14, 500));
    p.setPen(tokens().textSecondary.toQColor());
    p.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap, _text);
  }

 private:
  QString _text;
};

// A thin bar, 2 high, whose band runs across while the catalog syncs.
class ThinProgress : public XbPainted {
 public:
  explicit ThinProgress(const QString& label) : _start(brisel::FrameClock::instance().now()) {
    setAccessibleName(label);
    setFixedHeight(2);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The spinners' ticker: it runs only while the bar is on screen.
    XbShimmerTicker::instance().add(this);
  }
  ~ThinProgress() override { XbShimmerTicker::instance().remove(this); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const brisel::Color primary = scheme().primary;
    p.fillRect(rect(), primary.withOpacity(0.18).toQColor());
    const double t = xbPhaseSince(_start, std::chrono::milliseconds(1400));
    const double band = width() * 0.3;
    p.fillRect(QRectF(-band + t * (width() + band), 0, band, height()), primary.toQColor());
  }

 private:
  brisel::FrameClock::TimePoint _start;
};

// The catalog's cards in one or two columns, 12 apart; its height follows its width.
class CardFlow : public QWidget {
 public:
  explicit CardFlow(bool wide) : _wide(wide) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
  }
  // Cards made with this as their parent.
  void setCards(std::vector<QWidget*> cards) {
    _cards = std::move(cards);
    updateGeometry();
    place(width(), true);
  }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return place(width, false); }
  QSize sizeHint() const override { return QSize(400, heightForWidth(400)); }

 protected:
  void resizeEvent(QResizeEvent*) override { place(width(), true); }

 private:
  int place(int width, bool apply) const {
    const int columns = _wide ? 2 : 1;
    const int cardWidth = std::max(0, int(std::floor(_wide ? (width - kGap) / 2 : width)));
    int y = 0;
    for (std::size_t i = 0; i < _cards.size(); i += columns) {
      int rowHeight = 0;
      for (int c = 0; c < columns && i + c < _cards.size(); ++c)
        rowHeight = std::max(rowHeight, _cards[i + c]->heightForWidth(cardWidth));
      if (apply)
        for (int c = 0; c < columns && i + c < _cards.size(); ++c)
          _cards[i + c]->setGeometry(int(c * (cardWidth + kGap)), y, cardWidth, rowHeight);
      y += rowHeight + int(kGap);
    }
    return std::max(0, y - int(kGap));
  }

  bool _wide;
  std::vector<QWidget*> _cards;
};

// Clears a flag when the purchase ends, however it ends.
struct OpeningGuard {
  QPointer<ShopTab> self;
  std::function<void()> clear;
  ~OpeningGuard() {
    if (self) clear();
  }
};

}  // namespace

std::optional<std::int64_t> activePlanIdOf(const std::optional<XbDomainSubscription>& subscription, DateTime now) {
  if (!subscription || !subscription->planId || *subscription->planId <= 0) return std::nullopt;
  if (subscription->expiredAt && !now.isBefore(*subscription->expiredAt)) return std::nullopt;
  return subscription->planId;
}

const container::Provider<std::shared_ptr<const ShopCatalogSources>> shopCatalogSourcesProvider(
    "shopCatalogSourcesProvider", [](container::Ref) {
      return std::make_shared<const ShopCatalogSources>(ShopCatalogSources{
          .member = [](container::Ref ref) { return readPlans(std::move(ref), true); },
          .guest = [](container::Ref ref) { return readPlans(std::move(ref), false); }});
    });

double shopContentWidth(double width) { return std::clamp(width - 32, 0.0, kShopContentMax); }
double shopCardWidth(double width) {
  const double content = shopContentWidth(width);
  return width >= kShopWideFrom ? (content - kGap) / 2 : content;
}

ShopTab::ShopTab(container::ProviderContainer& container, Props props, QWidget* parent)
    : QWidget(parent), _container(&container), _props(std::move(props)) {
  setObjectName(QStringLiteral("shop-tab"));
  if (!_props.planDetailPage) {
    // Until the purchase page exists: the plan's name, its period and its details.
    _props.planDetailPage = [](const XbPlanDetailRequest& request) -> QWidget* {
      auto* body = new QWidget;
      auto* column = new QVBoxLayout(body);
      column->addWidget(new XbLabel(xbPlanPeriodLabel(request.period), {}));
      column->addWidget(new XbPlanDetails(request.plan.description, false, std::nullopt, systemUrlLauncher()));
      column->addStretch(1);
      return new XbBrandScaffold({.title = QString::fromStdString(request.plan.name), .body = body});
    };
  }
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  _recovery = std::make_unique<XbPanelRecoverySource>(container);
  if (_props.state) _tabState = _props.state();
  _wasActive = _tabState.active;
  _providers = new container::WidgetWatcher(this, container, [this] { _refresh(); });
  if (_props.changed) _shellChanges = _props.changed([this] { _stateChanged(); });
  // Back in the foreground: a catalog that went stale meanwhile is read again.
  _lifecycle = connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
    if (state == Qt::ApplicationActive) refreshCatalogIfStale();
  });
  _providers->refreshNow();
}

ShopTab::~ShopTab() { disconnect(_lifecycle); }

int ShopTab::_generation() const { return _container->read(authStateProvider.notifier())->session()->sessionGeneration(); }

bool ShopTab::_online() const {
  return !_container->read(isOfflineProvider) && !_container->read(interfaceUnavailableProvider);
}

bool ShopTab::_routeIsCurrent() const { return xbRouteIsCurrent(this); }

container::FutureProvider<Plans> ShopTab::_catalog(bool signedIn, int generation) const {
  return signedIn ? catalogProvider(generation) : guestCatalogProvider;
}

void ShopTab::_stateChanged() {
  if (_props.state) _tabState = _props.state();
  const bool becameActive = _tabState.active && !_wasActive;
  _wasActive = _tabState.active;
  if (becameActive) {
    QPointer<ShopTab> self(this);
    _afterFrame = _container->clock().startTimer(0ms, [self] {
      if (self) self->refreshCatalogIfStale();
    });
  }
  _refresh();
}

void ShopTab::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!_firstFrameDone) {
    _firstFrameDone = true;
    QPointer<ShopTab> self(this);
    _afterFrame = _container->clock().startTimer(0ms, [self] {
      if (self) self->refreshCatalogIfStale();
    });
  }
  _refresh();
}

void ShopTab::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  _refresh();
}

void ShopTab::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  _refresh();
}

void ShopTab::refreshCatalogIfStale() {
  if (!_tabState.active || !_container->read(bootstrapReadyProvider) || !_online()) return;
  const AuthState auth = _container->read(authStateProvider);
  if (auth == AuthState::authenticating) return;
  const bool signedIn = auth == AuthState::authenticated;
  const int generation = _generation();
  const auto provider = _catalog(signedIn, generation);
  if (!_container->read(provider).isData()) return;
  if (_container->read(shopReadCacheProvider)->isFresh(signedIn ? memberKey(generation) : kGuestKey)) return;
  _container->invalidate(provider);
}

void ShopTab::_refresh() {
  if (_props.state) _tabState = _props.state();
  container::WidgetWatcher& w = *_providers;
  const AuthState auth = w.watch(authStateProvider);
  const int generation = _generation();
  const bool offline = w.watch(isOfflineProvider) || w.watch(interfaceUnavailableProvider);
  const bool bootstrapReady = w.watch(bootstrapReadyProvider);
  std::shared_ptr<XboardService> owner;
  if (bootstrapReady && auth != AuthState::authenticating) {
    try {
      owner = w.watch(xboardServiceProvider);
    } catch (...) {
      // No service yet: no owner either.
    }
  }
  const CatalogKey catalogKey{auth, generation, owner, w.watch(shopPanelScopeProvider)};
  if (catalogKey != _catalogKey) {
    _lastPlans.reset();
    _lastSubscription.reset();
    _catalogKey = catalogKey;
  }
  const SessionKey sessionKey{auth, generation};
  if (sessionKey != _authKey) {
    _authKey = sessionKey;
    _selectedPeriods.clear();
    if (_confirmRoute) {
      QPointer<QWidget> route = _confirmRoute;
      _closeFrame = _container->clock().startTimer(0ms, [route] {
        if (route && xbSheetHolds(route)) closeXbSheet(route, false);
      });
    }
  }
  // The recovery listens as the tab stands now: active and on screen, or neither.
  if (_tabState.active != _recoveryActive || isVisible() != _recoveryVisible || !_recoveryStarted) {
    _recoveryStarted = true;
    _recoveryActive = _tabState.active;
    _recoveryVisible = isVisible();
    _recoveryListen = listenNetworkReadRecovery(this, *_recovery, [this] { _recovered(); }, _tabState.active);
  }

  Shown shown;
  shown.wide = width() >= kShopWideFrom;
  shown.narrow = _tabState.narrow;
  shown.generation = generation;
  if (auth == AuthState::authenticating || !bootstrapReady) {
    _build(shown);
    return;
  }
  const bool signedIn = auth == AuthState::authenticated;
  shown.guest = !signedIn;
  const container::AsyncValue<Plans> catalog = w.watch(_catalog(signedIn, generation));
  std::optional<container::AsyncValue<XbDomainSubscription>> account;
  if (signedIn) account = w.watch(userProfileProvider);

  if (catalog.isData() && catalog.hasValue()) _lastPlans = *catalog.valueOrNull();
  else if (catalog.hasError() && !catalog.isLoading() && !isTransientPanelError(catalog.error())) _lastPlans.reset();
  if (account) {
    if (account->isData() && account->hasValue()) _lastSubscription = *account->valueOrNull();
    else if (account->hasError() && !account->isLoading() && !isTransientPanelError(account->error()))
      _lastSubscription.reset();
  }

  const bool catalogNotLive = offline || catalog.isLoading() || catalog.hasError();
  const bool catalogFailed = catalog.hasError() && !catalog.isLoading();
  const bool accountFailed = account && account->hasError() && !account->isLoading();
  const bool accountLoading = account && account->isLoading();
  const bool syncing = catalog.isLoading() || accountLoading;
  const QString failedParts = catalogFailed && accountFailed ? QStringLiteral("价格和套餐资料")
                              : catalogFailed               ? QStringLiteral("价格")
                                                            : QStringLiteral("套餐资料");

  std::set<std::int64_t> seen;
  if (_lastPlans)
    for (const PlanItem& plan : *_lastPlans) {
      std::optional<PlanOffer> offer = PlanOffer::fromPlan(plan);
      if (offer && seen.insert(plan.id).second) shown.offers.push_back(std::move(*offer));
    }
  const bool accountLive = account && account->isData() && account->hasValue();
  const std::optional<XbDomainSubscription> snapshot =
      accountLive ? std::optional(*account->valueOrNull()) : _lastSubscription;

  if (shown.offers.empty() && !syncing && !offline && !catalogFailed && !accountFailed) {
    shown.view = View::empty;
    _build(shown);
    return;
  }
  const bool refreshing = _refreshingKey == catalogKey;
  const bool showNotice = refreshing || catalogFailed || accountFailed || (offline && !syncing);
  if (syncing && !showNotice && shown.offers.empty()) {
    _build(shown);
    return;
  }
  shown.view = View::catalog;
  const QString cacheSentence = !_lastPlans || !catalogNotLive ? QString()
                                : !shown.offers.empty()       ? QStringLiteral("当前显示上次价格。")
                                                              : QStringLiteral("上次目录没有可购买套餐。");
  shown.currentPlanId = activePlanIdOf(snapshot, DateTime::now());
  shown.subscribedPlanId = snapshot ? snapshot->planId : std::nullopt;
  shown.purchases = !catalogNotLive && (!signedIn || (snapshot && accountLive && !_opening));
  if (showNotice) {
    Notice notice;
    notice.title = refreshing ? QStringLiteral("正在同步商店")
                   : offline  ? QStringLiteral("商店未同步")
                              : failedParts + QStringLiteral("同步失败");
    notice.message = refreshing ? QStringLiteral("同步完成后可核对最新套餐。")
                     : offline  ? cacheSentence + QStringLiteral("请检查网络连接后刷新。")
                                : cacheSentence + QStringLiteral("刷新后再选购套餐。");
    notice.actionLabel = refreshing ? QStringLiteral("正在刷新…") : QStringLiteral("刷新");
    notice.actionEnabled = !refreshing && !offline && owner;
    shown.notice = notice;
  } else if (syncing) {
    shown.progress = catalog.isLoading() ? QStringLiteral("正在同步套餐价格") : QStringLiteral("正在同步套餐资料");
  }
  for (const PlanOffer& offer : shown.offers) {
    const auto chosen = _selectedPeriods.find(offer.plan.id);
    if (chosen != _selectedPeriods.end()) shown.chosen.emplace_back(offer.plan.id, chosen->second);
  }
  _build(shown);

  // A shop intent, once the catalog it needs is there.
  const XbShopIntentPtr intent = _tabState.pendingIntent;
  const bool ready = _lastPlans && !catalog.isLoading() && !catalog.hasError() &&
                     (!intent || !intent->useLivePlan || !accountLoading);
  if (_tabState.active && !offline && ready && intent && intent != _consumedIntent && intent != _pendingIntent) {
    std::optional<std::int64_t> target;
    if (signedIn) target = intent->useLivePlan ? (snapshot ? snapshot->planId : std::nullopt) : intent->planId;
    _applyIntentLater(intent, target, signedIn, generation);
  }
}

void ShopTab::_build(const Shown& shown) {
  if (_content && shown == _shown) return;
  _shown = shown;
  const int scrolled = _scroll && shown.view == View::catalog ? _scroll->verticalScrollBar()->value() : 0;
  if (_content) {
    // A card's own press may be what led here: the old view goes once that press is over.
    _content->hide();
    _content->deleteLater();
  }
  _scroll = nullptr;
  _pull = nullptr;
  _cardsHost = nullptr;
  _content = new QWidget(this);
  layout()->addWidget(_content);
  auto* outer = new QVBoxLayout(_content);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  // Titled as the other tabs are: the wide shell's header, or the narrow layout's screen title.
  if (shown.narrow) {
    auto* title = new QWidget;
    auto* row = new QHBoxLayout(title);
    row->setContentsMargins(16, 4, 16, 0);
    row->addWidget(new XbScreenTitle(QStringLiteral("商店")));
    outer->addWidget(title);
  } else {
    outer->addWidget(new XbContentHeader({.title = QStringLiteral("商店"), .maxWidth = int(kShopContentMax) + 32}));
  }
  if (shown.view == View::empty) {
    outer->addWidget(new CentredText(QStringLiteral("暂无可购买套餐")), 1);
    _content->show();
    return;
  }
  auto* body = new QWidget;
  auto* centre = new QHBoxLayout(body);
  centre->setContentsMargins(16, 12, 16, 24);
  auto* column = new QWidget;
  column->setMaximumWidth(int(kShopContentMax));
  centre->addStretch(0);
  centre->addWidget(column, 1);
  centre->addStretch(0);
  auto* rows = new QVBoxLayout(column);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(int(kGap));
  if (shown.view == View::placeholder) column->setAccessibleName(QStringLiteral("正在加载套餐"));
  if (shown.view == View::catalog) {
    if (shown.notice) {
      const Notice& n = *shown.notice;
      auto* card = new XbPlanNoticeCard({.title = n.title,
                                         .message = n.message,
                                         .actionLabel = n.actionLabel,
                                         .icon = glyphs::schedule(),
                                         .critical = false,
                                         .compact = !shown.narrow,
                                         .onAction = n.actionEnabled ? std::function<void()>([this] { refreshFailed(); })
                                                                     : std::function<void()>()});
      card->setObjectName(QStringLiteral("shop-notice"));
      // In line with the cards' boxes, not with the room kept for their shadows.
      auto* line = new QHBoxLayout;
      const QMarginsF room = XbCard::shadowRoom();
      line->setContentsMargins(int(room.left()), 0, int(room.right()), 0);
      line->addWidget(card, shown.narrow ? 1 : 0);
      if (!shown.narrow) line->addStretch(1);
      rows->addLayout(line);
    } else if (!shown.progress.isEmpty()) {
      rows->addWidget(new ThinProgress(shown.progress));
    }
  }
  auto* flow = new CardFlow(shown.wide);
  _cardsHost = flow;
  rows->addWidget(_cardsHost);
  rows->addStretch(1);
  _scroll = makeXbScrollArea(body);
  _scroll->setObjectName(QStringLiteral("shop-catalog-%1").arg(shown.generation));
  if (shown.view == View::catalog) {
    _pull = new XbPullToRefresh(_scroll, [this] { return _pullRefresh(); }, nullptr, {.displacement = 40, .strokeWidth = 2.5});
    outer->addWidget(_pull, 1);
  } else {
    outer->addWidget(_scroll, 1);
  }
  // The cards are made where they stay, inside the theme: their pieces read it once.
  std::vector<QWidget*> cards;
  if (shown.view == View::placeholder) {
    const int count = shown.wide ? 4 : 3;
    for (int i = 0; i < count; ++i) {
      auto* skeleton = new detail::CatalogSkeleton(flow);
      skeleton->setObjectName(QStringLiteral("shop-placeholder-%1").arg(i));
      cards.push_back(skeleton);
    }
  } else {
    for (const PlanOffer& offer : shown.offers) cards.push_back(_buildCard(offer, shown, flow));
  }
  flow->setCards(std::move(cards));
  _content->show();
  _scroll->verticalScrollBar()->setValue(scrolled);
}

QWidget* ShopTab::_buildCard(const PlanOffer& offer, const Shown& shown, QWidget* parent) {
  const std::int64_t id = offer.plan.id;
  detail::PlanOption selected = offer.offers.front();
  const auto chosen = std::find_if(shown.chosen.begin(), shown.chosen.end(), [&](const auto& c) { return c.first == id; });
  if (chosen != shown.chosen.end())
    for (const detail::PlanOption& option : offer.offers)
      if (option.second == chosen->second) selected = option;
  const bool blocked = shown.subscribedPlanId == id && !offer.plan.renewable;
  std::function<void()> onPurchase;
  if (!blocked && shown.purchases) {
    if (!shown.guest) {
      // The chosen period, else the yearly price when there is one, else the period shown.
      XbPlanPeriod period = selected.second;
      if (chosen == shown.chosen.end()) {
        const bool yearly = std::any_of(offer.offers.begin(), offer.offers.end(),
                                        [](const auto& o) { return o.second == XbPlanPeriod::yearly; });
        if (yearly) period = XbPlanPeriod::yearly;
      }
      onPurchase = [this, plan = offer.plan, period, generation = shown.generation] {
        async::detach(_purchase(plan, period, generation));
      };
    } else {
      onPurchase = [this] {
        if (_tabState.active && _container->read(authStateProvider) == AuthState::unauthenticated && _props.onLogin)
          _props.onLogin();
      };
    }
  }
  std::optional<QString> apiBase;
  const std::string base = _container->read(apiEndpointProvider);
  if (!base.empty()) apiBase = QString::fromStdString(base);
  return new detail::PlanCard({.offer = offer,
                               .selected = selected,
                               .current = shown.currentPlanId == id,
                               .renewalBlocked = blocked,
                               .onPeriodSelected =
                                   [this, id](XbPlanPeriod period) {
                                     _selectedPeriods[id] = period;
                                     _refresh();
                                   },
                               .onPurchase = std::move(onPurchase),
                               .apiBase = apiBase,
                               .launch = systemUrlLauncher()},
                              parent);
}

std::vector<detail::PlanCard*> ShopTab::cards() const {
  std::vector<detail::PlanCard*> out;
  if (!_cardsHost) return out;
  for (QObject* child : _cardsHost->children())
    if (auto* card = dynamic_cast<detail::PlanCard*>(child)) out.push_back(card);
  return out;
}

detail::PlanCard* ShopTab::card(std::int64_t planId) const {
  for (detail::PlanCard* card : cards())
    if (card->planId() == planId) return card;
  return nullptr;
}

int ShopTab::skeletonCount() const {
  if (!_cardsHost) return 0;
  int count = 0;
  for (QObject* child : _cardsHost->children()) count += dynamic_cast<detail::CatalogSkeleton*>(child) != nullptr;
  return count;
}

void ShopTab::_applyIntentLater(const XbShopIntentPtr& intent, std::optional<std::int64_t> target, bool authenticated,
                                int generation) {
  _pendingIntent = intent;
  QPointer<ShopTab> self(this);
  _intentFrame = _container->clock().startTimer(0ms, [self, intent, target, authenticated, generation] {
    if (!self || self->_pendingIntent != intent) return;
    self->_pendingIntent.reset();
    if (!self->_tabState.active) return;
    if (self->_props.state && self->_props.state().pendingIntent != intent) return;
    const bool signedIn = self->_container->read(authStateProvider) == AuthState::authenticated;
    if (signedIn != authenticated || self->_generation() != generation) return;
    self->_applyIntent(intent, target);
  });
}

void ShopTab::_applyIntent(const XbShopIntentPtr& intent, std::optional<std::int64_t> target) {
  const bool sameSession = intent->sessionGeneration == _generation() &&
                           intent->authenticated == (_container->read(authStateProvider) == AuthState::authenticated);
  if (sameSession && _scroll && _cardsHost) {
    QScrollBar* bar = _scroll->verticalScrollBar();
    detail::PlanCard* found = target ? card(*target) : nullptr;
    if (found) {
      QWidget* title = found->title();
      const int y = title->mapTo(_scroll->widget(), QPoint(0, 0)).y();
      bar->setValue(std::clamp(int(std::round(y - 0.08 * _scroll->viewport()->height())), bar->minimum(), bar->maximum()));
      title->setFocus(Qt::OtherFocusReason);
    } else {
      bar->setValue(0);
      QWidget* focused = QApplication::focusWidget();
      if (!focused && window()) focused = window()->focusWidget();
      if (focused && focused->objectName().startsWith(QStringLiteral("shop-plan-title-")) && isAncestorOf(focused))
        focused->clearFocus();
    }
  }
  _consumedIntent = intent;
  if (_props.onIntentConsumed) _props.onIntentConsumed(intent);
}

QCoro::Task<void> ShopTab::_pullRefresh() {
  const AuthState auth = _container->read(authStateProvider);
  const auto provider = _catalog(auth == AuthState::authenticated, _generation());
  if (!_online() || _container->read(provider).isLoading()) co_return;
  _container->invalidate(provider);
  try {
    co_await _container->read(provider.future());
  } catch (...) {
    // The notice tells of a failure.
  }
}

void ShopTab::refreshFailed() { async::detach(_refreshFailed()); }

QCoro::Task<void> ShopTab::_refreshFailed() {
  const CatalogKey key = *_catalogKey;
  const int generation = _generation();
  if (!_tabState.active || !_online() || _refreshingKey == key) co_return;
  const bool signedIn = std::get<0>(key) == AuthState::authenticated;
  const auto provider = _catalog(signedIn, generation);
  const auto catalog = _container->read(provider);
  const bool catalogNeeds = catalog.hasError() && !catalog.isLoading();
  bool accountNeeds = false;
  if (signedIn) {
    const auto account = _container->read(userProfileProvider);
    accountNeeds = account.hasError() && !account.isLoading();
  }
  if (!catalogNeeds && !accountNeeds) co_return;
  QPointer<ShopTab> self(this);
  _refreshingKey = key;
  _refresh();
  std::optional<QCoro::Task<Plans>> plans;
  std::optional<QCoro::Task<XbDomainSubscription>> profile;
  if (catalogNeeds) {
    _container->invalidate(provider);
    plans.emplace(_container->read(provider.future()));
  }
  if (accountNeeds) {
    _container->invalidate(userProfileProvider);
    profile.emplace(_container->read(userProfileProvider.future()));
  }
  try {
    if (plans) co_await std::move(*plans);
  } catch (...) {
    // A failed refresh leaves the notice standing.
  }
  try {
    if (profile) co_await std::move(*profile);
  } catch (...) {
  }
  if (!self || self->_refreshingKey != key) co_return;
  self->_refreshingKey.reset();
  self->_refresh();
}

void ShopTab::_recovered() {
  if (!_catalogKey) return;
  const CatalogKey key = *_catalogKey;
  const int generation = _generation();
  const bool signedIn = std::get<0>(key) == AuthState::authenticated;
  const auto current = [this, key, generation] {
    return _tabState.active && _catalogKey == key && _refreshingKey != key && _online() && _generation() == generation;
  };
  if (!current()) return;
  const auto provider = _catalog(signedIn, generation);
  std::optional<QCoro::Task<void>> pending;
  if (_container->read(provider).isLoading()) {
    pending.emplace([](QCoro::Task<Plans> plans) -> QCoro::Task<void> { co_await std::move(plans); }(
        _container->read(provider.future())));
  }
  async::detach(runWhenPageVisible(this, current, std::move(pending), [this, provider]() -> QCoro::Task<void> {
    const auto catalog = _container->read(provider);
    if (!catalog.isLoading() && catalog.hasError() && isTransientPanelError(catalog.error()))
      _container->invalidate(provider);
    co_return;
  }));
  if (signedIn) {
    const auto account = _container->read(userProfileProvider);
    if (!account.isLoading() && account.hasError() && isTransientPanelError(account.error()))
      _container->invalidate(userProfileProvider);
  }
}

QCoro::Task<void> ShopTab::_purchase(PlanItem plan, XbPlanPeriod period, int generation) {
  const auto accountReady = [this] {
    const auto account = _container->read(userProfileProvider);
    return account.isData() && account.hasValue() ? std::optional(*account.valueOrNull()) : std::nullopt;
  };
  const auto signedInAs = [this, generation] {
    return _container->read(authStateProvider) == AuthState::authenticated && _generation() == generation;
  };
  if (!_tabState.active || !_online() || _opening || !signedInAs()) co_return;
  const std::optional<XbDomainSubscription> account = accountReady();
  if (!account) co_return;
  const std::shared_ptr<XboardService> service = xbServiceOrNull(*_container);
  const std::optional<std::int64_t> currentPlanId = activePlanIdOf(account, DateTime::now());
  if (account->planId == plan.id && !plan.renewable) co_return;
  const bool renewal = currentPlanId == plan.id;
  QPointer<ShopTab> self(this);
  const auto current = [self, this, signedInAs, accountReady, service, currentPlanId, generation, plan] {
    if (!self || !_tabState.active || !_online() || !signedInAs() || xbServiceOrNull(*_container) != service) return false;
    const std::optional<XbDomainSubscription> now = accountReady();
    if (!now || activePlanIdOf(now, DateTime::now()) != currentPlanId) return false;
    const auto catalog = _container->read(catalogProvider(generation));
    if (!catalog.isData() || !catalog.hasValue()) return false;
    const Plans& plans = *catalog.valueOrNull();
    if (std::find(plans.begin(), plans.end(), plan) == plans.end()) return false;
    // The question's own route may still be closing when its answer arrives.
    return _routeIsCurrent() || (_confirmRoute && xbRouteIsCurrent(_confirmRoute));
  };
  if (!current()) co_return;
  _opening = true;
  _refresh();
  const OpeningGuard guard{self, [this] {
                             _opening = false;
                             _refresh();
                           }};
  if (currentPlanId) {
    const QString currentName = account->planName && !account->planName->empty()
                                    ? QString::fromStdString(*account->planName)
                                    : QStringLiteral("当前套餐");
    auto asking = showXbPlanConfirmation(
        this, currentName, renewal ? std::nullopt : std::optional(QString::fromStdString(plan.name)),
        renewal ? QStringLiteral("继续续费") : QStringLiteral("确认更换"), &_confirmRoute);
    const bool confirmed = co_await std::move(asking);
    if (!self || !confirmed || !current()) co_return;
  }
  if (!self) co_return;
  QWidget* page = _props.planDetailPage(
      {.plan = plan, .renewal = renewal, .period = period, .currentPlanId = currentPlanId});
  auto pushing = pushXbPage(this, page, xbBrandColor());
  co_await std::move(pushing);
}

}  // namespace korvel::xboard
