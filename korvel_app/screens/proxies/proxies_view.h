#pragma once

// The proxies page: the groups of the running configuration and their proxies, with a search
// (kept as the proxies query), the style menu and the list layout; standalone: pushed on its
// own rather than a navigation page, without the menu.

#include <QWidget>
#include <memory>
#include <vector>

#include "brisel_ui/overlays/popup_menu_model.h"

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
}

class ProxiesView : public QWidget {
 public:
  explicit ProxiesView(container::ProviderContainer& container, bool standalone = false, QWidget* parent = nullptr);
  ~ProxiesView() override;

  bool isStandalone() const { return _standalone; }
  // The settings menu as it would open now; empty when standalone.
  std::vector<brisel::PopupMenuItem> menuEntries() const;
  proxies::ProxiesListView* listView() const { return _list; }
  brisel::SearchField* searchField() const;
  // The bar's "More" menu; none when standalone.
  brisel::PopupAnchor* menuAnchor() const;
  Scaffold* scaffold() const { return _scaffold; }

 private:
  void refresh();
  void onSearch(const QString& text);

  container::ProviderContainer& _container;
  bool _standalone;
  std::shared_ptr<const AppBarSearchState> _searchState;
  Scaffold* _scaffold;
  proxies::ProxiesListView* _list;
  container::WidgetWatcher* _state;
};

}  // namespace korvel::screens
