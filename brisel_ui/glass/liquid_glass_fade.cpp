#include "brisel_ui/glass/liquid_glass.h"

#include <QApplication>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "brisel_ui/glass/liquid_glass_private.h"
#include "brisel_ui/motion/animation_controller.h"
#include "brisel_ui/core/kit_helpers.h"

namespace brisel {

// ----- fade: what composes its content now -----

namespace detail {

std::unordered_map<const QWidget*, ComposedFade>& composedFades() {
  static std::unordered_map<const QWidget*, ComposedFade> fades;
  return fades;
}

}  // namespace detail

namespace {

using detail::ComposedFade;
using detail::composedFades;

bool fillsWhileComposed(const QWidget* w) {
  for (const auto& [fade, state] : composedFades())
    if (std::find(state.filled.begin(), state.filled.end(), w) != state.filled.end()) return true;
  return false;
}

// Lets paint events of content under a composed fade through only while that fade composes.
class FadePaintGate final : public QObject {
 public:
  using QObject::QObject;

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Paint || !watched->isWidgetType()) return false;
    auto* w = static_cast<QWidget*>(watched);
    const auto& fades = composedFades();
    for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
      const auto it = fades.find(p);
      if (it == fades.end()) continue;
      if (!it->second.composing) return true;
      if (fillsWhileComposed(w)) {
        QPainter painter(w);
        painter.setClipRegion(static_cast<QPaintEvent*>(event)->region());
        painter.fillRect(w->rect(), w->palette().brush(w->backgroundRole()));
      }
      return false;
    }
    return false;
  }
};

QPointer<FadePaintGate>& fadePaintGate() {
  static QPointer<FadePaintGate> gate;
  return gate;
}

}  // namespace

// ----- fade -----

LiquidGlassFade::LiquidGlassFade(QWidget* parent) : QWidget(parent) {}

LiquidGlassFade::~LiquidGlassFade() {
  _follow.cancel();
  _setComposed(false);
}

void LiquidGlassFade::setChild(QWidget* child) {
  if (_child == child) return;
  _setComposed(false);
  adoptChild(this, _child, child, rect(), alpha() > 0);
  _handleOpacity();
}

void LiquidGlassFade::setOpacity(double opacity) {
  const double clamped = std::clamp(opacity, 0.0, 1.0);
  if (clamped == _opacity) return;
  _opacity = clamped;
  _handleOpacity();
}

void LiquidGlassFade::setOpacityAnimation(AnimationController* animation) {
  _follow = animation ? animation->addListener([this, animation] { setOpacity(animation->value()); })
                      : korvel::Subscription();
  if (animation) setOpacity(animation->value());
}

int LiquidGlassFade::alpha() const { return int(std::lround(_opacity * 255)); }

void LiquidGlassFade::_handleOpacity() {
  update();
  if (!_child) return;
  const int a = alpha();
  // Only a shown fade composes: one on a hidden page keeps no paint gate over the application.
  _setComposed(a > 0 && a < 255 && isVisible());
  const bool shown = a > 0;
  if (shown == !_child->isHidden()) return;
  _child->setVisible(shown);
  // Whatever changed behind the panes while they were hidden: capture again.
  if (shown)
    if (LiquidGlassHost* host = LiquidGlassHost::_capturingHostOf(_child)) host->_scheduleCapture();
}

void LiquidGlassFade::_setComposed(bool composed) {
  if (composed == _composed) return;
  _composed = composed;
  auto& fades = composedFades();
  if (composed) {
    ComposedFade& drawn = fades[this];
    if (!fadePaintGate()) {
      fadePaintGate() = new FadePaintGate(qApp);
      qApp->installEventFilter(fadePaintGate());
    }
    // Content that fills its background or claims its area opaque would otherwise be drawn
    // over the composed picture, or keep the window from painting below it: while composed,
    // its background is filled as the fade draws it.
    QList<QWidget*> content = _child->findChildren<QWidget*>();
    content.prepend(_child);
    for (QWidget* w : content) {
      if (w->autoFillBackground()) {
        w->setAutoFillBackground(false);
        drawn.filled.emplace_back(w);
      }
      if (w->testAttribute(Qt::WA_OpaquePaintEvent)) {
        w->setAttribute(Qt::WA_OpaquePaintEvent, false);
        drawn.opaque.emplace_back(w);
      }
    }
  } else {
    const ComposedFade drawn = std::move(fades[this]);
    fades.erase(this);
    if (fades.empty() && fadePaintGate()) delete fadePaintGate().data();
    for (const QPointer<QWidget>& w : drawn.filled)
      if (w) w->setAutoFillBackground(true);
    // The window does not paint below them any more: they paint themselves again.
    for (const QPointer<QWidget>& w : drawn.opaque)
      if (w) {
        w->setAttribute(Qt::WA_OpaquePaintEvent, true);
        w->update();
      }
  }
  update();
}

void LiquidGlassFade::paintEvent(QPaintEvent* event) {
  if (!_composed || !_child || _child->isHidden()) return;
  QPainter painter(this);
  painter.setOpacity(alpha() / 255.0);
  const detail::Composing composing(this);
  // Drawn through one picture at the painter's opacity: the content blends with itself first.
  const QRegion region = event->region().translated(-_child->pos()) & QRegion(_child->rect());
  _child->render(&painter, _child->pos(), region, QWidget::DrawChildren);
}

void LiquidGlassFade::resizeEvent(QResizeEvent*) {
  if (_child) _child->setGeometry(rect());
}

void LiquidGlassFade::showEvent(QShowEvent*) { _handleOpacity(); }

void LiquidGlassFade::hideEvent(QHideEvent*) { _setComposed(false); }

namespace {

// The painter's whole device, in device-independent pixels.
QRectF deviceArea(const QPainter& painter) {
  const QPaintDevice* device = painter.device();
  const int type = device->devType();
  const double scale = type == QInternal::Image || type == QInternal::Pixmap ? device->devicePixelRatioF() : 1;
  return QRectF(0, 0, device->width() / scale, device->height() / scale);
}

}  // namespace

void pushGlassFade(QPainter& painter, QPointF offset, int alpha, const std::function<void(QPainter&)>& paint) {
  if (alpha <= 0) return;
  if (alpha >= 255) {
    painter.save();
    painter.translate(offset);
    paint(painter);
    painter.restore();
    return;
  }
  const QTransform world = painter.worldTransform();
  QRectF area = deviceArea(painter);
  if (painter.hasClipping()) area &= world.mapRect(painter.clipBoundingRect());
  const QRect bounds = area.toAlignedRect();
  if (bounds.isEmpty()) return;
  const double dpr = painter.device()->devicePixelRatioF();
  QImage layer((QSizeF(bounds.size()) * dpr).toSize().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
  layer.setDevicePixelRatio(dpr);
  layer.fill(Qt::transparent);
  {
    QPainter inner(&layer);
    inner.setRenderHints(painter.renderHints());
    inner.setTransform(world * QTransform::fromTranslate(-bounds.left(), -bounds.top()));
    inner.translate(offset);
    paint(inner);
  }
  painter.save();
  painter.resetTransform();
  painter.setOpacity(painter.opacity() * alpha / 255.0);
  painter.drawImage(bounds.topLeft(), layer);
  painter.restore();
}

}  // namespace brisel
