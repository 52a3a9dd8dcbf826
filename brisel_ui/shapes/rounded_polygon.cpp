#include "brisel_ui/shapes/rounded_polygon.h"

#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <stdexcept>

#include "brisel_ui/shapes/shape_utils.h"

namespace brisel {

namespace {


double cross(Point a, Point b) { return a.x * b.y - a.y * b.x; }

// Where the line p0 + d0·k meets the line through p1 with direction d1, if it does.
std::optional<Point> lineIntersection(Point p0, Point d0, Point p1, Point d1) {
  const Point r = d1.rotate90();
  const double den = d0.dot(r);
  if (std::abs(den) < kDistanceEpsilon) return std::nullopt;
  const double num = (p1 - p0).dot(r);
  if (std::abs(den) < kDistanceEpsilon * std::abs(num)) return std::nullopt;
  return p0 + d0 * (num / den);
}

// One vertex while a polygon is built: how far its rounding wants to reach along each side,
// and the curves it becomes once the sides have been shared out.
class RoundedCorner {
 public:
  RoundedCorner(Point previous, Point vertex, Point next, CornerRounding rounding)
      : _p0(previous), _p1(vertex), _p2(next) {
    const Point a = previous - vertex;
    const Point b = next - vertex;
    const double la = a.length();
    const double lb = b.length();
    if (la > 0 && lb > 0) {
      _d1 = a / la;
      _d2 = b / lb;
      _cornerRadius = rounding.radius;
      _smoothing = rounding.smoothing;
      _cosAngle = _d1.dot(_d2);
      _sinAngle = std::sqrt(1 - _cosAngle * _cosAngle);
      _expectedRoundCut = _sinAngle > kRelaxedDistanceEpsilon ? _cornerRadius * (_cosAngle + 1) / _sinAngle : 0.0;
    }
  }

  double expectedRoundCut() const { return _expectedRoundCut; }
  double expectedTotalCut() const { return (1 + _smoothing) * _expectedRoundCut; }

  std::vector<Cubic> curves(double allowedCut0, double allowedCut1) const {
    const double a = std::min(allowedCut0, allowedCut1);
    if (_expectedRoundCut < kDistanceEpsilon || a < kDistanceEpsilon || _cornerRadius < kDistanceEpsilon)
      return {Cubic::line(_p1, _p1)};
    const double roundCut = std::min(a, _expectedRoundCut);
    const double s0 = _actualSmoothing(allowedCut0);
    const double s1 = _actualSmoothing(allowedCut1);
    const double radius = _cornerRadius * roundCut / _expectedRoundCut;
    const Point center = _p1 + ((_d1 + _d2) / 2).direction() * std::sqrt(radius * radius + roundCut * roundCut);
    const Point t0 = _p1 + _d1 * roundCut;
    const Point t2 = _p1 + _d2 * roundCut;
    const Cubic flank0 = _flank(roundCut, s0, _p0, t0, t2, center, radius);
    const Cubic flank2 = _flank(roundCut, s1, _p2, t2, t0, center, radius).reversed();
    const Cubic arc = Cubic::arc(center.x, center.y, flank0.end().x, flank0.end().y, flank2.start().x,
                                 flank2.start().y);
    return {flank0, arc, flank2};
  }

 private:
  double _actualSmoothing(double allowedCut) const {
    if (allowedCut > expectedTotalCut()) return _smoothing;
    if (allowedCut > _expectedRoundCut)
      return _smoothing * (allowedCut - _expectedRoundCut) / (expectedTotalCut() - _expectedRoundCut);
    return 0.0;
  }

  // The smooth flank from the side onto the circle; degenerate (all at the touch point)
  // when there is no smoothing.
  Cubic _flank(double roundCut, double smoothing, Point sideStart, Point touch, Point otherTouch, Point circleCenter,
               double radius) const {
    const Point dir = (sideStart - _p1).direction();
    const Point curveStart = _p1 + dir * (roundCut * (1 + smoothing));
    const Point p = touch.interpolate((touch + otherTouch) / 2, smoothing);
    const Point curveEnd = circleCenter + Point::unitVector(p.x - circleCenter.x, p.y - circleCenter.y) * radius;
    const Point tangent = (curveEnd - circleCenter).rotate90();
    const Point anchorEnd = lineIntersection(sideStart, dir, curveEnd, tangent).value_or(touch);
    const Point anchorStart = (curveStart + anchorEnd * 2) / 3;
    return Cubic(curveStart, anchorStart, anchorEnd, curveEnd);
  }

