#include "brisel_ui/overlay/popup_morph.h"

#include <algorithm>
#include <cmath>

#include "brisel_ui/motion/curves.h"
#include "brisel_ui/motion/spring_simulation.h"

namespace brisel {

namespace {

const SpringSimulation& openSpring() {
  static const SpringSimulation spring({1, 400, 30.16}, 0, 1, 0);
  return spring;
}

const SpringSimulation& cornerSpring() {
  static const SpringSimulation spring({1, 324, 27}, 1, 0, 0);
  return spring;
}

double lerp(double a, double b, double t) { return a + (b - a) * t; }
QPointF lerp(QPointF a, QPointF b, double t) { return a + (b - a) * t; }
double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

}  // namespace

double popupPulse(double x, double k) { return x > 0 ? std::pow(x, k) * std::exp((1 - x) * k) : 0; }

QRectF popupMorphSource(QRectF source, bool bareSource) {
  return bareSource ? source.adjusted(-12, -6, 12, 6) : source;
}

PopupOpenShape popupOpenGeometry(QRectF morphSource, QRectF target, double t) {
  const double w = target.width();
  const double h = target.height();
  const double a = openSpring().x(t);
  const double s = std::min(morphSource.width(), morphSource.height());
  const double k = w > 0 ? lerp(0.41 * s / w, 1, a) : 1;
  const double length = lerp(w, h, a);
  const double excessW = std::max(0.0, morphSource.width() - morphSource.height());
  const double excessH = std::max(0.0, morphSource.height() - morphSource.width());
  const QPointF centre = lerp(morphSource.center(), target.center(), a);
  const double width = std::max(0.0, w * k + excessW * clamp01(1 - a));
  const double height = std::max(0.0, length * k + excessH * clamp01(1 - a));
  const double c = cornerSpring().x(std::max(0.0, t - 0.07));
  const double radius = std::max(0.0, std::min(length / 2, 0.48 * w * c + 24) * k);
  return {QRectF(centre.x() - width / 2, centre.y() - height / 2, width, height), a, radius};
}

PopupCloseLook popupSimpleClose(QRectF source, QRectF own, double q) {
  const double b = curves::kEaseOut.transform(clamp01(q));
  const QPointF c = source.center();
  const QPointF pivot(std::clamp(c.x(), own.left(), std::max(own.left(), own.right())),
                      std::clamp(c.y(), own.top(), std::max(own.top(), own.bottom())));
  return {lerp(1, 0.8, b), pivot, 1 - b};
}

}  // namespace brisel
