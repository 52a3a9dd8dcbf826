#include "korvel_app/screens/proxies/proxies_tab_view.h"

#include <QMetaObject>
#include <QScrollBar>
#include <algorithm>
#include <cmath>
#include <vector>

#include "brisel_ui/core/scope.h"
#include "brisel_ui/core/ticker_provider.h"
#include "brisel_ui/lists/brisel_list.h"
#include "brisel_ui/lists/list_scroll_controller.h"
#include "brisel_ui/motion/animation_controller.h"
#include "brisel_ui/motion/curves.h"
#include "brisel_ui/motion/frame_clock.h"
#include "brisel_ui/motion/motion.h"
#include "brisel_ui/navigation/page_scaffold.h"
#include "brisel_ui/navigation/tab_bar_view.h"
#include "brisel_ui/status/null_status.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/providers/action.h"
#include "korvel_app/providers/actions/proxies.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/proxies_state.h"
#include "korvel_app/screens/components/page_layout.h"
#include "korvel_app/screens/proxies/group_tabs.h"
#include "korvel_app/screens/proxies/proxies_geometry.h"
#include "korvel_app/screens/proxies/proxy_card.h"
#include "platform/container/widget_watcher.h"

namespace korvel::screens::proxies {

using std::chrono::milliseconds;

namespace {

constexpr double kGridSpacing = 8;
constexpr double kGridSidePadding = 16;
constexpr double kGridEndPadding = 16;
constexpr double kTabsBelow = 16;
constexpr milliseconds kGridScrollDuration{300};

}  // namespace

// ---- page storage ----

std::optional<double> PageStorageBucket::read(const PageStorageKey& key) const {
  auto found = _offsets.find(&key);
  if (found == _offsets.end()) return std::nullopt;
  return found->second;
}

void PageStorageBucket::write(const PageStorageKey& key, double offset) { _offsets[&key] = offset; }

std::string proxiesTabListKeyText(std::optional<std::int64_t> profileId, const std::string& groupName) {
  return (profileId ? std::to_string(*profileId) : std::string("null")) + "_" + "proxiesTabList" + "_" + groupName;
}

namespace {

std::unordered_map<std::string, PageStorageKeyPtr>& mutablePageListStoreMap() {
  static std::unordered_map<std::string, PageStorageKeyPtr> map;
  return map;
}

}  // namespace

const std::unordered_map<std::string, PageStorageKeyPtr>& pageListStoreMap() { return mutablePageListStoreMap(); }

PageStorageKeyPtr pageListStoreKeyOf(const std::string& text) {
  auto& map = mutablePageListStoreMap();
  auto found = map.find(text);
  if (found != map.end()) return found->second;
  auto key = std::make_shared<const PageStorageKey>(text);
  map.emplace(text, key);
  return key;
}

std::unique_ptr<brisel::ListScrollController> pageScrollControllerOf(brisel::ScopeWatcher&, double initialScrollOffset) {
  return std::make_unique<brisel::ListScrollController>(initialScrollOffset);
}

// ---- ProxyGroupView ----

// One row of the grid: `columns` cards side by side, 8 apart.
class ProxyGroupView::Row : public QWidget {
 public:
  Row(container::ProviderContainer& container, QWidget* parent) : QWidget(parent), _container(container) {}

  void bind(const models::Group& group, std::size_t first, int columns, models::ProxyCardType cardType) {
    const std::vector<models::Proxy>& members = group.all.items();
    const std::size_t count = first < members.size() ? std::min<std::size_t>(std::size_t(columns), members.size() - first) : 0;
    while (_cards.size() < count) _cards.push_back(new ProxyCard(_container, this));
    _columns = std::max(1, columns);
    for (std::size_t i = 0; i < _cards.size(); ++i) {
      ProxyCard* card = _cards[i];
      if (i >= count) {
        card->hide();
        continue;
      }
      card->bind(ProxyCardData{.groupName = group.name,
                               .proxy = members[first + i],
                               .groupType = group.type,
                               .cardType = cardType,
                               .testUrl = group.testUrl});
      if (!card->isVisible()) card->show();
    }
    _count = count;
    place();
  }
  ProxyCard* cardOf(const std::string& name) const {
    for (std::size_t i = 0; i < _count; ++i)
      if (_cards[i]->data().proxy.name == name) return _cards[i];
    return nullptr;
  }
  std::size_t count() const { return _count; }

