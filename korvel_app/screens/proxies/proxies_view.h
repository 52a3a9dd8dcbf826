#pragma once

// The proxies page: the groups of the running configuration and their proxies, with a search
// (kept as the proxies query), the style menu, and the list or tab layout as the style setting
// chooses; standalone: pushed on its own rather than a navigation page, without the menu. The
// tab layout adds the current group's delay test and, on a navigation page, a scroll to its
// selected proxy.

#include <QWidget>
#include <memory>
#include <vector>

#include "brisel_ui/overlays/popup_menu_model.h"
#include "platform/base/subscription.h"

namespace korvel::container {
class ProviderContainer;
class WidgetWatcher;
}  // namespace korvel::container

namespace brisel {
class SearchField;
class PopupAnchor;
}  // namespace brisel

namespace korvel::screens {

class Scaffold;
struct AppBarSearchState;

namespace proxies {
class ProxiesListView;
class ProxiesTabView;
}

class ProxiesView : public QWidget {
 public:
  explicit ProxiesView(container::ProviderContainer& container, bool standalone = false, QWidget* parent = nullptr);
  ~ProxiesView() override;

  bool isStandalone() const { return _standalone; }
  // The settings menu as it would open now; empty when standalone.
  std::vector<brisel::PopupMenuItem> menuEntries() const;
  // The layout shown; each is made when first shown and then kept.
  proxies::ProxiesListView* listView() const { return _list; }
  proxies::ProxiesTabView* tabView() const { return _tabView; }
  bool isTab() const { return _isTab; }
  // The tab layout's actions: the current group's delay test, and the scroll to its selected
  // proxy. Nothing without the tab layout or its current group.
  void testCurrentGroupDelay();
  void scrollToSelected();
  brisel::SearchField* searchField() const;
  // The bar's "More" menu; none when standalone.
  brisel::PopupAnchor* menuAnchor() const;
  Scaffold* scaffold() const { return _scaffold; }

 private:
  class Body;
  void refresh();
  void onSearch(const QString& text);
  void showLayout(bool tab);

  container::ProviderContainer& _container;
  bool _standalone;
  std::shared_ptr<const AppBarSearchState> _searchState;
  Scaffold* _scaffold;
  Body* _body;
  proxies::ProxiesListView* _list = nullptr;
  proxies::ProxiesTabView* _tabView = nullptr;
  bool _isTab = false;
  std::shared_ptr<const std::function<void()>> _delayTestAction;
  std::shared_ptr<const std::function<void()>> _scrollAction;
  container::WidgetWatcher* _state;
  korvel::Subscription _typeListener;
};

}  // namespace korvel::screens
