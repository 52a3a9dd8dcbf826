#include "korvel_app/xboard/shell/tabs/nodes/nodes_tab.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "brisel_ui/routes/navigator.h"
#include "korvel_app/screens/components/app_glyphs.h"
#include "korvel_app/xboard/providers/auth_state_provider.h"
#include "korvel_app/xboard/providers/network_recovery_provider.h"
#include "korvel_app/xboard/providers/subscription_providers.h"
#include "korvel_app/xboard/providers/user_profile_provider.h"
#include "korvel_app/xboard/providers/xboard_connectivity_provider.h"
#include "korvel_app/xboard/providers/xboard_service_providers.h"
#include "korvel_app/xboard/shell/adapters/xb_nodes_adapter.h"
#include "korvel_app/xboard/shell/tabs/home/home_style.h"
#include "korvel_app/xboard/shell/tabs/nodes/nodes_parts.h"
#include "korvel_app/xboard/shell/tabs/nodes/xb_group_tiles.h"
#include "korvel_app/xboard/shell/tabs/nodes/xb_node_group.h"
#include "korvel_app/xboard/shell/widgets/xb_content_header.h"
#include "korvel_app/xboard/shell/widgets/xb_tab_refresh_indicator.h"
#include "korvel_app/xboard/shell/xb_shell_intent.h"
#include "korvel_app/xboard/widgets/xb_components.h"
#include "korvel_app/xboard/widgets/xb_glyphs.h"
#include "korvel_app/xboard/widgets/xb_kit.h"
#include "korvel_app/xboard/widgets/xb_panel_refresh.h"
#include "korvel_app/xboard/widgets/xb_route_awareness.h"
#include "korvel_app/xboard/widgets/xb_sheet.h"
#include "korvel_app/xboard/widgets/xb_states.h"
#include "korvel_app/xboard/widgets/xb_theme.h"
#include "korvel_app/xboard/widgets/xb_toast.h"
#include "platform/async/completer.h"
#include "platform/async/detach.h"
#include "platform/container/widget_watcher.h"
#include "platform/records/datetime.h"

namespace korvel::xboard {

namespace {

using namespace std::chrono_literals;
using models::NodeReadPhase;
using models::XbSyncOutcome;
using View = NodesTab::View;

struct NodesStyle {
  int side = 16;
  // The content header's own side padding, so that the rail lines up under its title.
  int wideSide = 28;
  int railGap = 20;
};
constexpr NodesStyle kNodes;

QString text(const char* utf8) { return QString::fromUtf8(utf8); }

bool isExpiredSubscription(const XbDomainSubscription& s, DateTime now) {
  return s.expiredAt && s.expiredAt->microsecondsSinceEpoch() <= now.microsecondsSinceEpoch();
}

bool isExhaustedSubscription(const XbDomainSubscription& s) {
  return s.planId && s.totalBytes > 0 && s.usedBytes >= s.totalBytes;
}

// The recheck after a new verified route: one verified test of the line, its result unused.
QCoro::Task<> verifyShownNode(container::ProviderContainer& container, std::string name,
                              std::optional<std::string> testUrl, std::string type) {
  auto verifying = XbNodesAdapter::verifyNode(container, std::move(name), std::move(testUrl), std::move(type));
  co_await std::move(verifying);
}

QCoro::Task<void> runRefreshBody(QPointer<NodesTab> tab, std::shared_ptr<int> token, QCoro::Task<void> body,
                                 std::function<void(NodesTab*, const std::shared_ptr<int>&)> finished) {
  try {
    co_await std::move(body);
  } catch (...) {
    if (tab) finished(tab, token);
    throw;
  }
  if (tab) finished(tab, token);
}

}  // namespace

struct NodesTab::Shape {
  View view = View::guest;
  bool wide = false;
  int limit = 0;
  std::vector<std::pair<std::string, std::size_t>> groups;
  std::string shown;
  bool operator==(const Shape&) const = default;
};

double xbNodesContentLimit(double width) {
  if (width >= 2400) return 1480;
  if (width >= 1680) return 1240;
  return 1000;
}

NodesTab::NodesTab(container::ProviderContainer& container, Props props, QWidget* parent, async::Clock& clock)
    : QWidget(parent), _container(&container), _props(std::move(props)), _clock(&clock) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  _controller = std::make_unique<XbNodeRefresh>(
      container, this,
      [this] {
        _refreshing = _refreshToken && _controller && _controller->refreshing() && !_visibleEnded;
        _updateHeader();
      },
      clock);
  _applyTarget();
  _providers = new container::WidgetWatcher(this, container, [this] { _refresh(); });
  _providers->listen(authStateProvider, [this](const std::optional<AuthState>& previous, const AuthState& next) {
    if (previous && *previous != next) _signInChanged();
  });
  _providers->refreshNow();
}

