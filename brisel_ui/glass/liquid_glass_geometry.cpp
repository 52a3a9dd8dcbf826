#include "brisel_ui/glass/liquid_glass_geometry.h"

#include <QConicalGradient>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace brisel::detail {

namespace {

constexpr int kProfileBins = 64;
constexpr double kBinStep = 2 * std::numbers::pi / kProfileBins;
constexpr int kMinProfileSamples = 256;
constexpr std::size_t kGooSlots = 6;

// Each contour of a path as a path of its own.
std::vector<QPainterPath> contoursOf(const QPainterPath& path) {
  std::vector<QPainterPath> contours;
  for (int i = 0; i < path.elementCount(); ++i) {
    const QPainterPath::Element e = path.elementAt(i);
    switch (e.type) {
      case QPainterPath::MoveToElement:
        contours.emplace_back();
        contours.back().moveTo(e.x, e.y);
        break;
      case QPainterPath::LineToElement:
        if (contours.empty()) contours.emplace_back();
        contours.back().lineTo(e.x, e.y);
        break;
      case QPainterPath::CurveToElement: {
        if (contours.empty()) contours.emplace_back();
        const QPainterPath::Element c2 = path.elementAt(i + 1);
        const QPainterPath::Element end = path.elementAt(i + 2);
        contours.back().cubicTo(e.x, e.y, c2.x, c2.y, end.x, end.y);
        i += 2;
        break;
      }
      case QPainterPath::CurveToDataElement:
        break;
    }
  }
  return contours;
}

void crossBins(std::array<double, 64>& bins, QPointF p0, QPointF p1) {
  const double a0 = std::atan2(p0.y(), p0.x());
  double delta = std::atan2(p1.y(), p1.x()) - a0;
  if (delta > std::numbers::pi) delta -= 2 * std::numbers::pi;
  else if (delta <= -std::numbers::pi) delta += 2 * std::numbers::pi;
  const double a1 = a0 + delta;
  const auto first = long(std::ceil(std::min(a0, a1) / kBinStep));
  const auto last = long(std::floor(std::max(a0, a1) / kBinStep));
  const QPointF d = p1 - p0;
  for (long i = first; i <= last; ++i) {
    const double theta = double(i) * kBinStep;
    const double den = std::cos(theta) * d.y() - std::sin(theta) * d.x();
    const double value = std::abs(den) >= 1e-9
                             ? (p0.x() * d.y() - p0.y() * d.x()) / den
                             : std::max(std::hypot(p0.x(), p0.y()), std::hypot(p1.x(), p1.y()));
    bins[std::size_t(((i % kProfileBins) + kProfileBins) % kProfileBins)] = value;
  }
}

}  // namespace

std::array<double, 12> cornerPair(double halfWidth, double halfHeight, double r) {
  const SuperellipseOctant x = superellipseOctant(halfWidth, r);
  const SuperellipseOctant y = superellipseOctant(halfHeight, r);
  return {x.n,        x.joint.x,  x.joint.y,  x.radius,   y.n,        y.joint.x,
          y.joint.y,  y.radius,   x.center.x, x.center.y, y.center.x, y.center.y};
}

std::array<double, 48> cornerUniforms(QSizeF size, const CornerRadii& radii) {
  std::array<double, 48> out{};
  const double corners[] = {radii.topLeft, radii.topRight, radii.bottomRight, radii.bottomLeft};
  for (std::size_t c = 0; c < 4; ++c) {
    const auto pair = cornerPair(size.width() / 2, size.height() / 2, corners[c]);
    std::copy(pair.begin(), pair.end(), out.begin() + std::ptrdiff_t(c * 12));
  }
  return out;
}

std::array<double, 64> outlineProfile(const QPainterPath& path, QPointF centre) {
  std::array<double, 64> bins{};
  for (const QPainterPath& contour : contoursOf(path)) {
    const double length = contour.length();
    const int n = std::max(int(std::ceil(length)), kMinProfileSamples);
    const auto pointAt = [&](double distance) {
      return contour.pointAtPercent(length > 0 ? contour.percentAtLength(distance) : 0) - centre;
    };
    QPointF p0 = pointAt(0);
    for (int i = 1; i <= n; ++i) {
      const QPointF p1 = pointAt(i * length / n);
      crossBins(bins, p0, p1);
      p0 = p1;
    }
  }
  return bins;
}

std::array<double, 68> gooUniforms(const LiquidGlassGoo& goo) {
  std::array<double, 68> out{};
  const std::size_t count = goo.blobs.size();
  for (std::size_t i = 0; i < kGooSlots && i < count; ++i) {
    const QRectF& b = goo.blobs[i];
    const double w = std::abs(b.width());
    const double h = std::abs(b.height());
    out[i * 4 + 0] = (b.left() + b.right()) / 2;
    out[i * 4 + 1] = (b.top() + b.bottom()) / 2;
    out[i * 4 + 2] = (b.right() - b.left()) / 2;
    out[i * 4 + 3] = (b.bottom() - b.top()) / 2;
    const SuperellipseOctant o = superellipseOctant(std::max(w, h) / 2, std::min(w, h) / 2);
    out[32 + i * 4 + 0] = o.n;
    out[32 + i * 4 + 1] = o.joint.x;
    out[32 + i * 4 + 2] = o.joint.y;
    out[32 + i * 4 + 3] = o.radius;
    out[56 + i * 2 + 0] = o.center.x;
    out[56 + i * 2 + 1] = o.center.y;
  }
  out[24] = double(count);
  for (std::size_t i = 1; i <= 5; ++i)
    out[24 + i] = i < count && i - 1 < goo.bridges.size() ? goo.bridges[i - 1] : 0;
  out[30] = goo.radius.value_or(0);
  out[31] = 0;
  return out;
}

