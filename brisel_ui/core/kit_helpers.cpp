#include "brisel_ui/core/kit_helpers.h"

#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QRegion>
#include <QWidget>
#include <algorithm>
#include <cmath>

#include "brisel_ui/motion/frame_clock.h"

namespace brisel {

int heightForWidthOf(const QWidget* widget, int width) {
  if (!widget) return 0;
  return widget->hasHeightForWidth() ? widget->heightForWidth(width) : widget->sizeHint().height();
}

bool adoptChild(QWidget* owner, QPointer<QWidget>& slot, QWidget* child, std::optional<QRect> geometry, bool visible) {
  if (slot == child) return false;
  delete slot;
  slot = child;
  if (!child) return true;
  child->setParent(owner);
  if (geometry) child->setGeometry(*geometry);
  child->setVisible(visible);
  return true;
}

namespace {

constexpr double kZoomShadowAlpha = 0.4;
constexpr double kZoomClipGrowth = 3;  // × blur, around the moved frame
constexpr double kDecorationRadius = 24;

}  // namespace

ChildrenPaintGuard::ChildrenPaintGuard(QWidget* parent) {
  // Switched off by the widget's own choice, or with its parent's, it stays so.
  if (!parent->testAttribute(Qt::WA_UpdatesDisabled) || parent->testAttribute(Qt::WA_ForceUpdatesDisabled)) return;
  if (!parent->isWindow() && parent->parentWidget() && !parent->parentWidget()->updatesEnabled()) return;
  parent->setAttribute(Qt::WA_UpdatesDisabled, false);
  _lifted = parent;
}

ChildrenPaintGuard::~ChildrenPaintGuard() {
  if (_lifted) _lifted->setAttribute(Qt::WA_UpdatesDisabled, true);
}

QImage softShape(const QPainterPath& path, double blur, const QColor& color, QPointF* origin) {
  // Drawn small and scaled up: the smooth scaling spreads the edge over about the reduction.
  const double pad = std::ceil(std::max(blur, 0.0) * 1.5);
  const QRectF bounds = path.boundingRect().adjusted(-pad, -pad, pad, pad);
  const double reduction = 1 / std::max(blur / 2, 1.0);
  const QSize full(std::max(1, int(std::ceil(bounds.width()))), std::max(1, int(std::ceil(bounds.height()))));
  QImage small(std::max(1, int(std::ceil(full.width() * reduction))),
               std::max(1, int(std::ceil(full.height() * reduction))), QImage::Format_ARGB32_Premultiplied);
  small.fill(Qt::transparent);
  {
    QPainter painter(&small);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(reduction, reduction);
    painter.translate(-bounds.topLeft());
    painter.fillPath(path, color);
  }
  if (origin) *origin = bounds.topLeft();
  return small.scaled(full, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

void paintZoomFrameShadow(QPainter& painter, const QRectF& frame, double cornerRadius, double blur, double offset,
                          double value) {
  if (!(value > 0)) return;
  const QRectF moved = frame.translated(0, offset);
  const double grow = kZoomClipGrowth * blur;
  QColor black(Qt::black);
  black.setAlphaF(float(std::clamp(kZoomShadowAlpha * value, 0.0, 1.0)));
  QPointF origin;
  const QImage shadow = softShape(roundedSuperellipsePath(moved, cornerRadius), blur, black, &origin);
  // The clip is a region of whole device pixels: an antialiased clip path over the whole
  // area costs as much as the shadow, and the frame drawn next covers its edge anyway.
  const QTransform toDevice = painter.transform();
  const QRegion around(toDevice.mapRect(moved.adjusted(-grow, -grow, grow, grow)).toAlignedRect());
  const QRegion hole(toDevice.map(roundedSuperellipsePath(frame, cornerRadius).toFillPolygon()).toPolygon());
  painter.save();
  painter.resetTransform();
  painter.setClipRegion(around - hole, Qt::IntersectClip);
  painter.setTransform(toDevice);
  painter.drawImage(origin, shadow);
  painter.restore();
}

SizeReporter::SizeReporter(QWidget* widget, std::function<void(QSize)> onChange)
    : QObject(widget), _widget(widget), _onChange(std::move(onChange)) {
  widget->installEventFilter(this);
}

bool SizeReporter::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _widget && event->type() == QEvent::Resize && !_pending) {
    _pending = true;
    FrameClock::instance().addPostFrameCallback([self = QPointer<SizeReporter>(this)] {
      if (!self) return;
      self->_pending = false;
      const QSize size = self->_widget->size();
      if (self->_reported == size) return;
      self->_reported = size;
      self->_onChange(size);
    });
  }
  return false;
}

CornerRadii decorationRowRadii(std::optional<ItemPosition> position) {
  const bool top = position == ItemPosition::start || position == ItemPosition::startAndEnd;
  const bool bottom = position == ItemPosition::end || position == ItemPosition::startAndEnd;
  const double t = top ? kDecorationRadius : 0;
  const double b = bottom ? kDecorationRadius : 0;
  return {.topLeft = t, .topRight = t, .bottomRight = b, .bottomLeft = b};
}

bool decorationRowShowsSeparator(std::optional<ItemPosition> position, bool isDragProxy) {
  const bool last = position == ItemPosition::end || position == ItemPosition::startAndEnd;
  return !isDragProxy && !last;
}

}  // namespace brisel
