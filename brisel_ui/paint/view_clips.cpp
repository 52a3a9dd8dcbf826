#include "brisel_ui/paint/view_clips.h"

#include <QAbstractScrollArea>
#include <QGraphicsOpacityEffect>
#include <QLinearGradient>
#include <QRegion>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "brisel_ui/shapes/material_shapes.h"
#include "brisel_ui/shapes/morph.h"

namespace brisel {

namespace {
constexpr double kBelowTabs = 16;
constexpr double kProgressRadius = 18;
constexpr double kSplitTop = 0.7;
constexpr double kSplitBottom = 0.3;
constexpr int kCookieSides = 9;

const Morph& startMorph() {
  static const Morph morph(MaterialShapes::circle(), MaterialShapes::cookie9Sided());
  return morph;
}
}  // namespace

double dashboardFadeStop(double height) {
  if (!(height > 0)) return 1;
  return std::clamp((height - kDashboardFadeExtent) / height, 0.0, 1.0);
}

QLinearGradient dashboardFadeMask(const QRectF& rect) {
  QLinearGradient gradient(QPointF(rect.center().x(), rect.top()), QPointF(rect.center().x(), rect.bottom()));
  const double stop = dashboardFadeStop(rect.height());
  gradient.setColorAt(0, Qt::black);
  gradient.setColorAt(stop, Qt::black);
  gradient.setColorAt(1, Qt::transparent);
  return gradient;
}

QPainterPath startToggleClip(double progress, QSizeF size) {
  const QPainterPath unit = startMorph().pathAt(progress);
  const double angle = 360.0 * progress / kCookieSides;
  // Centre to the origin, scale to the size, turn, and move to the centre of the size.
  QTransform t;
  t.translate(size.width() / 2, size.height() / 2);
  t.rotate(angle);
  t.scale(size.width(), size.height());
  t.translate(-0.5, -0.5);
  return t.map(unit);
}

bool startToggleReclips(double before, double after) { return !(before == after); }

QRectF belowTabsClearance(QSizeF size) { return QRectF(QPointF(0, kBelowTabs), QPointF(size.width(), size.height())); }

QPainterPath diagonalSplitClip(QSizeF size) {
  const double w = size.width();
  const double h = size.height();
  QPainterPath path;
  path.moveTo(kSplitTop * w, 0);
  path.lineTo(w, 0);
  path.lineTo(w, h);
  path.lineTo(kSplitBottom * w, h);
  path.closeSubpath();
  return path;
}

double progressFillRadius(double progress, QSizeF size) {
  const double w = size.width() * progress;
  const double factor = std::min({1.0, w / (2 * kProgressRadius), size.height() / (2 * kProgressRadius)});
  return kProgressRadius * std::max(0.0, factor);
}

QPainterPath progressFillClip(double progress, QSizeF size) {
  QPainterPath path;
  const double w = size.width() * progress;
  if (!(w > 0) || !(size.height() > 0)) return path;
  const double r = progressFillRadius(progress, size);
  path.addRoundedRect(QRectF(0, 0, w, size.height()), r, r);
  return path;
}

// ---- DashboardFadeOut ----

DashboardFadeOut::DashboardFadeOut(QWidget* parent) : QWidget(parent) {}

void DashboardFadeOut::setChild(QWidget* child) {
  delete _child;
  _child = child;
  if (!child) return;
  child->setParent(this);
  if (auto* area = qobject_cast<QAbstractScrollArea*>(child)) {
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  }
  // A still mask, set again only when the size changes: the child's own pixels are kept
  // where the mask is opaque.
  child->setGraphicsEffect(new QGraphicsOpacityEffect(child));
  child->show();
  resizeEvent(nullptr);
}

void DashboardFadeOut::resizeEvent(QResizeEvent*) {
  if (!_child) return;
  _child->setGeometry(rect());
  auto* effect = static_cast<QGraphicsOpacityEffect*>(_child->graphicsEffect());
  effect->setOpacity(1);
  effect->setOpacityMask(QBrush(dashboardFadeMask(QRectF(QPointF(0, 0), QSizeF(size())))));
}

// ---- MiniSplitScreen ----

MiniSplitScreen::MiniSplitScreen(QWidget* first, QWidget* second, QWidget* parent)
    : QWidget(parent), _first(first), _second(second) {
  first->setParent(this);
  second->setParent(this);
  second->raise();
}

void MiniSplitScreen::resizeEvent(QResizeEvent*) {
  _first->setGeometry(rect());
  _second->setGeometry(rect());
  _second->setMask(QRegion(diagonalSplitClip(QSizeF(size())).toFillPolygon().toPolygon()));
}

}  // namespace brisel
