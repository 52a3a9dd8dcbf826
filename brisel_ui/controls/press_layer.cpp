#include "brisel_ui/controls/press_layer.h"

#include <QCoreApplication>
#include <QHash>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygonF>
#include <QWidget>
#include <algorithm>
#include <cmath>

#include "brisel_ui/controls/card_surface.h"

namespace brisel {

namespace {
QHash<const QWidget*, PressLayer*>& layers() {
  static QHash<const QWidget*, PressLayer*> all;
  return all;
}
}  // namespace

// Draws the host's picture; takes no input, so what lies under it is hit as usual.
class PressLayer::View final : public QWidget {
 public:
  View(PressLayer* layer, QWidget* parent) : QWidget(parent), _layer(layer) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
  }

 protected:
  void paintEvent(QPaintEvent*) override { _layer->paintView(*this); }

 private:
  PressLayer* _layer;
};

PressLayer& PressLayer::of(QWidget* host) {
  if (PressLayer* layer = find(host)) return *layer;
  return *new PressLayer(host);
}

PressLayer* PressLayer::find(const QWidget* host) { return layers().value(host, nullptr); }

PressLayer::PressLayer(QWidget* host) : QObject(host), _host(host) {
  layers().insert(host, this);
  host->installEventFilter(this);
}

PressLayer::~PressLayer() {
  layers().remove(_host);
  if (_grabbed) _grabbed->releaseMouse();
  delete _view.data();
}

QWidget* PressLayer::view() const { return _view; }

void PressLayer::setTransform(const QTransform& matrix) {
  if (matrix == _matrix) return;
  _matrix = matrix;
  update();
}

void PressLayer::setTint(double press, Brightness brightness) {
  if (press == _tint && brightness == _brightness) return;
  _tint = press;
  _brightness = brightness;
  update();
}

bool PressLayer::hits(QPointF local) const {
  const QRectF own(QPointF(0, 0), QSizeF(_host->size()));
  if (own.contains(local)) return true;
  return !_matrix.isIdentity() && _matrix.map(QPolygonF(own)).containsPoint(local, Qt::OddEvenFill);
}

void PressLayer::update() {
  const bool want = (!_matrix.isIdentity() || _tint > 0) && _host->isVisible() && _host->parentWidget() &&
                    _host->width() > 0 && _host->height() > 0;
  if (want && !_active) activate();
  else if (!want && _active) deactivate();
  if (!_active) return;
  place();
  // The repaint this asks for reaches the live widgets under the layer too; those paints
  // change nothing in the picture.
  _ownRepaint = true;
  _view->update();
}

void PressLayer::activate() {
  _active = true;
  _dirty = true;
  if (!_view) _view = new View(this, _host->parentWidget());
  watchSubtree();
  _parentWatched = _host->parentWidget();
  _parentWatched->installEventFilter(this);
  place();
  _view->show();
  _host->update();  // the live subtree goes blank under the picture
}

void PressLayer::deactivate() {
  _active = false;
  for (const QPointer<QWidget>& w : _watched)
    if (w && w != _host) w->removeEventFilter(this);
  _watched.clear();
  if (_parentWatched) _parentWatched->removeEventFilter(this);
  _parentWatched = nullptr;
  _picture = QImage();
  if (_view) {
    _view->hide();
    _view->update();
  }
  _host->update();
}

void PressLayer::watchSubtree() {
  std::erase_if(_watched, [](const QPointer<QWidget>& w) { return !w; });
  const auto watched = [this](QWidget* w) {
    return std::any_of(_watched.begin(), _watched.end(), [w](const QPointer<QWidget>& p) { return p == w; });
  };
  if (!watched(_host)) _watched.emplace_back(_host);
  for (QWidget* w : _host->findChildren<QWidget*>()) {
    if (watched(w)) continue;
    w->installEventFilter(this);
    _watched.emplace_back(w);
  }
}