  Point _p0;
  Point _p1;
  Point _p2;
  Point _d1;
  Point _d2;
  double _cornerRadius = 0;
  double _smoothing = 0;
  double _cosAngle = 0;
  double _sinAngle = 0;
  double _expectedRoundCut = 0;
};

struct SideShares {
  double round;
  double smooth;
};

}  // namespace

RoundedPolygon::RoundedPolygon(std::vector<FeaturePtr> features, Point center)
    : _features(std::move(features)), _center(center) {
  if (_features.size() < 2) throw std::invalid_argument("Polygons must have at least 2 features.");

  // A rounded first corner is split in the middle of its arc, so the outline starts there.
  const std::vector<Cubic>& firstCurves = _features.front()->curves();
  std::vector<Cubic> head;
  std::vector<Cubic> tail;
  if (firstCurves.size() == 3) {
    const auto [arcStart, arcEnd] = firstCurves[1].splitAt(0.5);
    head = {arcEnd, firstCurves[2]};
    tail = {firstCurves[0], arcStart};
  }

  std::optional<Cubic> pending;
  std::optional<Cubic> first;
  auto visit = [&](const Cubic& c) {
    if (!c.isDegenerate()) {
      if (pending) _curves.push_back(*pending);
      pending = c;
      if (!first) first = c;
    } else if (pending) {
      // A degenerate curve is folded into the one before it, keeping the chain connected.
      pending = pending->withEnd(c.end());
    }
  };
  for (const Cubic& c : head.empty() ? firstCurves : head) visit(c);
  for (std::size_t i = 1; i < _features.size(); ++i)
    for (const Cubic& c : _features[i]->curves()) visit(c);
  for (const Cubic& c : tail) visit(c);

  if (pending && first) _curves.push_back(pending->withEnd(first->start()));
  else _curves.push_back(Cubic(center, center, center, center));
}

RoundedPolygon RoundedPolygon::fromVertices(const std::vector<double>& vertices, CornerRounding rounding,
                                            const std::optional<std::vector<std::optional<CornerRounding>>>& perVertex,
                                            std::optional<Point> center) {
  if (vertices.size() < 6) throw std::invalid_argument("Polygons must have at least 3 vertices.");
  if (vertices.size() % 2 == 1) throw std::invalid_argument("The vertices array should have even size.");
  if (perVertex && perVertex->size() * 2 != vertices.size())
    throw std::invalid_argument(
        "perVertexRounding list should be either null or the same size as the number of vertices "
        "(vertices.size / 2).");

  const std::size_t n = vertices.size() / 2;
  auto vertex = [&](std::size_t i) { return Point{vertices[2 * (i % n)], vertices[2 * (i % n) + 1]}; };

  std::vector<RoundedCorner> corners;
  corners.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    const CornerRounding r = perVertex && (*perVertex)[i] ? *(*perVertex)[i] : rounding;
    corners.emplace_back(vertex(i + n - 1), vertex(i), vertex(i + 1), r);
  }

  // Each side is shared between its two corners; both give up the same fraction.
  std::vector<SideShares> shares(n);
  for (std::size_t s = 0; s < n; ++s) {
    const RoundedCorner& a = corners[s];
    const RoundedCorner& b = corners[(s + 1) % n];
    const double roundSum = a.expectedRoundCut() + b.expectedRoundCut();
    const double totalSum = a.expectedTotalCut() + b.expectedTotalCut();
    const double length = (vertex(s + 1) - vertex(s)).length();
    if (roundSum > length) shares[s] = {length / roundSum, 0.0};
    else if (totalSum > length) shares[s] = {1.0, (length - roundSum) / (totalSum - roundSum)};
    else shares[s] = {1.0, 1.0};
  }

  std::vector<std::vector<Cubic>> cornerCurves;
  cornerCurves.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    const RoundedCorner& c = corners[i];
    auto allowed = [&](const SideShares& side) {
      return c.expectedRoundCut() * side.round + (c.expectedTotalCut() - c.expectedRoundCut()) * side.smooth;
    };
    cornerCurves.push_back(c.curves(allowed(shares[(i + n - 1) % n]), allowed(shares[i])));
  }

  std::vector<FeaturePtr> features;
  features.reserve(2 * n);
  for (std::size_t i = 0; i < n; ++i) {
    const bool convex = cross(vertex(i) - vertex(i + n - 1), vertex(i + 1) - vertex(i)) > 0;
    features.push_back(std::make_shared<const CornerFeature>(cornerCurves[i], convex));
    const Point from = cornerCurves[i].back().end();
    const Point to = cornerCurves[(i + 1) % n].front().start();
    features.push_back(std::make_shared<const EdgeFeature>(std::vector<Cubic>{Cubic::line(from, to)}));
  }

  Point c;
  if (center) {
    c = *center;
  } else {
    for (std::size_t i = 0; i < n; ++i) c = c + vertex(i);
    c = c / double(n);
  }
  return RoundedPolygon(std::move(features), c);
}

