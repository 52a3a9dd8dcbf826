#include "korvel_app/screens/dashboard/dashboard_view.h"

#include <QEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "brisel_ui/core/children_of_type.h"
#include "brisel_ui/core/scope.h"
#include "brisel_ui/icons/glyphs.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/models/state.h"
#include "korvel_app/providers/view_state.h"
#include "korvel_app/screens/components/app_glyphs.h"
#include "korvel_app/screens/components/page_layout.h"
#include "korvel_app/screens/components/scaffold/scaffold.h"
#include "korvel_app/screens/dashboard/core_status_button.h"
#include "korvel_app/screens/dashboard/dashboard_editor.h"
#include "korvel_app/screens/dashboard/dashboard_grid.h"
#include "korvel_app/screens/dashboard/start_toggle.h"
#include "korvel_app/screens/dashboard/update_status.h"
#include "platform/container/widget_watcher.h"

namespace korvel::screens {

DashboardView::DashboardView(container::ProviderContainer& container, QWidget* parent)
    : QWidget(parent), _container(container) {
  _status = new CoreStatusButton(container);
  _body = new detail::DashboardBody(container);
  _scaffold = new Scaffold(
      _body, ScaffoldOptions{.title = l10n::currentAppLocalizations().dashboard(), .actionViews = {_status}}, this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(_scaffold);
  // The body chooses its layout on every resize: the bar and the editor follow it.
  _body->installEventFilter(this);
  _insets = new brisel::ScopeWatcher(_body, [this] { _placeEditor(); });
  _state = new container::WidgetWatcher(this, container, [this] { _follow(); });
  _state->refreshNow();
  _refreshBar();
}

DashboardView::~DashboardView() = default;

UpdateStatusButton* DashboardView::updateStatusButton() const { return static_cast<UpdateStatusButton*>(_update.data()); }

bool DashboardView::editing() const { return _editor != nullptr; }

DashboardEditor* DashboardView::editor() const { return _editor; }

detail::StartToggle* DashboardView::startToggle() const {
  for (detail::StartToggle* toggle : brisel::childrenOfType<detail::StartToggle>(_body))
    if (toggle->isVisibleTo(_body)) return toggle;
  return brisel::childOfType<detail::StartToggle>(_body);
}

void DashboardView::setEditing(bool editing) {
  detail::MobileDashboard* mobile = _body->mobile();
  if (editing && !mobile) editing = false;
  if (editing == this->editing()) return _refreshBar();
  if (editing) {
    const models::DashboardState state = _container.read(providers::dashboardStateProvider);
    QPointer<detail::MobileDashboard> list(mobile);
    mobile->setEditing(true);
    mobile->hide();
    _editor = new DashboardEditor(
        _container, runningSupportPlatform(), visibleDashboardWidgets(state.dashboardWidgets, runningSupportPlatform()),
        [list](models::DashboardWidget widget) { return list ? list->cardFor(widget) : nullptr; }, {},
        _body->gap(), [this] { QTimer::singleShot(0, this, [this] { setEditing(false); }); }, _body);
    _placeEditor();
    _editor->show();
  } else {
    // The list takes its cards back before the editor, which holds them meanwhile, goes.
    if (mobile) {
      mobile->setEditing(false);
      mobile->show();
    }
    delete _editor.data();
  }
  _refreshBar();
}

bool DashboardView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _body && event->type() == QEvent::Resize) {
    // After the body has chosen its layout for the new size.
    QTimer::singleShot(0, this, [this] {
      if (editing() && !_body->mobile()) {
        // The mobile list went with the narrow layout, and its cards with it.
        delete _editor.data();
      }
      _placeEditor();
      _refreshBar();
    });
  }
  return QWidget::eventFilter(watched, event);
}

void DashboardView::_placeEditor() {
  if (!_editor) return;
  const double width = _body->width();
  const double side = std::max(detail::MobileDashboard::kMinSide, (width - detail::MobileDashboard::kMaxColumn) / 2);
  _editor->setGeometry(_body->rect());
  _editor->setPadding(QMarginsF(side, topInsetOf(*_insets), side,
                                bottomInsetOf(*_insets) + detail::MobileDashboard::kBottomExtra));
}

void DashboardView::_follow() {
  const models::DashboardState state = _state->watch(providers::dashboardStateProvider);
  if (_editor) _editor->setVisibleCards(visibleDashboardWidgets(state.dashboardWidgets, runningSupportPlatform()));
}

void DashboardView::_refreshBar() {
  const bool mobile = _body->mobile() != nullptr;
  const bool isEditing = editing();
  if (_barBuilt && mobile == _barMobile && isEditing == _barEditing) return;
  _barBuilt = true;
  _barMobile = mobile;
  _barEditing = isEditing;
  const auto& texts = l10n::currentAppLocalizations();
  ScaffoldOptions options{.title = isEditing ? texts.editDashboard() : texts.dashboard(), .actionViews = {_status}};
  // The mobile list shows the update as a card instead.
  if (!mobile) {
    if (!_update) _update = new UpdateStatusButton(_container);
    options.actionViews.insert(options.actionViews.begin(), _update.data());
  }
  if (mobile && !isEditing) {
    options.actions = {brisel::IconButtonData{
        .glyph = glyphs::pencilOnPage(),
        .onPressed = std::make_shared<const std::function<void()>>([this] { setEditing(true); }),
        .tooltip = texts.editDashboard()}};
  }
  if (isEditing) {
    options.primary = brisel::IconButtonData{
        .glyph = brisel::glyphs::check(),
        .onPressed = std::make_shared<const std::function<void()>>([this] { setEditing(false); }),
        .tooltip = texts.done()};
  }
  _scaffold->setOptions(std::move(options));
}

}  // namespace korvel::screens