double rimRadius(QSizeF size, double r) {
  return std::clamp(r, 0.0, std::max(0.0, std::min(size.width(), size.height()) / 2));
}

std::array<RimEntry, 8> rimProfile(QSizeF size, double r) {
  std::array<RimEntry, 8> out{};
  out[0] = {0, 1.0};
  const double hw = size.width() / 2;
  const double hh = size.height() / 2;
  for (std::size_t i = 0; i < kRimPoints.size(); ++i) {
    const double dx = std::min(kRimPoints[i].along * r, hw);
    const double dy = std::min(kRimPoints[i].down * r, hh);
    const double angle = std::max(std::atan2(hw - dx, hh - dy), out[i].first);
    out[i + 1] = {angle, kRimPoints[i].lit};
  }
  out[7] = {std::numbers::pi / 2, 0.0};
  return out;
}

std::array<RimEntry, 29> rimStops(QSizeF size, double r) {
  const auto p = rimProfile(size, r);
  std::array<RimEntry, 29> out{};
  std::size_t k = 0;
  for (std::size_t i = 8; i-- > 0;) out[k++] = {(std::numbers::pi / 2 - p[i].first) / (2 * std::numbers::pi), p[i].second};
  for (std::size_t i = 1; i < 8; ++i) out[k++] = {(std::numbers::pi / 2 + p[i].first) / (2 * std::numbers::pi), p[i].second};
  for (std::size_t i = 7; i-- > 0;) out[k++] = {(3 * std::numbers::pi / 2 - p[i].first) / (2 * std::numbers::pi), p[i].second};
  for (std::size_t i = 1; i < 8; ++i) out[k++] = {(3 * std::numbers::pi / 2 + p[i].first) / (2 * std::numbers::pi), p[i].second};
  return out;
}

std::array<double, 40> rimShineUniforms(const LiquidGlassRim& rim, QSizeF size, double cornerRadius) {
  const auto p = rimProfile(size, rimRadius(size, cornerRadius));
  std::array<double, 40> out{};
  for (std::size_t i = 0; i < 8; ++i) {
    out[i] = p[i].first;
    out[8 + i] = rim.light * p[i].second;
  }
  for (std::size_t i = 0; i < 12; ++i) {
    const RimBand& band = kRimBands[std::min(i, kRimBands.size() - 1)];
    out[16 + i] = band.depth + band.width;
  }
  for (std::size_t i = 0; i < kRimBands.size(); ++i) out[28 + i] = kRimBands[i].lit;
  return out;
}

std::array<RimEntry, 6> rimOutlineStops(const LiquidGlassRim& rim, const QRectF& rect, double cornerRadius) {
  const double b = std::min(rimRadius(rect.size(), cornerRadius) / rect.width(), 0.4);
  return {{{0, rim.edgeShade},
           {b / 4, rim.cornerShade},
           {b, rim.spanShade},
           {1 - b, rim.spanShade},
           {1 - b / 4, rim.cornerShade},
           {1, rim.edgeShade}}};
}

QPainterPath shrunkSuperellipse(const QRectF& rect, const CornerRadii& radii, double by) {
  const auto less = [by](double r) { return std::max(0.0, r - by); };
  return roundedSuperellipsePath(
      rect.adjusted(by, by, -by, -by),
      CornerRadii{less(radii.topLeft), less(radii.topRight), less(radii.bottomRight), less(radii.bottomLeft)});
}

void paintRimLight(QPainter& painter, const LiquidGlassRim& rim, const QRectF& rect, double cornerRadius) {
  const double r = rimRadius(rect.size(), cornerRadius);
  const CornerRadii radii = CornerRadii::circular(r);
  const auto stops = rimStops(rect.size(), r);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setCompositionMode(QPainter::CompositionMode_Plus);
  for (const RimBand& band : kRimBands) {
    const double c = rim.light * band.lit;
    if (c <= 0) continue;
    QPainterPath ring = shrunkSuperellipse(rect, radii, band.depth);
    ring.addPath(shrunkSuperellipse(rect, radii, band.depth + band.width));
    ring.setFillRule(Qt::OddEvenFill);
    // The profile is symmetric about the horizontal axis, so Qt's counter-clockwise sweep
    // lights the same places as a clockwise one.
    QConicalGradient sweep(rect.center(), 0);
    for (const auto& [stop, lit] : stops)
      sweep.setColorAt(std::clamp(stop, 0.0, 1.0), QColor::fromRgbF(1, 1, 1, float(std::min(1.0, c * lit))));
    painter.setBrush(sweep);
    painter.drawPath(ring);
  }
  painter.restore();
}

}  // namespace brisel::detail
