#include "korvel_app/screens/components/nested_panel.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "brisel_ui/controls/surface.h"
#include "brisel_ui/core/kit_helpers.h"
#include "brisel_ui/core/scope.h"
#include "brisel_ui/shapes/rounded_superellipse.h"
#include "brisel_ui/theme/theme.h"

namespace korvel::screens {

NestedPanel::NestedPanel(QWidget* child, double radius, QMarginsF padding, QWidget* parent)
    : QWidget(parent), _child(child), _radius(radius), _padding(padding) {
  _level = new brisel::SurfaceScope(this, brisel::SurfaceLevel::card);
  _watcher = new brisel::ScopeWatcher(this, [this] {
    _level->setValue(brisel::nestedSurfaceLevelOf(*_watcher));
    update();
  });
  _child->setParent(this);
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  _watcher->refreshNow();
}

QSize NestedPanel::sizeHint() const {
  const QSize inner = _child->sizeHint();
  return {int(std::ceil(inner.width() + _padding.left() + _padding.right())),
          int(std::ceil(inner.height() + _padding.top() + _padding.bottom()))};
}

int NestedPanel::heightForWidth(int width) const {
  const int inner = std::max(0, int(width - _padding.left() - _padding.right()));
  return int(std::ceil(brisel::heightForWidthOf(_child, inner) + _padding.top() + _padding.bottom()));
}

void NestedPanel::paintEvent(QPaintEvent*) {
  const brisel::ColorScheme& scheme = brisel::Theme::colorSchemeOf(*_watcher);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillPath(brisel::roundedSuperellipsePath(QRectF(rect()), _radius),
                   scheme.surfaceForLevel(brisel::nestedSurfaceLevelOf(*_watcher)).toQColor());
}

void NestedPanel::resizeEvent(QResizeEvent*) { _child->setGeometry(QRectF(rect()).marginsRemoved(_padding).toRect()); }

}  // namespace korvel::screens
