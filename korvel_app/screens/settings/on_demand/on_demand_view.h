#pragma once

// The on-demand page: the Wi-Fi names on which the proxy stops by itself, and the location
// permission the system wants before it tells the current network's name. The list lives in
// the configuration; the page keeps only its own selection, under a key made when it opens.

#include <QPointer>
#include <QWidget>
#include <optional>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "korvel_app/screens/components/config_item.h"

namespace brisel {
class BriselReorderableListView;
class FilledButton;
class ListHeader;
class NullStatus;
class ScopeWatcher;
}  // namespace brisel

namespace korvel::screens {

class Scaffold;

// "On demand": a "Prerequisites" section with the permission button (where the system has such
// a permission), then the excluded names
// under a header whose actions are "Add", or "Delete" and "Select all" while names are
// selected. A tap on a name edits it, or flips its selection while any is selected; the grip
// at a row's end drags it to another place at once.
class OnDemandView final : public QWidget {
 public:
  explicit OnDemandView(container::ProviderContainer& container, QWidget* parent = nullptr);
  ~OnDemandView() override;

  Scaffold* scaffold() const { return _scaffold; }
  brisel::BriselReorderableListView* list() const { return _list; }
  brisel::ListHeader* listHeader() const;
  // None where the system asks no permission for the Wi-Fi name.
  brisel::FilledButton* permissionButton() const;
  // Shown while no name is excluded; null otherwise.
  brisel::NullStatus* emptyState() const;
  const std::string& selectionKey() const { return _selectionKey; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void refresh();
  void rebuildHeader(bool selecting);
  QWidget* buildPermissionSection();
  void rebuildFooter(bool empty);
  void restylePermissionButton();
  std::vector<std::string> selection() const;
  void toggle(const std::string& ssid);

  // Given a name, edits it; without one, adds a name.
  QCoro::Task<> handleAddOrUpdate(std::optional<std::string> ssid);
  void handleDelete();
  void handleSelectAll();
  void handleReorder(int from, int to);
  QCoro::Task<> handleRequestLocationPermission();
  QCoro::Task<> showLocationPermissionGuide();

  container::ProviderContainer& _container;
  const std::string _selectionKey;
  std::vector<std::string> _ssids;
  std::vector<std::string> _selected;
  std::optional<bool> _headerSelecting;
  std::optional<bool> _footerEmpty;
  Scaffold* _scaffold = nullptr;
  brisel::BriselReorderableListView* _list = nullptr;
  QPointer<brisel::ListHeader> _header;
  QPointer<brisel::FilledButton> _permissionButton;
  QPointer<brisel::ScopeWatcher> _buttonScopes;
  QPointer<brisel::NullStatus> _empty;
  brisel::ScopeWatcher* _insets = nullptr;
  container::WidgetWatcher* _watcher = nullptr;
};

// Fills the general page's "On demand" entry with this page while it lives; the entry before
// it comes back when it goes.
class OnDemandRegistration : public ConfigItemPageRegistration<&ConfigItemPages::onDemand> {
 public:
  OnDemandRegistration();
};

}  // namespace korvel::screens
