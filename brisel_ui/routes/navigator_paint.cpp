#include "brisel_ui/routes/navigator_impl.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "brisel_ui/core/kit_helpers.h"
#include "brisel_ui/paint/geometry.h"
#include "brisel_ui/shapes/rounded_superellipse.h"

namespace brisel {

namespace {

constexpr double kEdgeShadowWidth = 36;
// The card's edge shadow: black at 0.04 × the falling half of a normal curve.
constexpr double kEdgeShadowAlpha[] = {0.04 * 0.5, 0.04 * 0.3085, 0.04 * 0.1587, 0.04 * 0.0668, 0.04 * 0.0228, 0};

using detail::Route;

void drawScaled(QPainter& p, const QPixmap& shot, const QRectF& rect) {
  if (shot.isNull()) return;
  p.drawPixmap(rect, shot, QRectF(QPointF(0, 0), QSizeF(shot.size())));
}

}  // namespace

FrameEnds Navigator::Impl::frameEnds(const Route& route, double covered) const {
  const QRectF full(QPointF(0, 0), QSizeF(q->size()));
  QRectF closed = route.closedRect.isEmpty() ? full : route.closedRect;
  const double s = 1 - recedeFactor(full.width()) * covered;
  const QPointF mid = full.center();
  closed = QRectF(mid + (closed.topLeft() - mid) * s, closed.size() * s);
  const double measured = route.closedRect.width();
  return {closed, full, measured > 0 ? route.closedRadius * closed.width() / measured : route.closedRadius, 0};
}

ZoomFrame Navigator::Impl::currentFrame(const Route& route) const {
  const FrameEnds ends = frameEnds(route, value);
  if (dismiss) return dismissFrame(ends, value, dismiss->scale(), dismiss->center());
  if (const Route* moving = dragged()) return dragFrame(moving->dragSize(), moving->follower().position(), axis, anchor, rightToLeft());
  if (reversing) return reversingFrame(ends, value, reverseStart);
  return openingFrame(ends, value);
}

void Navigator::Impl::captureReverseStart() {
  const Route& route = this->route(top);
  reverseStart.reset();
  if (route.kind != RouteKind::container || dismiss || q->size().isEmpty() || !(value > 0 && value < 1)) return;
  const FrameEnds ends = frameEnds(route, value);
  reverseStart = ReverseStart{value, lerpFrame(ends, value), openingFrame(ends, value)};
}

void Navigator::Impl::paintCard(QPainter& p, const QPixmap& shot, const CardMotion& m, bool shadow) {
  const QRectF bounds(QPointF(0, 0), QSizeF(q->size()));
  const QRectF card = cardRect(bounds, m, q->devicePixelRatioF(), rightToLeft());
  if (shadow && isLight() && m.primary < 1) {
    const double edge = rightToLeft() ? card.right() : card.left();
    const double outward = rightToLeft() ? kEdgeShadowWidth : -kEdgeShadowWidth;
    QLinearGradient gradient(edge, 0, edge + outward, 0);
    for (int i = 0; i < 6; ++i) gradient.setColorAt(i / 5.0, QColor(0, 0, 0, int(std::lround(kEdgeShadowAlpha[i] * 255))));
    p.fillRect(QRectF(std::min(edge, edge + outward), card.top(), kEdgeShadowWidth, card.height()), gradient);
  }
  p.fillRect(card, pageColor());
  drawScaled(p, shot, card);
}

void Navigator::Impl::paintDim(QPainter& p, double amount) {
  if (amount <= 0) return;
  QColor black(Qt::black);
  black.setAlphaF(float(amount));
  p.fillRect(q->rect(), black);
}

void Navigator::Impl::paintContainer(QPainter& p, const Route& route) {
  const double v = value;
  const QRectF bounds(QPointF(0, 0), QSizeF(q->size()));
  const QRectF receded = cardRect(bounds, {.secondary = v, .nextRecedes = true}, q->devicePixelRatioF(), false);
  // Only the margins the receded page leaves need the page colour: four strips, as a path
  // around the page would be rasterised over the whole area.
  if (receded != bounds)
    for (const QRectF& margin : stripsAround(bounds, receded))
      if (!margin.isEmpty()) p.fillRect(margin, pageColor());
  drawScaled(p, belowShot, receded);
  paintDim(p, coverDim(v, true));
  const ZoomFrame frame = currentFrame(route);
  if (isLight()) {
    // The shadow is soft throughout: drawn at a quarter of the size, it costs a sixteenth.
    constexpr double kShadowScale = 4;
    p.save();
    p.scale(kShadowScale, kShadowScale);
    const QRectF small(frame.rect.topLeft() / kShadowScale, frame.rect.size() / kShadowScale);
    paintZoomFrameShadow(p, small, frame.radius / kShadowScale, frame.shadowBlur / kShadowScale,
                         frame.shadowOffsetY / kShadowScale, v);
    p.restore();
  }
  // Pictures fill the frame's outline through a texture brush: cheaper than a clip path.
  QPainterPath outline;
  if (frame.radius > 0) outline = roundedSuperellipsePath(frame.rect, frame.radius);
  else outline.addRect(frame.rect);
  const auto fillWith = [&](const QPixmap& shot, const QRectF& target) {
    QPixmap texture = shot;  // shared: only its pixel ratio differs
    texture.setDevicePixelRatio(1);
    QBrush brush(texture);
    const double scale = target.width() / texture.width();
    brush.setTransform(QTransform::fromTranslate(target.left(), target.top()).scale(scale, scale));
    // A brush repeats its texture: a picture smaller than the frame stops at its own edge.
    p.save();
    p.setClipRect(target, Qt::IntersectClip);
    p.fillPath(outline, brush);
    p.restore();
  };
  const double openOpacity = openFade(v, false);
  // Under an opaque page (its picture is taken on the page colour) nothing shows.
  if (openOpacity < 1 || topShot.isNull()) {
    QColor under = pageColor();
    under.setAlphaF(float(std::clamp(v, 0.0, 1.0)));
    p.fillPath(outline, under);
  }
  const auto paintOpen = [&] {
    const double opacity = openOpacity;
    if (opacity <= 0) return;
    p.setOpacity(opacity);
    if (topShot.isNull()) p.fillPath(outline, pageColor());
    else fillWith(topShot, frame.rect);
    p.setOpacity(1);
  };
  const auto paintClosed = [&] {
    const double opacity = closedFade(v, false);
    const double measured = route.closedRect.width();
    if (route.closedShot.isNull() || measured <= 0 || opacity <= 0) return;
    const double scale = frame.rect.width() / measured;
    p.setOpacity(opacity);
    fillWith(route.closedShot, QRectF(frame.rect.topLeft(), route.closedRect.size() * scale));
    p.setOpacity(1);
  };
  if (reversing) {
    paintOpen();
    paintClosed();
  } else {
    paintClosed();
    paintOpen();
  }
}

void Navigator::Impl::paint(QPainter& p) {
  const QRectF bounds(QPointF(0, 0), QSizeF(q->size()));
  if (top < 0) {
    p.fillRect(bounds, pageColor());
    return;
  }
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.setRenderHint(QPainter::Antialiasing);
  const Route& route = this->route(top);
  switch (route.kind) {
    case RouteKind::card: {
      p.fillRect(bounds, lowestColor());
      const double pulled = overdrag();
      paintCard(p, belowShot, {.secondary = value, .nextOverdrag = pulled}, false);
      paintDim(p, coverDim(value + pulled, false));
      paintCard(p, topShot, {.primary = value, .overdrag = pulled}, true);
      break;
    }
    case RouteKind::fade:
      p.fillRect(bounds, pageColor());
      drawScaled(p, belowShot, bounds);
      if (dragging()) {
        paintCard(p, topShot, {.primary = value, .overdrag = overdrag()}, true);
      } else if (route.transition && route.transition->look) {
        const PageTransition::Look look = route.transition->look(std::clamp(value, 0.0, 1.0), reversing);
        p.setOpacity(std::clamp(look.opacity, 0.0, 1.0));
        drawScaled(p, topShot, bounds.translated(0, look.offset * bounds.height()));
        p.setOpacity(1);
      } else {
        p.setOpacity(std::clamp(value, 0.0, 1.0));
        drawScaled(p, topShot, bounds);
        p.setOpacity(1);
      }
      break;
    case RouteKind::container:
      paintContainer(p, route);
      break;
  }
}

void Navigator::paintTransition(QPainter& painter) { d->paint(painter); }

void Navigator::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  d->paint(painter);
}

}  // namespace brisel
