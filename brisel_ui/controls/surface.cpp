#include "brisel_ui/controls/surface.h"

#include <QMouseEvent>
#include <QPainter>

#include "brisel_ui/shapes/guarded_shape.h"
#include "brisel_ui/core/children_of_type.h"
#include "brisel_ui/core/kit_helpers.h"
#include "brisel_ui/controls/press_surface.h"
#include "brisel_ui/theme/theme.h"

namespace brisel {

SurfaceLevel surfaceLevelOf(ScopeWatcher& watcher) { return SurfaceScope::valueOr(watcher, SurfaceLevel::page); }

SurfaceLevel nestedSurfaceLevel(SurfaceLevel level) {
  switch (level) {
    case SurfaceLevel::page: return SurfaceLevel::card;
    case SurfaceLevel::card: return SurfaceLevel::block;
    case SurfaceLevel::block:
    case SurfaceLevel::inset: return SurfaceLevel::inset;
  }
  return SurfaceLevel::inset;
}

SurfaceLevel nestedSurfaceLevelOf(ScopeWatcher& watcher) { return nestedSurfaceLevel(surfaceLevelOf(watcher)); }

ElevatedSurfaceTheme::ElevatedSurfaceTheme(QWidget* host)
    : QObject(host), _theme(new Theme(host, ThemeData::fallback(), this)) {
  new ElevatedSurfaceScope(host);
  _watcher = new ScopeWatcher(host, [this] { _theme->setValue(ThemeData::elevated(Theme::dataOf(*_watcher))); });
  _watcher->refreshNow();
}

namespace {

// Paints over the content of its parent, letting the pointer through.
class ForegroundLayer final : public QWidget {
 public:
  ForegroundLayer(QWidget* parent, std::function<void(QPainter&)> paint) : QWidget(parent), _paint(std::move(paint)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    _paint(painter);
  }

 private:
  std::function<void(QPainter&)> _paint;
};

ForegroundLayer* foregroundOf(QWidget* host) { return childOfType<ForegroundLayer>(host, Qt::FindDirectChildrenOnly); }

}  // namespace

// ---- Surface ----

Surface::Surface(QWidget* parent) : QWidget(parent) {
  _watcher = new ScopeWatcher(this, [this] {
    _theme = Theme::dataOf(*_watcher);
    update();
  });
  _watcher->refreshNow();
  new ForegroundLayer(this, [this](QPainter& painter) {
    if (_shape && _side) paintShapeSide(painter, shapeRect(), *_shape, *_side);
  });
}

void Surface::setColor(std::optional<Color> color) {
  _color = color;
  update();
}

void Surface::setShape(std::optional<CornerRadii> shape, std::optional<BorderSide> side) {
  _shape = shape;
  _side = side;
  relayout();
}

void Surface::setClipsContent(bool clips) {
  _clips = clips;
  relayout();
}

void Surface::setElevation(double elevation) {
  _elevation = elevation;
  relayout();
}

void Surface::setShadowColor(std::optional<Color> color) {
  _shadow = color;
  update();
}

void Surface::setTextStyle(std::optional<TextStyle> style) { _textStyle = std::move(style); }

void Surface::setAbsorbsHits(bool absorbs) { _absorbs = absorbs; }

void Surface::setChild(QWidget* child) {
  if (_child) _child->deleteLater();
  _child = child;
  if (child) {
    child->setParent(this);
    child->show();
  }
  relayout();
}

TextStyle Surface::textStyle() const {
  if (_textStyle) return *_textStyle;
  return resolveAppTextStyle(AppTextStyle::subheadline, *_theme);
}

void Surface::relayout() {
  if (_child) {
    _child->setGeometry(shapeRect().toRect());
    if (_shape && _clips) {
      const QPainterPath path =
          guardedShapePath([&] { return roundedSuperellipsePath(QRectF(QPointF(0, 0), shapeRect().size()), *_shape); });
      _child->setMask(QRegion(path.toFillPolygon().toPolygon()));
    } else {
      _child->clearMask();
    }
  }
  if (auto* layer = foregroundOf(this)) {
    layer->setGeometry(rect());
    layer->raise();
  }
  update();
}

void Surface::resizeEvent(QResizeEvent*) { relayout(); }

QRectF Surface::shapeRect() const {
  // An elevated surface keeps room for its shadow inside its box.
  const double room = std::min(_elevation, 12.0);
  return QRectF(rect()).adjusted(room, room / 2, -room, -room * 1.5);
}

void Surface::paintEvent(QPaintEvent*) {
  if (!_color) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF r = shapeRect();
  const auto outline = [&](const QRectF& at) {
    if (_shape) return guardedShapePath([&] { return roundedSuperellipsePath(at, *_shape); });
    QPainterPath p;
    p.addRect(at);
    return p;
  };
  if (_elevation > 0) {
    // A soft shadow: rings of the shadow colour, widening and fading, a little below the shape.
    const Color shadow = _shadow.value_or(_theme->colorScheme().shadow);
    const double room = std::min(_elevation, 12.0);
    const int steps = std::max(1, int(room));
    for (int i = steps; i > 0; --i) {
      const double grow = i;
      painter.fillPath(outline(r.adjusted(-grow, -grow + room / 2, grow, grow + room / 2)),
                       shadow.withOpacity(0.05 * (1 - double(i) / (steps + 1))).toQColor());
    }
  }
  painter.fillPath(outline(r), _color->toQColor());
}

void Surface::mousePressEvent(QMouseEvent* event) {
  if (_absorbs) event->accept();
  else event->ignore();
}

void Surface::mouseReleaseEvent(QMouseEvent* event) {
  if (_absorbs) event->accept();
  else event->ignore();
}

void Surface::wheelEvent(QWheelEvent* event) {
  if (_absorbs) event->accept();
  else QWidget::wheelEvent(event);
}

}  // namespace brisel
