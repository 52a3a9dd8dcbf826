#include "korvel_app/xboard/shell/widgets/xb_error_boundary.h"

#include <QVBoxLayout>

namespace korvel::xboard {

XbErrorBoundary::XbErrorBoundary(QString label, Factory build, QWidget* parent)
    : QWidget(parent), _label(std::move(label)), _build(std::move(build)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  rebuild();
}

void XbErrorBoundary::rebuild() {
  delete _page;
  _page = _build ? _build() : nullptr;
  if (_page) layout()->addWidget(_page);
}

}  // namespace korvel::xboard