NodesTab::~NodesTab() {
  _forgetRefresh();
  _controller.reset();
}

void NodesTab::setProps(Props props) {
  const bool fresh = props.focusRevision != _appliedFocusRevision;
  _props = std::move(props);
  if (!fresh) return;
  _applyTarget();
  _providers->refreshNow();
}

void NodesTab::_applyTarget() {
  _appliedFocusRevision = _props.focusRevision;
  if (!_props.focusGroup) return;
  _selectedGroup = _props.focusGroup;
  _focusNode = _props.focusNode;
}

int NodesTab::cooldownSeconds() const { return _controller->throttle().secondsLeft(); }

QWidget* NodesTab::refreshButton() const { return _refreshAction; }

void NodesTab::_signInChanged() {
  ++_refreshSeq;
  _forgetRefresh();
  _refreshing = false;
  _container->read(subscriptionSyncStatusProvider.notifier())->authStateChanged();
  _controller->throttle().resetThrottle();
  _updateHeader();
}

void NodesTab::_forgetRefresh() {
  _refreshToken.reset();
  _slowTimer = {};
  if (_refreshCompleter) _refreshCompleter->complete();
  _refreshCompleter.reset();
  _visibleEnded = false;
}

void NodesTab::_endVisible(const std::shared_ptr<int>& token) {
  if (token != _refreshToken) return;
  _slowTimer = {};
  if (_refreshCompleter) _refreshCompleter->complete();
  _refreshCompleter.reset();
}

QCoro::Task<void> NodesTab::_refreshNodes() {
  if (_refreshToken) {
    if (!_refreshing) XbCenterToast::showShort(this, text("线路同步仍在后台进行，请稍候"));
    co_return;
  }
  auto token = std::make_shared<int>(_refreshSeq);
  auto completer = std::make_shared<async::Completer<void>>();
  _refreshToken = token;
  _refreshCompleter = completer;
  _visibleEnded = false;
  QPointer<NodesTab> self(this);
  _slowTimer = _clock->startTimer(kSlowRefresh, [self, token] {
    if (!self || self->_refreshToken != token) return;
    self->_endVisible(token);
    self->_visibleEnded = true;
    self->_refreshing = false;
    self->_updateHeader();
    XbCenterToast::showShort(self, text("网络响应较慢，线路将在后台继续同步"));
  });
  async::detach(runRefreshBody(self, token, _controller->refreshNodes(),
                               [](NodesTab* tab, const std::shared_ptr<int>& token) {
                                 if (tab->_refreshToken != token) return;
                                 tab->_endVisible(token);
                                 tab->_refreshToken.reset();
                                 tab->_visibleEnded = false;
                                 tab->_refreshing = false;
                                 tab->_updateHeader();
                               }));
  if (completer->isCompleted()) co_return;
  co_await *completer;
}

void NodesTab::_openShop() { openXbShop(this, *_container); }

void NodesTab::_selectGroup(const std::string& name) {
  _selectedGroup = name;
  // On the next turn: the tile that reported the tap goes with the rebuild.
  QPointer<NodesTab> self(this);
  QMetaObject::invokeMethod(
      this,
      [self] {
        if (self) self->_providers->refreshNow();
      },
      Qt::QueuedConnection);
}

void NodesTab::_updateHeader() {
  if (_refreshAction) _refreshAction->setState(_refreshing, _controller ? _controller->throttle().secondsLeft() : 0);
}

void NodesTab::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (_providers) _providers->refreshNow();
}

void NodesTab::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (_providers) _providers->refreshNow();
}