void PressLayer::place() {
  QWidget* parent = _host->parentWidget();
  const bool restack = _view->parentWidget() != parent || _view->isHidden();
  if (_view->parentWidget() != parent) _view->setParent(parent);
  const QRectF own(QPointF(0, 0), QSizeF(_host->size()));
  const QRect needed = _matrix.mapRect(own).united(own).toAlignedRect().adjusted(-1, -1, 1, 1).translated(_host->pos());
  // Moved only when the picture would leave it: room for a full swell (a quarter) and a pull
  // is kept from the start, so a press in motion does not move the layer every frame.
  if (restack || !_view->geometry().contains(needed)) {
    const int dx = int(std::ceil(own.width() * 0.125)) + 4;
    const int dy = int(std::ceil(own.height() * 0.125)) + 4;
    _view->setGeometry(needed.united(QRect(_host->pos(), _host->size()).adjusted(-dx, -dy, dx, dy)));
  }
  if (!restack) return;
  // Just above the host: later siblings still cover it, as they cover the host.
  const QObjectList& siblings = parent->children();
  const qsizetype at = siblings.indexOf(_host);
  QWidget* above = nullptr;
  for (qsizetype i = at + 1; i >= 1 && i < siblings.size() && !above; ++i) {
    auto* w = qobject_cast<QWidget*>(siblings.at(i));
    if (w && w != _view && !w->isWindow()) above = w;
  }
  if (above) _view->stackUnder(above);
  else _view->raise();
}

void PressLayer::paintView(QWidget& view) {
  _ownRepaint = false;
  if (!_active) return;
  const qreal dpr = view.devicePixelRatioF();
  if (_dirty || _picture.isNull()) {
    watchSubtree();
    const QSize pixels = (QSizeF(_host->size()) * dpr).toSize();
    QImage picture(pixels, QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(dpr);
    picture.fill(Qt::transparent);
    _rendering = true;
    _host->render(&picture, QPoint(), QRegion(_host->rect()), QWidget::DrawChildren);
    _rendering = false;
    _picture = std::move(picture);
    _dirty = false;
    ++_snapshots;
  }
  QPainter painter(&view);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  const QPoint shift = _host->pos() - view.pos();
  painter.setTransform(_matrix * QTransform::fromTranslate(shift.x(), shift.y()));
  if (_tint > 0) {
    QImage tinted = _picture;
    painter.setOpacity(applyTintEffect(tinted, _brightness, _tint));
    painter.drawImage(QPointF(0, 0), tinted);
  } else {
    painter.drawImage(QPointF(0, 0), _picture);
  }
}

bool PressLayer::pressInMargin(QMouseEvent* event) {
  const QPointF local = event->position() - QPointF(_host->pos());
  const QRectF own(QPointF(0, 0), QSizeF(_host->size()));
  if (own.contains(local) || !hits(local)) return false;
  // The ordinary hit test, at the nearest point of the box.
  constexpr double kEdge = 1e-10;
  const QPointF at(std::clamp(local.x(), 0.0, std::max(0.0, own.width() - kEdge)),
                   std::clamp(local.y(), 0.0, std::max(0.0, own.height() - kEdge)));
  QWidget* target = _host->childAt(at.toPoint());
  if (!target) target = _host;
  for (QWidget* w = target; w; w = w->parentWidget()) {
    QMouseEvent press(event->type(), QPointF(w->mapFrom(_host, at.toPoint())), event->scenePosition(),
                      event->globalPosition(), event->button(), event->buttons(), event->modifiers(),
                      event->pointingDevice());
    QCoreApplication::sendEvent(w, &press);
    if (press.isAccepted()) {
      // Moves and the release go where the press went.
      w->grabMouse();
      _grabbed = w;
      w->installEventFilter(this);
      return true;
    }
    if (w == _host) break;
  }
  return false;
}

bool PressLayer::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _parentWatched && watched != _host) {
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)
      return pressInMargin(static_cast<QMouseEvent*>(event));
    return false;
  }
  if (watched == _grabbed && event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(event)->buttons() == Qt::NoButton) {
    QWidget* grabbed = _grabbed;
    _grabbed = nullptr;
    QMetaObject::invokeMethod(grabbed, [grabbed] { grabbed->releaseMouse(); }, Qt::QueuedConnection);
  }
  switch (event->type()) {
    case QEvent::Paint:
      if (!_active || _rendering) return false;
      // What the widget would paint goes into the picture; a paint that only the layer's own
      // move caused changes nothing (a change the widget asks for meanwhile shows once the
      // press stops moving).
      if (!_ownRepaint) {
        _dirty = true;
        if (_view) _view->update();
      }
      return true;
    case QEvent::Resize:
      if (watched == _host) _dirty = true;
      [[fallthrough]];
    case QEvent::Move:
    case QEvent::Show:
    case QEvent::ParentChange:
      if (watched == _host) update();
      break;
    case QEvent::Hide:
      if (watched == _host && _active) deactivate();
      break;
    default:
      break;
  }
  return false;
}

}  // namespace brisel