 protected:
  void resizeEvent(QResizeEvent*) override { place(); }

 private:
  void place() {
    const double slot = std::max(0.0, (width() - (_columns - 1) * kGridSpacing) / _columns);
    for (std::size_t i = 0; i < _count; ++i) {
      const QRect box = QRectF(double(i) * (slot + kGridSpacing), 0, slot, height()).toAlignedRect();
      if (_cards[i]->geometry() != box) _cards[i]->setGeometry(box);
    }
  }

  container::ProviderContainer& _container;
  std::vector<ProxyCard*> _cards;
  std::size_t _count = 0;
  int _columns = 1;
};

ProxyGroupView::ProxyGroupView(container::ProviderContainer& container, PageStorageBucket& storage, QWidget* parent)
    : QWidget(parent),
      _container(container),
      _storage(storage),
      _grid(new brisel::BriselListView(this)),
      _tickers(new brisel::WidgetTickerProvider(this)),
      _scopes(new brisel::ScopeWatcher(this, [this] { refreshScopes(); })) {
  _grid->setSpacing(kGridSpacing);
  // Only the rows in view: a tab switch shows (and paints) every row the page holds.
  _grid->setCacheExtent(0);
  _grid->setRowFactory([this](QWidget* parent) -> QWidget* { return new Row(_container, parent); });
  _grid->setRowBinder([this](QWidget* row, std::size_t index) {
    static_cast<Row*>(row)->bind(_group, index * std::size_t(_columns), _columns, _cardType);
  });
  QObject::connect(_grid->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
    if (_key && !_restorePending) _storage.write(*_key, _grid->pixels());
  });
  _scroll = std::make_unique<brisel::AnimationController>(*_tickers, kGridScrollDuration);
  _scrollTicks = _scroll->addListener([this] {
    const double t = brisel::curves::kEaseOutCubic.transform(_scroll->value());
    _grid->scrollTo(_scrollFrom + (_scrollTo - _scrollFrom) * t);
  });
  _scopes->refreshNow();
}

ProxyGroupView::~ProxyGroupView() {
  if (_controller) _controller->detach();
}

void ProxyGroupView::setGroup(const models::Group& group, brisel::ListScrollController* controller, int columns,
                              models::ProxyCardType cardType, PageStorageKeyPtr storageKey) {
  if (controller != _controller) {
    if (_controller) _controller->detach();
    _controller = controller;
    _restorePending = true;
  }
  if (storageKey != _key) {
    _key = std::move(storageKey);
    _restorePending = true;
  }
  if (group == _group && columns == _columns && cardType == _cardType && !_dirty) return;
  _group = group;
  _columns = std::max(1, columns);
  _cardType = cardType;
  _dirty = true;
  if (isVisible()) buildNow();
}

void ProxyGroupView::refreshScopes() {
  _cardHeight = cardHeightOf(lineHeightsOf(*_scopes), _cardType);
  _bottomInset = bottomInsetOf(*_scopes);
  _dirty = true;
  if (isVisible()) buildNow();
}

void ProxyGroupView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!_dirty && !_restorePending) return;
  // Pages are shown and hidden in one go while the tab view places them: the grid is built on
  // the next turn for the pages that still show then.
  if (std::exchange(_buildQueued, true)) return;
  QMetaObject::invokeMethod(
      this,
      [this] {
        _buildQueued = false;
        if (isVisible()) buildNow();
      },
      Qt::QueuedConnection);
}

