#include "brisel_ui/paint/loading_paint.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QString>
#include <algorithm>
#include <cmath>
#include <vector>

#include "brisel_ui/motion/curves.h"
#include "brisel_ui/motion/interpolation.h"
#include "brisel_ui/shapes/rounded_superellipse.h"

namespace brisel::loading {

namespace {

constexpr double kTau = 2 * M_PI;
constexpr double kPillRadius = 1000;

double positiveMod1(double x) { return x - std::floor(x); }

Color scaledAlpha(Color c, double factor) {
  return c.withAlpha(int(std::lround(std::clamp(c.alpha() * factor, 0.0, 255.0))));
}

double window(double v, double a, double b, const Curve& curve) {
  return curve.transform(std::clamp((v - a) / (b - a), 0.0, 1.0));
}

QPainterPath pill(const QRectF& rect, double radius = kPillRadius) {
  return roundedSuperellipsePath(rect, std::min(radius, std::min(rect.width(), rect.height()) / 2));
}

const CubicCurve kHop(0.3, 0, 0.3, 1);
const CubicCurve kBarFirst(0.65, 0.8, 0.35, 0.95);
const CubicCurve kBarSecond(0.15, 0.55, 0.5, 1.0);
const CubicCurve kLineTail1(0.4, 0, 1, 1);
const CubicCurve kLineHead1(0.2, 0, 0.8, 1);
const CubicCurve kLineTail2(0.1, 0, 0.45, 1);
const CubicCurve kLineHead2(0, 0, 0.65, 1);

QPainterPath radialShape(double (*radius)(double)) {
  QPainterPath path;
  for (int i = 0; i < 96; ++i) {
    const double theta = i / 96.0 * kTau;
    const double rho = radius(theta);
    const QPointF p(rho * std::cos(theta), rho * std::sin(theta));
    if (i == 0) path.moveTo(p);
    else path.lineTo(p);
  }
  path.closeSubpath();
  return path;
}

// The arc's track, which stands still while the arc turns: drawn once into a picture of the
// indicator's size and then copied each frame. Stroked anew, the ring is the largest fill of a
// frame, and the raster engine hands a fill of that many spans to the thread pool in pieces and
// waits for them, which costs more wake-ups than the drawing itself. Null where the painter
// draws through a transform other than a whole-pixel shift: there it is stroked as before.
const QImage* trackPicture(QPainter& painter, const QSizeF& size, const QRectF& circle, const QPen& pen) {
  const QTransform& transform = painter.deviceTransform();
  if (transform.type() > QTransform::TxScale || !painter.device()) return nullptr;
  const double ratio = painter.device()->devicePixelRatio();
  const auto whole = [](double x) { return std::abs(x - std::round(x)) < 1e-6; };
  if (!whole(transform.dx()) || !whole(transform.dy()) || std::abs(transform.m11() - ratio) > 1e-6 ||
      std::abs(transform.m22() - ratio) > 1e-6)
    return nullptr;
  const QSize pixels(int(std::ceil(size.width() * ratio)), int(std::ceil(size.height() * ratio)));
  if (pixels.isEmpty() || pixels.width() > 512 || pixels.height() > 512) return nullptr;
  struct Track {
    QSize pixels;
    double ratio;
    QRectF circle;
    double width;
    QRgb color;
    QImage image;
  };
  // The few sizes and colours on screen at once; the oldest goes first.
  thread_local std::vector<Track> tracks;
  const QRgb color = pen.color().rgba();
  for (const Track& t : tracks)
    if (t.pixels == pixels && t.ratio == ratio && t.circle == circle && t.width == pen.widthF() && t.color == color)
      return &t.image;
  constexpr std::size_t kTracks = 8;
  if (tracks.size() == kTracks) tracks.erase(tracks.begin());
  QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio);
  image.fill(Qt::transparent);
  {
    QPainter ring(&image);
    ring.setRenderHint(QPainter::Antialiasing);
    ring.setBrush(Qt::NoBrush);
    ring.setPen(pen);
    ring.drawEllipse(circle);
  }
  tracks.push_back({pixels, ratio, circle, pen.widthF(), color, std::move(image)});
  return &tracks.back().image;
}

}  // namespace

