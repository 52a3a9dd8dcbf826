#pragma once

// The dashboard page: the card grid (wide) or list (narrow) under a bar that carries the core
// status button. In the narrow layout the bar's pencil switches the list to the editor.

#include <QPointer>
#include <QWidget>

namespace korvel::container {
class ProviderContainer;
class WidgetWatcher;
}
namespace brisel {
class ScopeWatcher;
}

namespace korvel::screens {

namespace detail {
class DashboardBody;
class StartToggle;
}  // namespace detail
class CoreStatusButton;
class UpdateStatusButton;
class DashboardEditor;
class Scaffold;

class DashboardView : public QWidget {
 public:
  explicit DashboardView(container::ProviderContainer& container, QWidget* parent = nullptr);
  ~DashboardView() override;

  // The start toggle of the layout shown now.
  detail::StartToggle* startToggle() const;
  CoreStatusButton* coreStatusButton() const { return _status; }
  // Null while the page is mobile.
  UpdateStatusButton* updateStatusButton() const;
  detail::DashboardBody* body() const { return _body; }
  Scaffold* scaffold() const { return _scaffold; }

  // Editing exists only in the mobile layout; starting it elsewhere does nothing.
  bool editing() const;
  void setEditing(bool editing);
  DashboardEditor* editor() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void _refreshBar();
  void _placeEditor();
  void _follow();

  container::ProviderContainer& _container;
  CoreStatusButton* _status = nullptr;
  // Made for each wide bar; the scaffold deletes it with a bar that no longer shows it.
  QPointer<QWidget> _update;
  detail::DashboardBody* _body = nullptr;
  Scaffold* _scaffold = nullptr;
  QPointer<DashboardEditor> _editor;
  brisel::ScopeWatcher* _insets = nullptr;
  container::WidgetWatcher* _state = nullptr;
  bool _barMobile = false;
  bool _barEditing = false;
  bool _barBuilt = false;
};

}  // namespace korvel::screens