void ProxyGroupView::resizeEvent(QResizeEvent*) {
  _grid->setGeometry(rect());
  if (isVisible() && _restorePending) buildNow();
}

void ProxyGroupView::buildNow() {
  if (_dirty) apply();
  restoreOffset();
}

void ProxyGroupView::apply() {
  _dirty = false;
  _cardHeight = cardHeightOf(lineHeightsOf(*_scopes), _cardType);
  const std::size_t members = _group.all.size();
  const std::size_t rows = (members + std::size_t(_columns) - 1) / std::size_t(_columns);
  _grid->setItemExtent(_cardHeight);
  _grid->setPadding(QMarginsF(kGridSidePadding, 0, kGridSidePadding, _bottomInset + kGridEndPadding));
  if (_grid->itemCount() != rows) _grid->setItemCount(rows);
  _grid->itemsChanged();
  _grid->layoutNow();
}

void ProxyGroupView::restoreOffset() {
  if (!_restorePending || height() <= 0) return;
  _restorePending = false;
  // The stored offset wins over the controller's own start, as the page storage keeps it.
  std::optional<double> offset = _key ? _storage.read(*_key) : std::nullopt;
  if (_controller) {
    if (!offset) offset = _controller->initialScrollOffset();
    _controller->attach(*_grid);
  }
  _grid->scrollTo(offset.value_or(0));
  if (_key) _storage.write(*_key, _grid->pixels());
}

ProxyCard* ProxyGroupView::cardOf(const std::string& proxyName) const {
  const auto live = _grid->liveItems();
  if (!live) return nullptr;
  for (std::size_t i = live->first; i <= live->second; ++i)
    if (auto* row = static_cast<Row*>(_grid->rowOf(i)))
      if (ProxyCard* card = row->cardOf(proxyName)) return card;
  return nullptr;
}

std::size_t ProxyGroupView::liveCardCount() const {
  const auto live = _grid->liveItems();
  if (!live) return 0;
  std::size_t count = 0;
  for (std::size_t i = live->first; i <= live->second; ++i)
    if (auto* row = static_cast<Row*>(_grid->rowOf(i))) count += row->count();
  return count;
}

void ProxyGroupView::animateTo(double offset) {
  _scrollFrom = _grid->pixels();
  _scrollTo = offset;
  const auto duration = brisel::motionDurationOf(kGridScrollDuration);
  if (duration.count() == 0) {
    _scroll->stop();
    _grid->scrollTo(offset);
    return;
  }
  _scroll->setValue(0);
  _scroll->setDuration(duration);
  _scroll->forward();
}

// ---- ProxiesTabView ----

// The strip above the pages: the strip padded by the page's top inset beyond its header
// extent, 16 below it, and the pages filling the rest.
class ProxiesTabView::Column : public QWidget {
 public:
  Column(GroupTabs* tabs, brisel::TabBarView* pages) : _tabs(tabs), _pages(pages) {
    _tabs->setParent(this);
    _pages->setParent(this);
  }
  void setTopPadding(double padding) {
    if (padding == _top) return;
    _top = padding;
    place();
  }

 protected:
  void resizeEvent(QResizeEvent*) override { place(); }

 private:
  void place() {
    const int top = int(std::lround(_top));
    const int tabsHeight = _tabs->sizeHint().height();
    _tabs->setGeometry(0, top, width(), tabsHeight);
    const int pagesTop = top + tabsHeight + int(kTabsBelow);
    _pages->setGeometry(0, pagesTop, width(), std::max(0, height() - pagesTop));
  }

  GroupTabs* _tabs;
  brisel::TabBarView* _pages;
  double _top = 12;
};