double statusArtSize(double windowHeight) { return windowHeight >= 560 || std::isnan(windowHeight) ? 160 : 120; }

ArcGeometry arcGeometry(double s, double v) {
  ArcGeometry g;
  g.strokeWidth = std::clamp(s / 9, 1.5, 4.0);
  g.radius = (s * 0.8333333333333334 - g.strokeWidth) / 2;
  const double k = 0.5 - 0.5 * std::cos(4 * M_PI * v);
  g.sweepAngle = lerp(0.1, 0.62, k) * kTau;
  g.startAngle = (3 * v + 0.14 * k) * kTau;
  return g;
}

void paintArc(QPainter& painter, const QSizeF& size, double v, Color c, bool reducedMotion) {
  const double s = std::min(size.width(), size.height());
  const ArcGeometry g = arcGeometry(s, v);
  if (g.radius <= 0) return;
  const QPointF center(size.width() / 2, size.height() / 2);
  const QRectF circle(center.x() - g.radius, center.y() - g.radius, 2 * g.radius, 2 * g.radius);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(Qt::NoBrush);
  QPen pen(scaledAlpha(c, 0.2).toQColor(), g.strokeWidth);
  painter.setPen(pen);
  if (const QImage* track = trackPicture(painter, size, circle, pen)) painter.drawImage(QPointF(0, 0), *track);
  else painter.drawEllipse(circle);
  if (reducedMotion) {
    pen.setColor(scaledAlpha(c, (0.5 - 0.5 * std::cos(4 * M_PI * v)) * 0.5 + 0.3).toQColor());
    painter.setPen(pen);
    painter.drawEllipse(circle);
  } else {
    pen.setColor(c.toQColor());
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    // Qt's angles turn counter-clockwise; the arc turns clockwise from the x axis.
    const double startDeg = -g.startAngle * 180 / M_PI;
    const double sweepDeg = -g.sweepAngle * 180 / M_PI;
    QPainterPath arc;
    arc.arcMoveTo(circle, startDeg);
    arc.arcTo(circle, startDeg, sweepDeg);
    painter.drawPath(arc);
  }
  painter.restore();
}

double riseAt(double elapsedMs) {
  if (!(elapsedMs < kRiseMs)) return 1;
  return curves::kEaseOutCubic.transform(std::max(0.0, elapsedMs) / kRiseMs);
}

const std::vector<QPainterPath>& relayShapes() {
  static const std::vector<QPainterPath> shapes = {
      radialShape([](double) { return 1.0; }),
      radialShape([](double theta) { return 1 + 0.055 * std::cos(12 * theta); }),
      radialShape([](double theta) {
        return 0.92 / std::pow(std::pow(std::abs(std::cos(theta)), 4.5) + std::pow(std::abs(std::sin(theta)), 4.5),
                               0.2222222222222222);
      }),
  };
  return shapes;
}

RelayShapeState relayShapeState(int i, double p, double fade, bool reducedMotion) {
  RelayShapeState state;
  const double m = positiveMod1(p - i / 6.0);
  state.centerX = (i - 1) * 52.0;
  state.alphaFactor = fade;
  if (reducedMotion) {
    state.alphaFactor *= (0.5 - 0.5 * std::cos(kTau * m)) * 0.6 + 0.4;
  } else if (m < 0.25) {
    state.hop = kHop.transform(m / 0.25);
  } else if (m < 0.5) {
    state.hop = 1 - kHop.transform(m / 0.25 - 1);
  }
  return state;
}

