#include "brisel_ui/shapes/rounded_superellipse.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "brisel_ui/shapes/cubic.h"

namespace brisel {

namespace {
// 1 − 1/√2: how far the diagonal point of a circular corner lies inside the corner.
constexpr double kDiagonalInset = 0.2928932188134524;
}  // namespace

namespace detail {

namespace {

struct OctantRow {
  double ratio;
  double n;
  double k;
};

constexpr std::array<OctantRow, 11> kOctantTable{{
    {2.0, 2.0, 1.13276676},
    {2.1, 2.18349805, 1.20311921},
    {2.2, 2.33888662, 1.28698796},
    {2.3, 2.48660575, 1.36351941},
    {2.4, 2.62226596, 1.44717976},
    {2.5, 2.7514899, 1.53385819},
    {3.0, 3.36298265, 1.98288283},
    {3.5, 4.08649929, 2.23811846},
    {4.0, 4.85481134, 2.47563463},
    {4.5, 5.62945551, 2.72948597},
    {5.0, 6.43023796, 2.98020421},
}};

}  // namespace

OctantShape superellipseOctantShape(double ratio) {
  const OctantRow& last = kOctantTable.back();
  if (ratio > last.ratio) {
    const double extra = ratio - last.ratio;
    return {last.n + 1.559599389 * extra, 1.0 - 1.0 / (last.k + 0.522807185 * extra)};
  }
  std::size_t i = 0;
  while (i < 9 && ratio > kOctantTable[i + 1].ratio) ++i;
  const OctantRow& lo = kOctantTable[i];
  const OctantRow& hi = kOctantTable[i + 1];
  const double f = std::max(0.0, (ratio - lo.ratio) / (hi.ratio - lo.ratio));
  return {lo.n + (hi.n - lo.n) * f, 1.0 - 1.0 / (lo.k + (hi.k - lo.k) * f)};
}

SuperellipseOctant superellipseOctant(double a, double r) {
  if (r <= 0.001) return {};
  const auto [n, kJ] = superellipseOctantShape(2.0 * a / r);
  const Point joint{kJ * a, std::pow(1.0 - std::pow(kJ, n), 1.0 / n) * a};
  const double g = kDiagonalInset * r;
  const Point m{a - g, a - g};
  const double t = std::pow(joint.x / joint.y, n - 1.0);
  const double d = (joint.x - joint.y * t) / (1.0 - t);
  const double radius = (a - g - d) * std::sqrt(2.0);
  const Point chord = m - joint;
  const double q = std::max(0.0, radius * radius - chord.dot(chord) / 4.0);
  const Point normal = Point{chord.y, -chord.x} / chord.length();
  const Point center = (joint + m) / 2.0 + normal * std::sqrt(q);
  return {center, joint, n, radius};
}

}  // namespace detail

namespace {

// How far a piece of the superellipse may stray from it, in the outline's units, and how
// often a piece may be halved to get there.
constexpr double kSuperellipseTolerance = 0.05;
constexpr int kMaxHalvings = 10;

// The curves of one octant from the side's middle to the corner's diagonal, in octant
// coordinates (side middle at (0, a), corner at (a, a)).
std::vector<Cubic> octantCurves(double a, double r) {
  const detail::SuperellipseOctant o = detail::superellipseOctant(a, r);
  if (o.n == 0) return {Cubic::line(Point{0, a}, Point{a, a})};

  // x = a·u, y = a·(1 − uⁿ)^(1/n). Hermite pieces in u match x exactly; a piece is halved
  // while its y strays too far, which happens where a long side drops steeply into the
  // corner (a single piece there would overshoot the side).
  const double n = o.n;
  auto yAt = [&](double u) { return a * std::pow(1.0 - std::pow(u, n), 1.0 / n); };
  auto slope = [&](double u) {
    if (u <= 0) return Point{a, 0};
    return Point{a, -a * std::pow(u, n - 1.0) * std::pow(1.0 - std::pow(u, n), 1.0 / n - 1.0)};
  };
  const double uJoint = o.joint.x / a;
  const double tolerance = std::min(kSuperellipseTolerance, 0.01 * r);
  auto piece = [&](double u0, double u1) {
    const double h = (u1 - u0) / 3.0;
    const Point p0{a * u0, yAt(u0)};
    const Point p1 = u1 == uJoint ? o.joint : Point{a * u1, yAt(u1)};
    return Cubic(p0, p0 + slope(u0) * h, p1 - slope(u1) * h, p1);
  };

  std::vector<Cubic> out;
  std::vector<std::pair<double, double>> pending{{0.0, uJoint}};
  while (!pending.empty()) {
    const auto [u0, u1] = pending.back();
    pending.pop_back();
    const Cubic c = piece(u0, u1);
    bool close = true;
    for (double t : {0.25, 0.5, 0.75})
      close = close && std::abs(c.pointAt(t).y - yAt(u0 + (u1 - u0) * t)) <= tolerance;
    if (close || (u1 - u0) <= uJoint / (1 << kMaxHalvings)) {
      out.push_back(c);
    } else {
      // Later half first: the stack hands the pieces back in order.
      pending.emplace_back((u0 + u1) / 2, u1);
      pending.emplace_back(u0, (u0 + u1) / 2);
    }
  }

  // The arc from the joint to the diagonal as one cubic whose end tangents are those of the
  // superellipse at the joint and of the mirrored octant at the diagonal, so the outline
  // has no kink where the pieces meet even where the arc's centre is slightly off.
  const Point m{a - kDiagonalInset * r, a - kDiagonalInset * r};
  const Point startTangent = slope(uJoint).direction();
  const Point endTangent = Point{1.0, -1.0}.direction();
  const double sweep = std::acos(std::clamp(startTangent.dot(endTangent), -1.0, 1.0));
  const double handle = o.radius * 4.0 / 3.0 * std::tan(sweep / 4.0);
  out.emplace_back(o.joint, o.joint + startTangent * handle, m - endTangent * handle, m);
  return out;
}

void appendCurves(QPainterPath& path, const std::vector<Cubic>& curves) {
  for (const Cubic& c : curves)
    path.cubicTo(c.control1().x, c.control1().y, c.control2().x, c.control2().y, c.end().x, c.end().y);
}

std::vector<Cubic> reversedCurves(const std::vector<Cubic>& curves) {
  std::vector<Cubic> out;
  out.reserve(curves.size());
  for (auto it = curves.rbegin(); it != curves.rend(); ++it) out.push_back(it->reversed());
  return out;
}

}  // namespace

namespace {

// The outline of a valid size with its top left at the origin.
QPainterPath outlineAtOrigin(QSizeF size, const CornerRadii& radii) {
  const QRectF r(QPointF(0, 0), size);
  const double hw = r.width() / 2.0;
  const double hh = r.height() / 2.0;
  const double cx = r.center().x();
  const double cy = r.center().y();
  auto clampRadius = [&](double radius) {
    return std::isnan(radius) ? 0.0 : std::clamp(radius, 0.0, std::min(hw, hh));
  };

  // sx, sy: the quadrant (screen y grows downwards). The horizontal octant runs along the
  // top or bottom side; the vertical one is its mirror image along the left or right side.
  auto horizontal = [&](double radius, double sx, double sy) {
    std::vector<Cubic> out;
    for (const Cubic& c : octantCurves(hw, radius))
      out.push_back(c.mapped([&](double x, double y) { return Point{cx + sx * x, cy - sy * (y - hw + hh)}; }));
    return out;
  };
  auto vertical = [&](double radius, double sx, double sy) {
    std::vector<Cubic> out;
    for (const Cubic& c : octantCurves(hh, radius))
      out.push_back(c.mapped([&](double u, double v) { return Point{cx + sx * (v - hh + hw), cy - sy * u}; }));
    return out;
  };

  const double tl = clampRadius(radii.topLeft);
  const double tr = clampRadius(radii.topRight);
  const double br = clampRadius(radii.bottomRight);
  const double bl = clampRadius(radii.bottomLeft);

  QPainterPath path;
  path.moveTo(cx, r.top());
  appendCurves(path, horizontal(tr, 1, 1));
  appendCurves(path, reversedCurves(vertical(tr, 1, 1)));
  appendCurves(path, vertical(br, 1, -1));
  appendCurves(path, reversedCurves(horizontal(br, 1, -1)));
  appendCurves(path, horizontal(bl, -1, -1));
  appendCurves(path, reversedCurves(vertical(bl, -1, -1)));
  appendCurves(path, vertical(tl, -1, 1));
  appendCurves(path, reversedCurves(horizontal(tl, -1, 1)));
  path.closeSubpath();
  return path;
}

// The last outlines made on this thread, at the origin: a pane and the layers over it ask for
// the same outline several times a frame, and a moving one at a new place each time.
struct OutlineEntry {
  QSizeF size;
  CornerRadii radii;
  QPainterPath path;
};
constexpr std::size_t kRecentOutlines = 8;

}  // namespace

QPainterPath roundedSuperellipsePath(const QRectF& rect, const CornerRadii& radii) {
  const QRectF r = rect.normalized();
  // A size that is no finite number would halve the side's pieces without end.
  if (!(r.width() > 0 && r.height() > 0) || !std::isfinite(r.left()) || !std::isfinite(r.top()) ||
      !std::isfinite(r.width()) || !std::isfinite(r.height())) {
    return {};
  }
  thread_local std::array<OutlineEntry, kRecentOutlines> recent;
  thread_local std::size_t next = 0;
  const auto same = [](double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); };
  for (const OutlineEntry& e : recent) {
    if (e.size == r.size() && same(e.radii.topLeft, radii.topLeft) && same(e.radii.topRight, radii.topRight) &&
        same(e.radii.bottomRight, radii.bottomRight) && same(e.radii.bottomLeft, radii.bottomLeft) && !e.path.isEmpty()) {
      return e.path.translated(r.topLeft());
    }
  }
  OutlineEntry& slot = recent[next];
  next = (next + 1) % kRecentOutlines;
  slot = {r.size(), radii, outlineAtOrigin(r.size(), radii)};
  return slot.path.translated(r.topLeft());
}

QPainterPath roundedSuperellipsePath(const QRectF& rect, double radius) {
  return roundedSuperellipsePath(rect, CornerRadii::circular(radius));
}

}  // namespace brisel
