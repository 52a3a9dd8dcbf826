#include "korvel_app/screens/dashboard/dashboard_view.h"

#include <QVBoxLayout>

#include "brisel_ui/core/children_of_type.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/screens/components/scaffold/scaffold.h"
#include "korvel_app/screens/dashboard/core_status_button.h"
#include "korvel_app/screens/dashboard/dashboard_grid.h"
#include "korvel_app/screens/dashboard/start_toggle.h"

namespace korvel::screens {

DashboardView::DashboardView(container::ProviderContainer& container, QWidget* parent) : QWidget(parent) {
  _status = new CoreStatusButton(container);
  _body = new detail::DashboardBody(container);
  auto* scaffold = new Scaffold(
      _body, ScaffoldOptions{.title = l10n::currentAppLocalizations().dashboard(), .actionViews = {_status}}, this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(scaffold);
}

DashboardView::~DashboardView() = default;

detail::StartToggle* DashboardView::startToggle() const {
  for (detail::StartToggle* toggle : brisel::childrenOfType<detail::StartToggle>(_body))
    if (toggle->isVisibleTo(_body)) return toggle;
  return brisel::childOfType<detail::StartToggle>(_body);
}

}  // namespace korvel::screens
