#include "brisel_ui/overlays/popup_morph.h"

#include <algorithm>
#include <cmath>

#include "brisel_ui/motion/curves.h"
#include "brisel_ui/motion/interpolation.h"
#include "brisel_ui/motion/motion.h"
#include "brisel_ui/motion/spring_simulation.h"

namespace brisel {

namespace {

const SpringSimulation& popupOpenSpring() {
  static const SpringSimulation spring({1, 400, 30.16}, 0, 1, 0);
  return spring;
}

const SpringSimulation& cornerSpring() {
  static const SpringSimulation spring({1, 324, 27}, 1, 0, 0);
  return spring;
}

const SpringSimulation& dropletSimulation() {
  static const SpringSimulation spring(dropletSpring(), 0, 1, 0);
  return spring;
}

QSizeF excess(QRectF r) {
  return {std::max(0.0, r.width() - r.height()), std::max(0.0, r.height() - r.width())};
}
QRectF centred(QPointF c, double w, double h) { return {c.x() - w / 2, c.y() - h / 2, w, h}; }

}  // namespace

double popupPulse(double x, double k) { return x > 0 ? std::pow(x, k) * std::exp((1 - x) * k) : 0; }

QRectF popupMorphSource(QRectF source, bool bareSource) {
  return bareSource ? source.adjusted(-12, -6, 12, 6) : source;
}

PopupOpenShape popupOpenGeometry(QRectF morphSource, QRectF target, double t, bool withSnapshot) {
  const double w = target.width();
  const double h = target.height();
  const double a = popupOpenSpring().x(t);
  const double s = std::min(morphSource.width(), morphSource.height());
  const double k = w > 0 ? lerp(0.41 * s / w, 1, a) : 1;
  const double length = lerp(w, h, a);
  const QSizeF over = excess(morphSource);
  double swing = 0;
  if (withSnapshot) {
    const double dy = target.center().y() - morphSource.center().y();
    const double e = std::abs(dy);
    swing = sign(dy) * (std::min(e / 30, 1.0) * 23 + e * 0.124) * popupPulse(t / 0.098, 3.3);
  }
  const QPointF centre = lerp(morphSource.center(), target.center(), a) + QPointF(0, swing);
  const double width = std::max(0.0, w * k + over.width() * clamp01(1 - a));
  const double height = std::max(0.0, length * k + over.height() * clamp01(1 - a));
  const double c = cornerSpring().x(std::max(0.0, t - 0.07));
  const double radius = std::max(0.0, std::min(length / 2, 0.48 * w * c + 24) * k);
  PopupOpenShape result{centred(centre, width, height), a, radius, std::nullopt};
  if (withSnapshot) {
    const double shrink = lerp(1, 0.25, a);
    const double inset = std::max(morphSource.width(), morphSource.height()) * 0.25 / 2 + 28 + 8;
    const QRectF room = target.adjusted(inset, inset, -inset, -inset);
    QPointF end = lerp(morphSource.center(), target.center(), 0.25);
    if (room.isEmpty()) {
      end = target.center();
    } else {
      end = QPointF(std::clamp(end.x(), room.left(), room.right()), std::clamp(end.y(), room.top(), room.bottom()));
    }
    result.blob = centred(lerp(morphSource.center(), end, a), morphSource.width() * shrink,
                          morphSource.height() * shrink);
  }
  return result;
}

PopupDropletShape popupDropletClose(QRectF morphSource, QRectF card, std::optional<double> openT, double x) {
  const QRectF& S = morphSource;
  const double s = std::min(S.width(), S.height());
  QRectF C = card;
  double r0 = 24;
  double a0 = 1;
  QRectF b0 = centred(lerp(S.center(), C.center(), 0.25), S.width() * 0.25, S.height() * 0.25);
  if (openT) {
    const PopupOpenShape open = popupOpenGeometry(S, card, *openT, true);
    C = open.shape;
    r0 = open.radius;
    a0 = open.progress;
    b0 = *open.blob;
  }
  PopupDropletShape d;
  const double e = curves::kEaseIn.transform(clamp01((x - 0.4) / 0.1));
  const double f = (dropletSimulation().x(x) - 1) * (1 - e) + 1;
  const double dy = C.center().y() - S.center().y();
  const double g = sign(dy);
  const double h1 = std::min(std::abs(dy) * 0.21, 22.0);
  const double h2 = std::min(std::abs(dy) * 0.25, 19.0);
  const double longest = std::max(C.width(), C.height());
  const double m = lerp(1, longest > 0 ? 0.41 * s / longest : 1, f);
  const QSizeF over = excess(S);
  d.dropletSwing = h1 * popupPulse(x / 0.072, 2.4) * g * (1 - e);
  d.droplet = centred(lerp(C.center(), S.center(), f) + QPointF(0, d.dropletSwing),
                      std::max(0.0, C.width() * m + over.width() * clamp01(f)),
                      std::max(0.0, lerp(C.height(), C.width(), f) * m + over.height() * clamp01(f)));
  d.radius = std::max(0.0, lerp(r0, C.width() / 2, f) * m);
  d.blobSwing = -g * h2 * popupPulse(x / 0.176, 4.9) * (1 - e);
  d.blob = centred(lerp(b0.center(), S.center(), f) + QPointF(0, d.blobSwing), lerp(b0.width(), S.width(), f),
                   lerp(b0.height(), S.height(), f));
  const double p = x / kPopupDismissSeconds;
  d.glassFade = p <= 0.6 ? 0 : (p >= 0.9 ? 1 : curves::kEaseInOut.transform((p - 0.6) / 0.3));
  d.neck = std::min(x / 0.05, 1.0) * kPopupNeck * (1 - d.glassFade);
  d.progress = f;
  d.contentOpacity = clamp01(a0) * (1 - curves::kEaseOut.transform(clamp01(x / 0.1)));
  d.snapshotOpacity = lerp(0.2, 1, curves::kEase.transform(clamp01(x / 0.47)));
  return d;
}

QRectF popupBlobImageRect(QRectF blob, QRectF source, QRectF morphSource) {
  const double sx = morphSource.width() > 0 ? source.width() / morphSource.width() : 1;
  const double sy = morphSource.height() > 0 ? source.height() / morphSource.height() : 1;
  return centred(blob.center(), blob.width() * sx, blob.height() * sy);
}

PopupCloseLook popupSimpleClose(QRectF source, QRectF own, double q) {
  const double b = curves::kEaseOut.transform(clamp01(q));
  const QPointF c = source.center();
  const QPointF pivot(std::clamp(c.x(), own.left(), std::max(own.left(), own.right())),
                      std::clamp(c.y(), own.top(), std::max(own.top(), own.bottom())));
  return {lerp(1, 0.8, b), pivot, 1 - b};
}

}  // namespace brisel