ProxiesTabView::ProxiesTabView(container::ProviderContainer& container, QWidget* parent)
    : QWidget(parent),
      _container(container),
      _tickers(new brisel::WidgetTickerProvider(this)),
      _switcher(nullptr),
      _clearance(new brisel::AppBarClearance),
      _column(nullptr),
      _tabs(new GroupTabs),
      _pages(new brisel::TabBarView(nullptr)),
      _scopes(nullptr),
      _state(nullptr),
      _alive(std::make_shared<bool>(true)) {
  _column = new Column(_tabs, _pages);
  _clearance->setChild(_column);
  const l10n::AppLocalizations& texts = l10n::currentAppLocalizations();
  auto* empty = new brisel::NullStatus(brisel::NullStatus::Options{
      .title = texts.noProxiesYet(), .illustration = brisel::NullStatusIllustration::proxies});
  _switcher = new brisel::NullStatusSwitcher(
      brisel::NullStatusSwitcher::Options{.loading = false, .empty = true, .emptyView = empty, .content = _clearance},
      this);
  _scopes = new brisel::ScopeWatcher(this, [this] {
    _column->setTopPadding(std::max(0.0, topInsetOf(*_scopes) - headerExtentOf(*_scopes)));
  });
  _scopes->refreshNow();
  _state = new container::WidgetWatcher(this, container, [this] { refresh(); });
  _controllerStateListener = container.listen(
      providers::proxiesTabControllerStateProvider,
      [this](const std::optional<models::ProxiesTabControllerState>& previous,
             const models::ProxiesTabControllerState& next) { onControllerState(previous, next); },
      true);
  _state->refreshNow();
}

ProxiesTabView::~ProxiesTabView() {
  _alive.reset();
  _controllerStateListener = {};
  _tabListener = {};
  // The strip and the pages let go of the controller before it goes.
  _tabs->setController(nullptr);
  _pages->setController(nullptr);
  _pages->setChildren({});
  _pageViews.clear();
}

void ProxiesTabView::onControllerState(const std::optional<models::ProxiesTabControllerState>& previous,
                                       const models::ProxiesTabControllerState& next) {
  if (previous && *previous == next) return;
  if (previous && previous->groupNames == next.groupNames) return;
  const int n = int(next.groupNames.size());
  if (n == 0) return;
  int i = -1;
  for (int k = 0; k < n; ++k) {
    if (next.currentGroupName && next.groupNames[std::size_t(k)] == *next.currentGroupName) {
      i = k;
      break;
    }
  }
  if (i == -1) i = 0;
  _tabListener = {};
  auto controller = std::make_unique<brisel::TabController>(*_tickers, n, i);
  _tabs->setController(controller.get());
  _pages->setController(controller.get());
  _tabController = std::move(controller);
  _listenedIndex = i;
  syncCurrentGroup(i);
  _tabListener = _tabController->addListener([this] {
    // The controller speaks on every animation frame; the stored group follows its index.
    if (!_tabController || _tabController->index() == _listenedIndex) return;
    _listenedIndex = _tabController->index();
    syncCurrentGroup(std::nullopt);
  });
}

void ProxiesTabView::syncCurrentGroup(std::optional<int> index) {
  if (!_tabController) return;
  const int at = index.value_or(_tabController->index());
  const models::ProxiesTabState state = _container.read(providers::proxiesTabStateProvider);
  if (at < 0 || at >= int(state.groups.size())) return;
  const std::string name = state.groups[std::size_t(at)].name;
  std::weak_ptr<bool> alive = _alive;
  brisel::FrameClock::instance().addPostFrameCallback([this, alive, name] {
    if (!alive.lock()) return;
    _container.read(providers::proxiesActionProvider.notifier())->setCurrentGroupName(name);
  });
}