std::array<double, 4> RoundedPolygon::bounds() const {
  double minX = std::numeric_limits<double>::max();
  double minY = std::numeric_limits<double>::max();
  double maxX = std::numeric_limits<double>::lowest();
  double maxY = std::numeric_limits<double>::lowest();
  for (const Cubic& c : _curves) {
    const auto b = c.bounds();
    minX = std::min(minX, b[0]);
    minY = std::min(minY, b[1]);
    maxX = std::max(maxX, b[2]);
    maxY = std::max(maxY, b[3]);
  }
  return {minX, minY, maxX, maxY};
}

RoundedPolygon RoundedPolygon::fitToUnitSquare() const {
  const auto [minX, minY, maxX, maxY] = bounds();
  const double w = maxX - minX;
  const double h = maxY - minY;
  const double side = std::max(w, h);
  const double offsetX = (side - w) / 2 - minX;
  const double offsetY = (side - h) / 2 - minY;
  return mapped([=](double x, double y) { return Point{(x + offsetX) / side, (y + offsetY) / side}; });
}

RoundedPolygon RoundedPolygon::mapped(const PointTransform& transform) const {
  std::vector<FeaturePtr> features;
  features.reserve(_features.size());
  for (const FeaturePtr& f : _features) features.push_back(f->mapped(transform));
  return RoundedPolygon(std::move(features), transformed(_center, transform));
}

QPainterPath RoundedPolygon::toPath() const { return curvesToPath(_curves); }

RoundedPolygon starPolygon(int n, double radius, double innerRadius, CornerRounding rounding) {
  if (radius <= 0 || innerRadius <= 0) throw std::invalid_argument("Star radii must both be greater than 0.");
  if (innerRadius >= radius) throw std::invalid_argument("innerRadius must be less than radius.");
  const double step = std::numbers::pi / n;
  std::vector<double> vertices;
  vertices.reserve(std::size_t(4 * std::max(n, 0)));
  for (int j = 0; j < n; ++j) {
    const Point outer = Point::atAngle(2 * step * j) * radius;
    const Point inner = Point::atAngle((2 * j + 1) * step) * innerRadius;
    vertices.insert(vertices.end(), {outer.x, outer.y, inner.x, inner.y});
  }
  return RoundedPolygon::fromVertices(vertices, rounding, std::nullopt, Point{0, 0});
}

RoundedPolygon circlePolygon() {
  constexpr int kVertices = 10;
  const double step = 2 * std::numbers::pi / kVertices;
  const double distance = 0.5 / std::cos(std::numbers::pi / kVertices);
  std::vector<double> vertices;
  vertices.reserve(2 * kVertices);
  for (int j = 0; j < kVertices; ++j) {
    const Point p = Point::atAngle(j * step) * distance + Point{0.5, 0.5};
    vertices.insert(vertices.end(), {p.x, p.y});
  }
  return RoundedPolygon::fromVertices(vertices, {0.5, 0.0}, std::nullopt, Point{0.5, 0.5});
}

RoundedPolygon repeatedPolygon(const std::vector<detail::PointNRound>& points, int reps, bool mirroring) {
  if (reps < 1) throw std::invalid_argument("Repetitions must be at least 1.");
  const Point pivot{0.5, 0.5};
  const std::size_t np = points.size();
  std::vector<double> vertices;
  std::vector<std::optional<CornerRounding>> roundings;
  auto addVertex = [&](Point p, CornerRounding r) {
    vertices.insert(vertices.end(), {p.x, p.y});
    roundings.emplace_back(r);
  };

  if (!mirroring) {
    for (std::size_t i = 0; i < np * std::size_t(reps); ++i) {
      const detail::PointNRound& entry = points[i % np];
      addVertex(entry.point.rotated(double(i / np) * 360.0 / reps, pivot), entry.rounding);
    }
  } else if (np > 0) {
    std::vector<double> angles(np);
    std::vector<double> distances(np);
    for (std::size_t k = 0; k < np; ++k) {
      const Point d = points[k].point - pivot;
      angles[k] = std::atan2(d.y, d.x);
      distances[k] = d.length();
    }
    const double section = 2 * std::numbers::pi / (2 * reps);
    auto addAt = [&](std::size_t k, double a) {
      addVertex(Point{std::cos(a) * distances[k] + 0.5, std::sin(a) * distances[k] + 0.5}, points[k].rounding);
    };
    for (int s = 0; s < 2 * reps; ++s) {
      if (s % 2 == 0) {
        for (std::size_t k = 0; k < np; ++k) addAt(k, s * section + angles[k]);
      } else {
        for (std::size_t k = np - 1; k >= 1; --k) addAt(k, s * section + section - angles[k] + 2 * angles[0]);
      }
    }
  }
  return RoundedPolygon::fromVertices(vertices, {}, roundings, pivot);
}

}  // namespace brisel