void NodesTab::_refresh() {
  container::WidgetWatcher& w = *_providers;
  Shape shape;
  shape.wide = width() >= kNodesWideFrom;
  shape.limit = int(xbNodesContentLimit(width()));
  std::optional<XbNodesView> nodes;
  if (w.watch(authStateProvider) != AuthState::authenticated) {
    shape.view = View::guest;
  } else {
    const int generation = _container->read(authStateProvider.notifier())->session()->sessionGeneration();
    const HeldSubscription held = w.watch(nodeProfileHoldProvider);
    const container::AsyncValue<XbDomainSubscription> profile = w.watch(userProfileProvider);
    std::optional<XbDomainSubscription> subscription;
    if (held.subscription && held.revision == std::uint64_t(generation))
      subscription = held.subscription;
    else if (profile.hasValue())
      subscription = profile.requireValue();
    const std::optional<SubscriptionSyncStatus> status = w.watch(subscriptionSyncStatusProvider);
    std::optional<XbSyncOutcome> outcome;
    if (status && status->revision == std::uint64_t(generation)) outcome = status->outcome;
    std::optional<View> prompt;
    if (outcome == XbSyncOutcome::authExpired)
      prompt = View::authExpired;
    else if (outcome == XbSyncOutcome::subscriptionExpired || outcome == XbSyncOutcome::noSubscription)
      prompt = View::empty;
    else if (outcome == XbSyncOutcome::trafficExhausted)
      prompt = View::exhausted;
    else if (subscription && isExpiredSubscription(*subscription, DateTime::now()))
      prompt = View::empty;
    else if (subscription && isExhaustedSubscription(*subscription))
      prompt = View::exhausted;
    if (prompt) {
      shape.view = *prompt;
    } else {
      nodes = XbNodesAdapter::nodesView(w);
      if (nodes->isGlobal != _wasGlobal) {
        if (nodes->isGlobal && (_wasGlobal.has_value() || !_selectedGroup)) _selectedGroup = nodes->currentGroupName;
        _wasGlobal = nodes->isGlobal;
      }
      if (nodes->groups.empty()) {
        const NodeReadPhase phase = w.watch(nodeReadPhaseProvider);
        const bool offline = w.watch(interfaceUnavailableProvider);
        if (phase == NodeReadPhase::idle && !offline && !profile.isLoading() && !profile.hasError()) {
          shape.view = View::empty;
        } else {
          const bool syncing = phase == NodeReadPhase::loading || (phase == NodeReadPhase::idle && profile.isLoading());
          shape.view = syncing ? View::syncing : View::notSynced;
        }
      } else {
        shape.view = View::groups;
      }
    }
  }

  const XbGroupSummary* shown = nullptr;
  if (shape.view == View::groups) {
    const auto named = [&](const std::optional<std::string>& name) -> const XbGroupSummary* {
      if (!name) return nullptr;
      for (const XbGroupSummary& g : nodes->groups)
        if (g.name == *name) return &g;
      return nullptr;
    };
    const XbGroupSummary* current = named(nodes->currentGroupName);
    if (!current) current = &nodes->groups.front();
    shown = named(_selectedGroup);
    if (!shown) shown = current;
    for (const XbGroupSummary& g : nodes->groups) shape.groups.emplace_back(g.name, g.items.size());
    shape.shown = shown->name;
    _shownGroup = shown->name;
    _scrollTarget.reset();
    if (_focusNode)
      for (const XbNodeItem& item : shown->items)
        if (item.name == *_focusNode) {
          _scrollTarget = _focusNode;
          break;
        }
  } else {
    _shownGroup.reset();
    _scrollTarget.reset();
  }

  _view = shape.view;
  _wide = shape.wide;
  if (!_shape || !(*_shape == shape)) _rebuild(shape);
  if (_group && shown) {
    const XbNodeGroup::Props& now = _group->props();
    const int columns = shape.wide ? 2 : 1;
    if (!(now.group == *shown) || now.columns != columns || now.focusName != _scrollTarget ||
        now.focusRevision != _appliedFocusRevision)
      _group->setProps({.group = *shown,
                        .columns = columns,
                        .showDelayAction = true,
                        .focusName = _scrollTarget,
                        .focusRevision = _appliedFocusRevision});
  }
  _updateHeader();

  // A new verified route: one line of the shown group is measured again, after the frame.
  const int epoch = int(w.watch(verifiedRouteEpochProvider));
  if (shown && epoch > _seenRouteEpoch && !shown->items.empty() && xbViewIsInFront(this)) {
    _seenRouteEpoch = epoch;
    std::optional<XbNodeItem> item;
    for (const XbNodeItem& candidate : shown->items)
      if (!shown->now.empty() && candidate.name == shown->now) {
        item = candidate;
        break;
      }
    if (!item) item = shown->items[0];
    const int generation = _container->read(authStateProvider.notifier())->session()->sessionGeneration();
    QPointer<NodesTab> self(this);
    _recheck = _container->clock().startTimer(0ms, [self, epoch, generation, item = *item] {
      if (!self) return;
      container::ProviderContainer& c = *self->_container;
      if (int(c.read(verifiedRouteEpochProvider)) != epoch) return;
      if (c.read(authStateProvider.notifier())->session()->sessionGeneration() != generation) return;
      if (!xbViewIsInFront(self)) return;
      self->_lastRecheck = item.name;
      async::detach([](QCoro::Task<> check) -> QCoro::Task<> {
        try {
          co_await std::move(check);
        } catch (...) {
          // A failed recheck shows nothing.
        }
      }(verifyShownNode(c, item.name, item.testUrl, item.type)));
    });
  }
}