void ProxiesTabView::refresh() {
  // The text scale only rebuilds; the pages measure it themselves.
  _state->watch(providers::themeSettingProvider.select([](const models::ThemeProps& t) { return t.textScale; }));
  const auto groups = _state->watch(
      providers::proxiesTabStateProvider.select([](const models::ProxiesTabState& s) { return s.groups; }));
  const auto cardType = _state->watch(
      providers::proxiesTabStateProvider.select([](const models::ProxiesTabState& s) { return s.proxyCardType; }));
  _layout = _state->watch(
      providers::proxiesStyleSettingProvider.select([](const models::ProxiesStyleProps& s) { return s.layout; }));
  const bool filtered = _state->watch(
      providers::queryProvider(models::QueryTag::proxies).select([](const std::string& q) { return !q.empty(); }));
  _profileId = _state->watch(providers::currentProfileIdProvider);
  _tabState.groups = groups;
  _tabState.proxyCardType = cardType;

  // Controllers of groups no longer shown go at once; their pages let go of them first.
  std::vector<std::unique_ptr<brisel::ListScrollController>> dropped;
  for (auto it = _scrollControllers.begin(); it != _scrollControllers.end();) {
    const bool shown = std::any_of(groups.begin(), groups.end(), [&](const models::Group& g) { return g.name == it->first; });
    if (shown) {
      ++it;
      continue;
    }
    dropped.push_back(std::move(it->second));
    it = _scrollControllers.erase(it);
  }

  _switcher->setEmpty(groups.empty() || !_tabController);
  _switcher->setFiltered(filtered);
  if (_tabController) {
    _tabs->setGroups(groups);
    buildPages();
  }
  dropped.clear();
}

void ProxiesTabView::buildPages() {
  _columns = cardColumnsOf(_layout, std::max(double(width()) - 32, 0.0));
  std::map<std::string, ProxyGroupView*> next;
  std::vector<QWidget*> children;
  children.reserve(_tabState.groups.size());
  for (const models::Group& group : _tabState.groups) {
    ProxyGroupView* page = nullptr;
    if (auto found = _pageViews.find(group.name); found != _pageViews.end()) {
      page = found->second;
      _pageViews.erase(found);
    } else {
      page = new ProxyGroupView(_container, _storage);
    }
    auto& controller = _scrollControllers[group.name];
    if (!controller) controller = pageScrollControllerOf(*_scopes);
    page->setGroup(group, controller.get(), _columns, _tabState.proxyCardType,
                   pageListStoreKeyOf(proxiesTabListKeyText(_profileId, group.name)));
    next.emplace(group.name, page);
    children.push_back(page);
  }
  // Pages of groups that went are deleted by the tab view.
  _pageViews = std::move(next);
  _pages->setChildren(std::move(children));
}

std::optional<models::Group> ProxiesTabView::currentGroup() const {
  if (!_tabController) return std::nullopt;
  const int index = _tabController->index();
  if (index < 0 || index >= int(_tabState.groups.size())) return std::nullopt;
  return _tabState.groups[std::size_t(index)];
}

double ProxiesTabView::cardExtent() const { return cardExtentOf(lineHeightsOf(*_scopes), _tabState.proxyCardType); }

brisel::ListScrollController* ProxiesTabView::scrollControllerOf(const std::string& groupName) const {
  auto found = _scrollControllers.find(groupName);
  return found == _scrollControllers.end() ? nullptr : found->second.get();
}

ProxyGroupView* ProxiesTabView::pageOf(const std::string& groupName) const {
  auto found = _pageViews.find(groupName);
  return found == _pageViews.end() ? nullptr : found->second;
}

void ProxiesTabView::layoutNow() {
  if (_state->isRefreshScheduled()) _state->refreshNow();
  for (auto& [name, page] : _pageViews)
    if (page->isVisible()) page->buildNow();
}

void ProxiesTabView::resizeEvent(QResizeEvent*) {
  _switcher->setGeometry(rect());
  const int columns = cardColumnsOf(_layout, std::max(double(width()) - 32, 0.0));
  if (columns != _columns && _tabController) buildPages();
}

}  // namespace korvel::screens::proxies