void paintRelay(QPainter& painter, const QSizeF& size, double p, double rise, double presence, Color c,
                bool reducedMotion) {
  const double s = std::min(size.width(), size.height());
  const double t = std::min(rise, presence);
  if (s <= 0 || t <= 0) return;
  const double d = std::min(3 * t, 1.0);
  const Color ground = scaledAlpha(c, 0.4 * d);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.translate(size.width() / 2, size.height() / 2);
  painter.scale(s / 160 * t, s / 160 * t);
  const auto& shapes = relayShapes();
  // The grounds never move in design units: built once.
  static const std::vector<QPainterPath> grounds = [] {
    std::vector<QPainterPath> paths;
    for (int i = 0; i < 3; ++i) {
      const double x = (i - 1) * 52.0;
      paths.push_back(roundedSuperellipsePath(QRectF(QPointF(x - 22, 38), QPointF(x + 22, 44)), 3));
    }
    return paths;
  }();
  for (int i = 0; i < 3; ++i) {
    const RelayShapeState state = relayShapeState(i, p, d, reducedMotion);
    const double x = state.centerX;
    painter.fillPath(grounds[std::size_t(i)], ground.toQColor());
    painter.save();
    painter.translate(x, 6 - 30 * state.hop);
    painter.scale(20, 20);
    painter.fillPath(shapes[std::size_t(i)], scaledAlpha(c, state.alphaFactor).toQColor());
    painter.restore();
  }
  painter.restore();
}

std::vector<BarSegment> loadingBarSegments(double L) {
  const double g1 = kBarFirst.transform(std::clamp(L / 0.6, 0.0, 1.0));
  const double g2 = kBarSecond.transform(std::clamp((L - 0.45) / 0.55, 0.0, 1.0));
  const auto clamp01 = [](double x) { return std::clamp(x, 0.0, 1.0); };
  return {{clamp01(lerp(-0.35, 1, g1)), clamp01(lerp(0, 1.9, g1))},
          {clamp01(lerp(-2, 1.07, g2)), clamp01(lerp(0, 1.08, g2))}};
}

void paintLoadingBar(QPainter& painter, const QSizeF& size, double h, double L, Color c, bool reducedMotion) {
  const double w = size.width();
  if (h <= 0 || w <= 0) return;
  const double fade = std::min(4 * h, 1.0);
  const double b = 3 * h;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillRect(QRectF(0, 0, w, b), scaledAlpha(c, 0.2 * fade).toQColor());
  if (reducedMotion) {
    painter.fillRect(QRectF(0, 0, w, b),
                     scaledAlpha(c, fade * ((0.5 - 0.5 * std::cos(kTau * L)) * 0.5 + 0.3)).toQColor());
  } else {
    const QColor color = scaledAlpha(c, fade).toQColor();
    for (const BarSegment& segment : loadingBarSegments(L)) {
      if (segment.to <= segment.from) continue;
      painter.fillPath(pill(QRectF(segment.from * w, 0, (segment.to - segment.from) * w, b), b / 2), color);
    }
  }
  painter.restore();
}

std::vector<BarSegment> indeterminateSegments(double v) {
  return {{window(v, 0.185, 0.6016666666666667, kLineTail1), window(v, 0.0, 0.4166666666666667, kLineHead1)},
          {window(v, 0.7038888888888889, 1.0, kLineTail2), window(v, 0.5555555555555556, 0.8705555555555555, kLineHead2)}};
}

void paintLinearProgress(QPainter& painter, const QSizeF& size, Color track, Color bar, std::optional<double> value,
                         double sweep, bool rightToLeft) {
  const double w = size.width();
  const double H = size.height();
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  const auto segment = [&](double a, double b, Color color) {
    if (b - a <= 0) return;
    const QRectF rect = rightToLeft ? QRectF((1 - b) * w, 0, (b - a) * w, H) : QRectF(a * w, 0, (b - a) * w, H);
    painter.fillPath(pill(rect), color.toQColor());
  };
  if (!value) painter.setClipPath(pill(QRectF(0, 0, w, H)));
  segment(0, 1, track);
  if (value) {
    segment(0, std::clamp(*value, 0.0, 1.0), bar);
  } else {
    for (const BarSegment& s : indeterminateSegments(sweep)) segment(s.from, s.to, bar);
  }
  painter.restore();
}

QString progressSemanticsValue(double value) {
  return QString::number(std::llround(value * 100)) + QLatin1Char('%');
}

double skeletonPulse(double t) { return 0.75 + 0.25 * std::cos(kTau * t); }

}  // namespace brisel::loading
