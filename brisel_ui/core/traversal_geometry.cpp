#include "brisel_ui/core/traversal_geometry.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace brisel {

bool isVertical(TraversalDirection direction) {
  return direction == TraversalDirection::up || direction == TraversalDirection::down;
}

TraversalDirection opposite(TraversalDirection direction) {
  switch (direction) {
    case TraversalDirection::up: return TraversalDirection::down;
    case TraversalDirection::down: return TraversalDirection::up;
    case TraversalDirection::left: return TraversalDirection::right;
    case TraversalDirection::right: return TraversalDirection::left;
  }
  return direction;
}

namespace {

// The centre of r lies beyond t's edge in the direction of travel.
bool isAhead(const QRectF& t, const QRectF& r, TraversalDirection direction) {
  const QPointF c = r.center();
  switch (direction) {
    case TraversalDirection::up: return c.y() <= t.top();
    case TraversalDirection::right: return c.x() >= t.right();
    case TraversalDirection::down: return c.y() >= t.bottom();
    case TraversalDirection::left: return c.x() <= t.left();
  }
  return false;
}

// r overlaps the strip that t sweeps along the move.
bool isInBand(const QRectF& t, const QRectF& r, TraversalDirection direction) {
  if (isVertical(direction)) return r.right() > t.left() && r.left() < t.right();
  return r.bottom() > t.top() && r.top() < t.bottom();
}

double gapAlong(const QRectF& t, const QRectF& r, TraversalDirection direction) {
  double gap = 0;
  switch (direction) {
    case TraversalDirection::up: gap = t.top() - r.bottom(); break;
    case TraversalDirection::right: gap = r.left() - t.right(); break;
    case TraversalDirection::down: gap = r.top() - t.bottom(); break;
    case TraversalDirection::left: gap = t.left() - r.right(); break;
  }
  return std::max(0.0, gap);
}

double offsetAcross(const QRectF& t, const QRectF& r, TraversalDirection direction) {
  return isVertical(direction) ? std::abs(r.center().x() - t.center().x())
                               : std::abs(r.center().y() - t.center().y());
}

// Distance from a coordinate to the nearer of two edges.
double nearerEdge(double at, double low, double high) { return std::min(std::abs(low - at), std::abs(high - at)); }

template <class Key>
std::optional<std::size_t> smallest(const std::vector<std::size_t>& indices, Key key) {
  if (indices.empty()) return std::nullopt;
  // min_element keeps the first of equals, so ties go to the earlier candidate.
  return *std::min_element(indices.begin(), indices.end(),
                           [&](std::size_t a, std::size_t b) { return key(a) < key(b); });
}

}  // namespace

std::optional<std::size_t> pickInScope(const QRectF& target, TraversalDirection direction,
                                       std::span<const QRectF> candidates) {
  std::vector<std::size_t> ahead;
  for (std::size_t i = 0; i < candidates.size(); ++i)
    if (candidates[i] != target && isAhead(target, candidates[i], direction)) ahead.push_back(i);
  if (ahead.empty()) return std::nullopt;

  std::vector<std::size_t> inBand;
  for (std::size_t i : ahead)
    if (isInBand(target, candidates[i], direction)) inBand.push_back(i);

  const QPointF c = target.center();
  const bool vertical = isVertical(direction);
  if (!inBand.empty()) {
    return smallest(inBand, [&](std::size_t i) {
      const QPointF d = candidates[i].center() - c;
      return vertical ? std::pair(std::abs(d.y()), std::abs(d.x())) : std::pair(std::abs(d.x()), std::abs(d.y()));
    });
  }
  return smallest(ahead, [&](std::size_t i) {
    const QRectF& r = candidates[i];
    const double across = vertical ? nearerEdge(c.x(), r.left(), r.right()) : nearerEdge(c.y(), r.top(), r.bottom());
    const double along = vertical ? nearerEdge(c.y(), r.top(), r.bottom()) : nearerEdge(c.x(), r.left(), r.right());
    return std::pair(across, along);
  });
}

std::optional<std::size_t> pickOnPage(const QRectF& target, TraversalDirection direction,
                                      std::span<const QRectF> candidates) {
  std::vector<std::size_t> ahead;
  for (std::size_t i = 0; i < candidates.size(); ++i)
    if (isAhead(target, candidates[i], direction)) ahead.push_back(i);

  std::vector<std::size_t> inBand;
  for (std::size_t i : ahead)
    if (isInBand(target, candidates[i], direction)) inBand.push_back(i);

  if (!inBand.empty()) {
    return smallest(inBand, [&](std::size_t i) {
      return std::pair(gapAlong(target, candidates[i], direction), offsetAcross(target, candidates[i], direction));
    });
  }
  if (isVertical(direction)) return std::nullopt;
  return smallest(ahead, [&](std::size_t i) {
    return std::pair(offsetAcross(target, candidates[i], direction), gapAlong(target, candidates[i], direction));
  });
}

}  // namespace brisel
