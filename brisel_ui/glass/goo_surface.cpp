#include "brisel_ui/glass/goo_surface.h"

#include <QEvent>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "brisel_ui/core/children_of_type.h"
#include "brisel_ui/controls/common_button.h"
#include "brisel_ui/core/kit_helpers.h"
#include "brisel_ui/glass/liquid_glass.h"
#include "brisel_ui/controls/press_transform.h"

namespace brisel {

GooSurface::GooSurface(QWidget* parent) : QWidget(parent), _pane(std::make_unique<LiquidGlassPane>(this)) {}

GooSurface::~GooSurface() {
  for (const QPointer<detail::GooPaneLink>& pane : _panes)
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

void GooSurface::setGlass(std::optional<LiquidGlassStyle> glass) {
  if (glass == _glass) return;
  _glass = std::move(glass);
  refresh();
  update();
}

GooSurface* GooSurface::surfaceOf(const QWidget* widget) {
  for (QWidget* p = widget ? widget->parentWidget() : nullptr; p; p = p->parentWidget()) {
    if (auto* surface = dynamic_cast<GooSurface*>(p)) return surface;
    if (dynamic_cast<GooPane*>(p)) return nullptr;
  }
  return nullptr;
}

void GooSurface::registerPane(detail::GooPaneLink* pane) {
  if (std::find(_panes.begin(), _panes.end(), pane) == _panes.end()) _panes.emplace_back(pane);
  panesChanged();
}

void GooSurface::unregisterPane(detail::GooPaneLink* pane) {
  std::erase_if(_panes, [pane](const QPointer<detail::GooPaneLink>& p) { return !p || p == pane; });
  panesChanged();
}

void GooSurface::panesChanged() {
  // Glass plans its capture from the outline; a fill only needs the next paint.
  if (_glass) refresh();
  update();
}

void GooSurface::showEvent(QShowEvent*) { refresh(); }

std::vector<GooEntry> GooSurface::entries() const {
  std::vector<GooEntry> entries;
  for (const QPointer<detail::GooPaneLink>& link : _panes) {
    const QWidget* pane = link ? link->pane() : nullptr;
    if (!pane || !pane->isVisibleTo(this) || pane->width() <= 0 || pane->height() <= 0) continue;
    // As the presses between the pane and the surface show it.
    const QRectF shown = ElasticPress::visualRectOf(pane, this);
    entries.push_back({link->lift(), shown.translated(QPointF(pane->mapTo(this, QPoint(0, 0))))});
  }
  return orderGooRows(std::move(entries));
}

bool GooSurface::refresh() {
  _ordered = entries();
  if (_ordered.empty()) {
    _path = QPainterPath();
    _cachedRects.clear();
    _cachedReaches.clear();
    _glassPath.reset();
    _pane->clear();
    return false;
  }
  std::vector<QRectF> rects;
  QRectF bounds;
  for (const GooEntry& e : _ordered) {
    rects.push_back(e.rect);
    bounds = bounds.united(e.rect);
  }
  std::vector<double> reaches = gooReaches(_ordered);
  if (rects != _cachedRects || reaches != _cachedReaches || _path.isEmpty()) {
    _path = gooRowPath(rects, reaches);
    _cachedRects = std::move(rects);
    _cachedReaches = std::move(reaches);
    _glassPath.reset();
    ++_pathBuilds;
  }
  if (bounds != _bounds) _glassPath.reset();
  _bounds = bounds;
  if (!_glass) {
    _pane->clear();
    return true;
  }
  // The pane's shape lies in the bounds' own coordinates.
  const QPointF origin = _bounds.topLeft();
  if (!_glassPath) _glassPath = std::make_shared<const QPainterPath>(_path.translated(-origin));
  _glassShape = {.path = _glassPath, .blobs = {}, .bridges = _cachedReaches, .radius = std::nullopt};
  for (const QRectF& rect : _cachedRects) _glassShape.blobs.push_back(rect.translated(-origin));
  const GooGlow glow = gooGlowOf(_ordered, origin).value_or(GooGlow{});
  _glow = {.center = glow.center, .radius = glow.radius, .intensity = glow.intensity, .bias = 0};
  _pane->configure(_bounds, _glassShape, *_glass, {.glow = _glow});
  return true;
}

void GooSurface::paintEvent(QPaintEvent*) {
  if (!refresh()) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  paintShadows(painter, _bounds);
  if (!_glass) {
    painter.fillPath(_path, _color.toQColor());
    return;
  }
  _pane->paint(painter, _bounds, _glassShape, *_glass, {.glow = _glow});
}

void GooSurface::paintShadows(QPainter& painter, const QRectF& bounds) {
  if (_shadows.empty()) return;
  const double dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
  ShadowPicture& picture = _shadowPicture;
  if (picture.pathBuild != _pathBuilds || picture.shadows != _shadows || picture.bounds != bounds ||
      picture.devicePixelRatio != dpr)
    drawShadowPicture(dpr, bounds);
  if (!picture.image.isNull()) painter.drawImage(picture.origin, picture.image);
}

void GooSurface::drawShadowPicture(double devicePixelRatio, const QRectF& bounds) {
  double extent = 0;
  for (const BoxShadow& s : _shadows)
    extent = std::max(extent, std::hypot(s.offset.x(), s.offset.y()) + 2 * s.blurRadius);
  // Only outside the outline, however far a shadow is offset.
  QPainterPath outside;
  outside.setFillRule(Qt::OddEvenFill);
  outside.addRect(bounds.adjusted(-extent, -extent, extent, extent));
  outside.addPath(_path);
  std::vector<std::pair<QPointF, QImage>> shadows;
  QRectF area;
  for (const BoxShadow& s : _shadows) {
    QPointF origin;
    QImage shadow = softShape(_path.translated(s.offset), s.blurRadius, s.color.toQColor(), &origin);
    area |= QRectF(origin, QSizeF(shadow.size()));
    shadows.emplace_back(origin, std::move(shadow));
  }
  // On whole pixels, so that each shadow keeps its place on the device grid.
  const QRect aligned = area.toAlignedRect();
  ShadowPicture& picture = _shadowPicture;
  picture = {.pathBuild = _pathBuilds,
             .shadows = _shadows,
             .bounds = bounds,
             .devicePixelRatio = devicePixelRatio,
             .origin = aligned.topLeft(),
             .image = {}};
  if (aligned.isEmpty()) return;
  QImage image((QSizeF(aligned.size()) * devicePixelRatio).toSize().expandedTo(QSize(1, 1)),
               QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(devicePixelRatio);
  image.fill(Qt::transparent);
  {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(-QPointF(aligned.topLeft()));
    painter.setClipPath(outside);
    for (const auto& [origin, shadow] : shadows) painter.drawImage(origin, shadow);
  }
  picture.image = std::move(image);
}

namespace {

class GooButtonBackground final : public ButtonBackgroundBuilder {
 public:
  void attach(StyledButton& button, bool on) const override {
    detail::GooPaneLink* link = childOfType<detail::GooPaneLink>(&button, Qt::FindDirectChildrenOnly);
    if (on && !link) new detail::GooPaneLink(&button);
    if (!on) delete link;
  }
};

}  // namespace

ButtonBackground GooSurface::buttonBackground() {
  static const ButtonBackground background = std::make_shared<GooButtonBackground>();
  return background;
}

namespace detail {

GooPaneLink::GooPaneLink(QWidget* pane) : QObject(pane), _pane(pane) {
  pane->installEventFilter(this);
  attach();
}

GooPaneLink::~GooPaneLink() {
  _pane->removeEventFilter(this);
  detach();
}

void GooPaneLink::setLift(double lift) {
  if (lift == _lift) return;
  _lift = lift;
  repaintSurface();
}

double GooPaneLink::lift() const {
  const ElasticPress* press = ElasticPress::maybeOf(_pane);
  return press ? press->values().lift : _lift;
}

void GooPaneLink::attach() {
  detach();
  _surface = GooSurface::surfaceOf(_pane);
  if (!_surface) return;
  for (QWidget* p = _pane->parentWidget(); p && p != _surface; p = p->parentWidget()) {
    p->installEventFilter(this);
    _watched.emplace_back(p);
  }
  // Every press above, up to the root: a press outside the surface lifts the pane too.
  _presses = ElasticPress::listenAbove(_pane, [this] { repaintSurface(); });
  _surface->registerPane(this);
}

void GooPaneLink::detach() {
  for (const QPointer<QWidget>& w : _watched)
    if (w) w->removeEventFilter(this);
  _watched.clear();
  _presses.cancel();
  if (_surface) _surface->unregisterPane(this);
  _surface = nullptr;
}

void GooPaneLink::repaintSurface() {
  if (_surface) _surface->panesChanged();
}

bool GooPaneLink::eventFilter(QObject*, QEvent* event) {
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

}  // namespace detail

GooPane::GooPane(QWidget* parent) : QWidget(parent), _link(new detail::GooPaneLink(this)) {}

GooPane::~GooPane() { delete _link; }

void GooPane::setLift(double lift) { _link->setLift(lift); }
double GooPane::lift() const { return _link->lift(); }
GooSurface* GooPane::surface() const { return _link->surface(); }

void GooPane::setChild(QWidget* child) {
  if (adoptChild(this, _child, child, rect())) updateGeometry();
}

QSize GooPane::sizeHint() const { return _child ? _child->sizeHint() : QWidget::sizeHint(); }

void GooPane::resizeEvent(QResizeEvent*) {
  if (_child) _child->setGeometry(rect());
}

}  // namespace brisel