void NodesTab::_rebuild(const Shape& shape) {
  _shape = std::make_unique<Shape>(shape);
  _refreshAction = nullptr;
  _group = nullptr;
  _rail = nullptr;
  _tabBar = nullptr;
  _pull = nullptr;
  _promptAction = nullptr;
  _promptSecondary = nullptr;
  delete _content;
  _content = new QWidget(this);
  layout()->addWidget(_content);
  auto* column = new QVBoxLayout(_content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  const auto pressRefresh = [this] { async::detach(_refreshNodes()); };
  // Wide, every view has the header the groups have, so that it stays put from one to another.
  const auto wideHeader = [&shape](QWidget* trailing) {
    return new XbContentHeader({.title = QStringLiteral("选择线路"), .trailing = trailing, .maxWidth = shape.limit});
  };
  if (shape.view == View::guest) {
    if (shape.wide) {
      column->addWidget(wideHeader(nullptr));
    } else {
      auto* title = new QWidget;
      auto* row = new QHBoxLayout(title);
      row->setContentsMargins(kNodes.side, 4, kNodes.side, 0);
      row->addWidget(new XbScreenTitle(QStringLiteral("选择线路")));
      column->addWidget(title);
    }
    auto* guest = new detail::NodePrompt({.icon = screens::glyphs::globe(),
                                  .title = QStringLiteral("登录后查看专属线路"),
                                  .message = QStringLiteral("高速节点由服务端下发，\n登录账号即可同步全部线路。"),
                                  .buttonLabel = QStringLiteral("立即登录"),
                                  .onPressed = [this] {
                                    if (_props.onLogin) _props.onLogin();
                                  }});
    _promptAction = guest->button();
    column->addWidget(guest, 1);
  } else if (shape.view != View::groups) {
    _refreshAction = new detail::NodesRefreshAction(pressRefresh);
    column->addWidget(shape.wide ? wideHeader(_refreshAction) : detail::nodesHeader(_refreshAction));
    column->addWidget(_buildPrompt(shape.view), 1);
  } else {
    column->addWidget(_buildGroups(shape), 1);
  }
  _content->show();
}

QWidget* NodesTab::_buildPrompt(View view) {
  XbEmptyStateProps props;
  const auto shop = [this] { _openShop(); };
  switch (view) {
    case View::authExpired:
      props = {.icon = glyphs::lock(),
               .title = QStringLiteral("登录已过期"),
               .message = QStringLiteral("请重新登录后同步线路。")};
      break;
    case View::empty:
      props = {.icon = glyphs::cloudOff(),
               .title = QStringLiteral("当前无可用线路"),
               .message = QStringLiteral("套餐可能已到期或未生效，\n续费 / 购买套餐后即可同步线路。"),
               .actionLabel = QStringLiteral("前往续费 / 购买"),
               .onAction = shop,
               .actionIcon = glyphs::cart()};
      break;
    case View::exhausted:
      props = {.icon = glyphs::warning(),
               .title = QStringLiteral("当前套餐流量已用尽"),
               .message = QStringLiteral("流量用尽后线路暂不可用。\n可重置流量恢复本周期流量，或购买 / 更改其他套餐。"),
               .actionLabel = QStringLiteral("重置流量"),
               .onAction = [this] { openResetTraffic(this, *_container); },
               .secondaryLabel = QStringLiteral("购买 / 更改套餐"),
               .onSecondary = shop,
               .actionIcon = screens::glyphs::bolt(),
               .secondaryIcon = glyphs::cart()};
      break;
    case View::syncing:
      props = {.icon = screens::glyphs::cloudSync(),
               .title = QStringLiteral("正在同步线路"),
               .message = QStringLiteral("请稍候，正在获取当前账号的线路。")};
      break;
    default:
      // The message asks for a refresh: the prompt offers it, besides the header's and the pull.
      props = {.icon = glyphs::cloudOff(),
               .title = QStringLiteral("线路暂未同步"),
               .message = QStringLiteral("请检查网络后刷新节点。"),
               .actionLabel = QStringLiteral("刷新"),
               .onAction = [this] { async::detach(_refreshNodes()); },
               .actionIcon = screens::glyphs::refresh()};
      break;
  }
  auto* state = new XbEmptyState(std::move(props));
  _promptAction = state->actionButton();
  _promptSecondary = state->secondaryButton();
  // The prompt always scrolls, so that it can be pulled to refresh.
  _pull = new XbTabRefreshIndicator([this] { return _refreshNodes(); }, state->scrollArea());
  state->setParent(_pull);
  state->hide();
  return _pull;
}

QWidget* NodesTab::_buildGroups(const Shape& shape) {
  const XbGroupSummary* shownGroup = nullptr;
  detail::ContainerReader reader{*_container};
  const XbNodesView nodes = XbNodesAdapter::nodesView(reader);
  for (const XbGroupSummary& g : nodes.groups)
    if (g.name == shape.shown) shownGroup = &g;
  const XbGroupSummary group = shownGroup ? *shownGroup : XbGroupSummary{.name = shape.shown};
  const auto select = [this](const std::string& name) { _selectGroup(name); };
  _refreshAction = new detail::NodesRefreshAction([this] { async::detach(_refreshNodes()); });
  _group = new XbNodeGroup(*_container, {.group = group,
                                         .columns = shape.wide ? 2 : 1,
                                         .showDelayAction = true,
                                         .focusName = _scrollTarget,
                                         .focusRevision = _appliedFocusRevision});
  _pull = new XbTabRefreshIndicator([this] { return _refreshNodes(); }, _group);
  auto* page = new QWidget;
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  if (!shape.wide) {
    column->addWidget(detail::nodesHeader(_refreshAction));
    _tabBar = new detail::GroupTabBar(nodes.groups, shape.shown, select, detail::GroupTabBar::Axis::horizontal);
    column->addWidget(_tabBar);
    column->addWidget(_pull, 1);
    return page;
  }
  column->addWidget(new XbContentHeader({.title = QStringLiteral("选择线路"), .trailing = _refreshAction, .maxWidth = shape.limit}));
  auto* body = new QWidget;
  auto* centre = new QHBoxLayout(body);
  centre->setContentsMargins(kNodes.wideSide, 12, kNodes.wideSide, 0);
  auto* content = new QWidget;
  content->setMaximumWidth(shape.limit - 2 * kNodes.wideSide);
  centre->addWidget(content, 1);
  auto* row = new QHBoxLayout(content);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(kNodes.railGap);
  _rail = new detail::GroupRail(nodes.groups, shape.shown, select);
  row->addWidget(_rail);
  row->addWidget(_pull, 1);
  column->addWidget(body, 1);
  return page;
}


QWidget* makeXbNodesPage(container::ProviderContainer& container, XbNodesTabArgs args, async::Clock& clock) {
  const auto propsOf = [login = args.login, target = args.target] {
    NodesTab::Props props;
    props.onLogin = login;
    const XbNodesTarget t = target ? target() : XbNodesTarget{};
    if (t.group && !t.group->isEmpty()) props.focusGroup = t.group->toStdString();
    if (t.proxy && !t.proxy->isEmpty()) props.focusNode = t.proxy->toStdString();
    props.focusRevision = t.serial;
    return props;
  };
  auto* tab = new NodesTab(container, propsOf(), nullptr, clock);
  if (args.changed) tab->_shellChanges = args.changed([tab, propsOf] { tab->setProps(propsOf()); });
  return tab;
}

}  // namespace korvel::xboard
