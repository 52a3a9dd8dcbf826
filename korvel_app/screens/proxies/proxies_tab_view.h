#pragma once

// The tab layout of the proxies page: the strip of group tabs above a swipeable page per
// group, each page a scrolling grid of proxy cards. The tab shown is the current profile's
// current group: changing tabs stores the new one, and the layout opens on the stored one.
// Each grid keeps its scroll offset per profile and group across rebuilds of its page.

#include <QWidget>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "korvel_app/models/clash_config.h"
#include "korvel_app/models/enums.h"
#include "korvel_app/models/state.h"
#include "platform/base/subscription.h"
#include "platform/records/collections.h"

namespace brisel {
class AnimationController;
class AppBarClearance;
class BriselListView;
class ListScrollController;
class NullStatusSwitcher;
class ScopeWatcher;
class TabBarView;
class TabController;
class WidgetTickerProvider;
}  // namespace brisel

namespace korvel::container {
class ProviderContainer;
class WidgetWatcher;
}  // namespace korvel::container

namespace korvel::screens::proxies {

class GroupTabs;
class ProxyCard;

// The identity under which a scrolled list keeps its offset in the page storage.
class PageStorageKey {
 public:
  explicit PageStorageKey(std::string text) : _text(std::move(text)) {}
  const std::string& text() const { return _text; }

 private:
  std::string _text;
};
using PageStorageKeyPtr = std::shared_ptr<const PageStorageKey>;

// The scroll offsets of a page's lists, by key object.
class PageStorageBucket {
 public:
  std::optional<double> read(const PageStorageKey& key) const;
  void write(const PageStorageKey& key, double offset);

 private:
  std::unordered_map<const PageStorageKey*, double> _offsets;
};

// The key text of a group's grid: the profile id ("null" without one), "_proxiesTabList_" and
// the group's name.
std::string proxiesTabListKeyText(std::optional<std::int64_t> profileId, const std::string& groupName);
// The process-wide table of group-grid keys, filled on demand and never emptied: the same text
// always yields the same key object.
const std::unordered_map<std::string, PageStorageKeyPtr>& pageListStoreMap();
PageStorageKeyPtr pageListStoreKeyOf(const std::string& text);

// The scroll controller of a page's list, starting at `initialScrollOffset`. Inside a snap
// sheet the kit's list binds it to the sheet's scrolling itself.
std::unique_ptr<brisel::ListScrollController> pageScrollControllerOf(brisel::ScopeWatcher& watcher,
                                                                    double initialScrollOffset = 0);

// One group's page: its members as proxy cards in a grid of `columns`, rows one card pitch
// apart. Only what is in view is built, and only while the page shows.
class ProxyGroupView : public QWidget {
 public:
  ProxyGroupView(container::ProviderContainer& container, PageStorageBucket& storage, QWidget* parent = nullptr);
  ~ProxyGroupView() override;

  // `controller` is not owned and outlives the page (or is replaced first).
  void setGroup(const models::Group& group, brisel::ListScrollController* controller, int columns,
                models::ProxyCardType cardType, PageStorageKeyPtr storageKey);
  const models::Group& group() const { return _group; }
  int columns() const { return _columns; }
  const PageStorageKey* storageKey() const { return _key.get(); }
  brisel::BriselListView* grid() const { return _grid; }
  // The card of a member while it is built.
  ProxyCard* cardOf(const std::string& proxyName) const;
  std::size_t liveCardCount() const;
  // Builds the grid now when the page shows (it waits for the next turn otherwise).
  void buildNow();
  // Scrolls to `offset` over 300 ms, eased out.
  void animateTo(double offset);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  class Row;
  void refreshScopes();
  void apply();
  void restoreOffset();

  container::ProviderContainer& _container;
  PageStorageBucket& _storage;
  models::Group _group;
  brisel::ListScrollController* _controller = nullptr;
  int _columns = 1;
  models::ProxyCardType _cardType = models::ProxyCardType::standard;
  PageStorageKeyPtr _key;
  double _cardHeight = 0;
  double _bottomInset = 0;
  bool _dirty = true;
  bool _restorePending = true;
  bool _buildQueued = false;
  brisel::BriselListView* _grid;
  brisel::WidgetTickerProvider* _tickers;
  std::unique_ptr<brisel::AnimationController> _scroll;
  korvel::Subscription _scrollTicks;
  double _scrollFrom = 0;
  double _scrollTo = 0;
  brisel::ScopeWatcher* _scopes;
};

class ProxiesTabView : public QWidget {
 public:
  explicit ProxiesTabView(container::ProviderContainer& container, QWidget* parent = nullptr);
  ~ProxiesTabView() override;

  // The group at the tab controller's index in the shown groups; none without a controller or
  // when the index is outside them.
  std::optional<models::Group> currentGroup() const;
  brisel::ListScrollController* scrollControllerOf(const std::string& groupName) const;
  // The card columns of the last build.
  int columns() const { return _columns; }
  models::ProxyCardType cardType() const { return _tabState.proxyCardType; }
  // The row pitch of the grids.
  double cardExtent() const;

  brisel::TabController* tabController() const { return _tabController.get(); }
  GroupTabs* groupTabs() const { return _tabs; }
  brisel::TabBarView* tabBarView() const { return _pages; }
  brisel::NullStatusSwitcher* switcher() const { return _switcher; }
  ProxyGroupView* pageOf(const std::string& groupName) const;
  // Runs what is scheduled now rather than on the next turn.
  void layoutNow();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  class Column;
  void onControllerState(const std::optional<models::ProxiesTabControllerState>& previous,
                         const models::ProxiesTabControllerState& next);
  void syncCurrentGroup(std::optional<int> index);
  void refresh();
  void buildPages();

  container::ProviderContainer& _container;
  std::unique_ptr<brisel::TabController> _tabController;
  korvel::Subscription _tabListener;
  int _listenedIndex = -1;
  std::map<std::string, std::unique_ptr<brisel::ListScrollController>> _scrollControllers;
  std::map<std::string, ProxyGroupView*> _pageViews;
  PageStorageBucket _storage;
  models::ProxiesTabState _tabState;
  models::ProxiesLayout _layout = models::ProxiesLayout::standard;
  std::optional<std::int64_t> _profileId;
  int _columns = 1;
  brisel::WidgetTickerProvider* _tickers;
  brisel::NullStatusSwitcher* _switcher;
  brisel::AppBarClearance* _clearance;
  Column* _column;
  GroupTabs* _tabs;
  brisel::TabBarView* _pages;
  brisel::ScopeWatcher* _scopes;
  container::WidgetWatcher* _state;
  korvel::Subscription _controllerStateListener;
  std::shared_ptr<bool> _alive;
};

}  // namespace korvel::screens::proxies
