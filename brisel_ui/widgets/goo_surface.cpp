#include "brisel_ui/widgets/goo_surface.h"

#include <QEvent>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "brisel_ui/widgets/kit_helpers.h"

namespace brisel {

GooSurface::GooSurface(QWidget* parent) : QWidget(parent) {}

GooSurface::~GooSurface() {
  for (const QPointer<GooPane>& pane : _panes)
    if (pane) pane->_surface = nullptr;
}

void GooSurface::setColor(Color color) {
  if (color == _color) return;
  _color = color;
  update();
}

void GooSurface::setShadows(BoxShadows shadows) {
  if (shadows == _shadows) return;
  _shadows = std::move(shadows);
  update();
}

GooSurface* GooSurface::surfaceOf(const QWidget* widget) {
  for (QWidget* p = widget ? widget->parentWidget() : nullptr; p; p = p->parentWidget())
    if (auto* surface = dynamic_cast<GooSurface*>(p)) return surface;
  return nullptr;
}

void GooSurface::registerPane(GooPane* pane) {
  if (std::find(_panes.begin(), _panes.end(), pane) == _panes.end()) _panes.emplace_back(pane);
  update();
}

void GooSurface::unregisterPane(GooPane* pane) {
  std::erase_if(_panes, [pane](const QPointer<GooPane>& p) { return !p || p == pane; });
  update();
}

std::vector<GooEntry> GooSurface::entries() const {
  std::vector<GooEntry> entries;
  for (const QPointer<GooPane>& pane : _panes) {
    if (!pane || !pane->isVisibleTo(this) || pane->width() <= 0 || pane->height() <= 0) continue;
    entries.push_back({pane->lift(), QRectF(pane->mapTo(this, QPoint(0, 0)), QSizeF(pane->size()))});
  }
  return orderGooRows(std::move(entries));
}

void GooSurface::paintEvent(QPaintEvent*) {
  const std::vector<GooEntry> ordered = entries();
  if (ordered.empty()) {
    _path = QPainterPath();
    _cachedRects.clear();
    _cachedReaches.clear();
    return;
  }
  std::vector<QRectF> rects;
  QRectF bounds;
  for (const GooEntry& e : ordered) {
    rects.push_back(e.rect);
    bounds = bounds.united(e.rect);
  }
  std::vector<double> reaches = gooReaches(ordered);
  if (rects != _cachedRects || reaches != _cachedReaches || _path.isEmpty()) {
    _path = gooRowPath(rects, reaches);
    _cachedRects = std::move(rects);
    _cachedReaches = std::move(reaches);
    ++_pathBuilds;
  }
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  paintShadows(painter, bounds);
  painter.fillPath(_path, _color.toQColor());
}

void GooSurface::paintShadows(QPainter& painter, const QRectF& bounds) {
  if (_shadows.empty()) return;
  double extent = 0;
  for (const BoxShadow& s : _shadows)
    extent = std::max(extent, std::hypot(s.offset.x(), s.offset.y()) + 2 * s.blurRadius);
  // Only outside the outline, however far a shadow is offset.
  QPainterPath outside;
  outside.setFillRule(Qt::OddEvenFill);
  outside.addRect(bounds.adjusted(-extent, -extent, extent, extent));
  outside.addPath(_path);
  painter.save();
  painter.setClipPath(outside);
  for (const BoxShadow& s : _shadows) {
    QPointF origin;
    const QImage shadow = softShape(_path.translated(s.offset), s.blurRadius, s.color.toQColor(), &origin);
    painter.drawImage(origin, shadow);
  }
  painter.restore();
}

GooPane::GooPane(QWidget* parent) : QWidget(parent) { attach(); }

GooPane::~GooPane() { detach(); }

void GooPane::setLift(double lift) {
  if (lift == _lift) return;
  _lift = lift;
  repaintSurface();
}

void GooPane::setChild(QWidget* child) {
  if (_child == child) return;
  delete _child;
  _child = child;
  if (child) {
    child->setParent(this);
    child->setGeometry(rect());
    child->show();
  }
  updateGeometry();
}

QSize GooPane::sizeHint() const { return _child ? _child->sizeHint() : QWidget::sizeHint(); }

void GooPane::attach() {
  detach();
  _surface = GooSurface::surfaceOf(this);
  if (!_surface) return;
  for (QWidget* p = parentWidget(); p && p != _surface; p = p->parentWidget()) {
    p->installEventFilter(this);
    _watched.emplace_back(p);
  }
  _surface->registerPane(this);
}

void GooPane::detach() {
  for (const QPointer<QWidget>& w : _watched)
    if (w) w->removeEventFilter(this);
  _watched.clear();
  if (_surface) _surface->unregisterPane(this);
  _surface = nullptr;
}

void GooPane::repaintSurface() {
  if (_surface) _surface->update();
}

bool GooPane::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::ParentChange: attach(); break;
    case QEvent::Resize:
      if (_child) _child->setGeometry(rect());
      repaintSurface();
      break;
    case QEvent::Move:
    case QEvent::Show:
    case QEvent::Hide: repaintSurface(); break;
    default: break;
  }
  return QWidget::event(event);
}

bool GooPane::eventFilter(QObject*, QEvent* event) {
  switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide: repaintSurface(); break;
    case QEvent::ParentChange: attach(); break;
    default: break;
  }
  return false;
}

}  // namespace brisel
