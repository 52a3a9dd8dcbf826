#include "brisel_ui/shapes/goo.h"

#include <QPolygonF>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "brisel_ui/shapes/rounded_superellipse.h"

namespace brisel {

namespace {

constexpr int kBisections = 16;
constexpr double kSampleStep = 0.5;
// The glass glow of a lifted pane: radius h / √2, intensity lift × 0.16.
constexpr double kGlowIntensity = 0.16;

double shorterSide(const QRectF& r) { return std::min(std::abs(r.width()), std::abs(r.height())); }
bool isEmptyRect(const QRectF& r) { return r.left() >= r.right() || r.top() >= r.bottom(); }

QPainterPath pillPath(const QRectF& rect) { return roundedSuperellipsePath(rect, shorterSide(rect) / 2); }

QPainterPath polygonPath(const std::vector<QPointF>& points) {
  QPainterPath path;
  path.addPolygon(QPolygonF(QList<QPointF>(points.begin(), points.end())));
  path.closeSubpath();
  return path;
}

enum class Reach { clear, flowing, deep };

}  // namespace

double roundedBoxDistance(const QRectF& rect, QPointF point, double radius) {
  const double r = std::clamp(radius, 0.0, shorterSide(rect) / 2);
  const QPointF c = rect.center();
  const double qx = std::abs(point.x() - c.x()) - rect.width() / 2 + r;
  const double qy = std::abs(point.y() - c.y()) - rect.height() / 2 + r;
  return std::hypot(std::max(qx, 0.0), std::max(qy, 0.0)) + std::min(std::max(qx, qy), 0.0) - r;
}

double pillDistance(const QRectF& rect, QPointF point) { return roundedBoxDistance(rect, point, shorterSide(rect) / 2); }

double smoothMin(double a, double b, double k) {
  const double h = std::clamp(0.5 + 0.5 * (b - a) / k, 0.0, 1.0);
  return b + (a - b) * h - k * h * (1 - h);
}

double lineDistance(QPointF p, QPointF q, QPointF r) {
  const QPointF d = q - p;
  const double length = std::hypot(d.x(), d.y());
  if (length == 0) return std::hypot(r.x() - p.x(), r.y() - p.y());
  const QPointF v = r - p;
  return std::abs(v.x() * d.y() - v.y() * d.x()) / length;
}

double gooSwallowDepth(const QRectF& outer, const QRectF& inner, double radius, double blend) {
  const QPointF corners[] = {inner.topLeft(), inner.topRight(), inner.bottomRight(), inner.bottomLeft()};
  double largest = -std::numeric_limits<double>::infinity();
  for (QPointF corner : corners) largest = std::max(largest, roundedBoxDistance(outer, corner, radius));
  return -largest - blend;
}

std::vector<GooEntry> orderGooRows(std::vector<GooEntry> entries) {
  std::erase_if(entries, [](const GooEntry& e) { return isEmptyRect(e.rect); });
  std::stable_sort(entries.begin(), entries.end(),
                   [](const GooEntry& a, const GooEntry& b) { return a.rect.center().y() < b.rect.center().y(); });
  std::vector<std::vector<GooEntry>> rows;
  for (const GooEntry& entry : entries) {
    if (!rows.empty()) {
      const GooEntry& last = rows.back().back();
      const double h = std::min(last.rect.height(), entry.rect.height());
      if (std::abs(last.rect.center().y() - entry.rect.center().y()) < h / 2) {
        rows.back().push_back(entry);
        continue;
      }
    }
    rows.push_back({entry});
  }
  std::vector<GooEntry> ordered;
  for (auto& row : rows) {
    std::stable_sort(row.begin(), row.end(),
                     [](const GooEntry& a, const GooEntry& b) { return a.rect.center().x() < b.rect.center().x(); });
    ordered.insert(ordered.end(), row.begin(), row.end());
  }
  return ordered;
}

std::vector<double> gooReaches(const std::vector<GooEntry>& ordered) {
  std::vector<double> reaches;
  for (std::size_t j = 1; j < ordered.size(); ++j) {
    const QRectF& a = ordered[j - 1].rect;
    const QRectF& b = ordered[j].rect;
    const double dy = std::abs(a.center().y() - b.center().y());
    const double h = std::min(a.height(), b.height());
    reaches.push_back(dy < h / 2 ? kGooRestReach + kGooRestReach * std::max(ordered[j - 1].lift, ordered[j].lift) : 0);
  }
  return reaches;
}

std::optional<GooGlow> gooGlowOf(const std::vector<GooEntry>& ordered, QPointF origin) {
  if (ordered.empty()) return std::nullopt;
  const GooEntry* top = &ordered.front();
  for (const GooEntry& e : ordered)
    if (e.lift > top->lift) top = &e;
  return GooGlow{top->rect.center() - origin, top->rect.height() / std::numbers::sqrt2, top->lift * kGlowIntensity};
}

std::optional<QPainterPath> gooBridge(const QRectF& a, const QRectF& b, double k) {
  const double x0 = a.right() - shorterSide(a) / 2;
  const double x1 = b.left() + shorterSide(b) / 2;
  if (!(k > 0) || !(x0 < x1) || !(b.left() - a.right() < k)) return std::nullopt;
  const auto field = [&](QPointF p) { return smoothMin(pillDistance(a, p), pillDistance(b, p), k); };
  const double ya = a.center().y();
  const double yb = b.center().y();
  const auto axisY = [&](double x) { return ya + (yb - ya) * (x - x0) / (x1 - x0); };
  const double extent = std::max(a.height(), b.height()) / 2 + k;
  const auto edge = [&](double x, int dir) {
    double lower = 0;
    double upper = extent;
    for (int i = 0; i < kBisections; ++i) {
      const double m = (lower + upper) / 2;
      (field(QPointF(x, axisY(x) + dir * m)) >= 0 ? upper : lower) = m;
    }
    return axisY(x) + dir * (lower + upper) / 2;
  };
  const auto tip = [&](double inside, double outside) {
    for (int i = 0; i < kBisections; ++i) {
      const double m = (inside + outside) / 2;
      (field(QPointF(m, axisY(m))) >= 0 ? outside : inside) = m;
    }
    return (inside + outside) / 2;
  };

  QPainterPath bridge;
  bool any = false;
  std::vector<QPointF> upper;
  std::vector<QPointF> lower;
  const auto close = [&] {
    if (upper.empty()) return;
    std::vector<QPointF> polygon = upper;
    polygon.insert(polygon.end(), lower.rbegin(), lower.rend());
    bridge = any ? bridge.united(polygonPath(polygon)) : polygonPath(polygon);
    any = true;
    upper.clear();
    lower.clear();
  };
  const double span = x1 - x0;
  const int n = std::max(2, int(std::ceil(span / kSampleStep)));
  std::optional<double> previousX;
  bool previousInside = false;
  for (int i = 0; i <= n; ++i) {
    const double x = x0 + i * span / n;
    const bool inside = field(QPointF(x, axisY(x))) < 0;
    bool blending = false;
    QPointF top;
    QPointF bottom;
    if (inside) {
      top = QPointF(x, edge(x, -1));
      bottom = QPointF(x, edge(x, +1));
      blending = !(std::abs(pillDistance(a, top) - pillDistance(b, top)) >= k &&
                   std::abs(pillDistance(a, bottom) - pillDistance(b, bottom)) >= k);
    }
    if (blending) {
      if (upper.empty() && previousX && !previousInside) {
        const double t = tip(x, *previousX);
        upper.emplace_back(t, axisY(t));
      }
      upper.push_back(top);
      lower.push_back(bottom);
    } else if (!upper.empty()) {
      if (!inside && previousX) {
        const double t = tip(*previousX, x);
        upper.emplace_back(t, axisY(t));
      }
      close();
    }
    previousX = x;
    previousInside = inside;
  }
  close();
  if (!any) return std::nullopt;
  return bridge;
}

QPainterPath gooRowPath(const std::vector<QRectF>& rects, const std::vector<double>& reaches) {
  QPainterPath path;
  path.setFillRule(Qt::WindingFill);
  for (const QRectF& rect : rects) path.addPath(pillPath(rect));
  for (std::size_t j = 1; j < rects.size() && j - 1 < reaches.size(); ++j) {
    if (const auto bridge = gooBridge(rects[j - 1], rects[j], reaches[j - 1])) path = path.united(*bridge);
  }
  return path;
}

std::optional<QPainterPath> gooFans(const QRectF& card, const QRectF& pill, int rays, double radius, double blend,
                                    double tolerance) {
  const double k = blend;
  if (k <= 0 || isEmptyRect(pill) || rays <= 0) return std::nullopt;
  const std::size_t n = std::size_t(rays);
  const QPointF c = pill.center();
  const double longest = std::max(card.width(), card.height());
  const double reachLimit = std::max(pill.width(), pill.height()) / 2 + longest + k;
  const auto field = [&](QPointF p, double dA) { return smoothMin(dA, pillDistance(pill, p), k); };

  std::vector<std::optional<QPointF>> points(n);
  std::vector<double> dA(n, 0);

  const auto reach = [&](QPointF u) {
    double t = 0;
    double previous = 0;
    for (;;) {
      if (t >= reachLimit) return c + u * previous;
      const QPointF p = c + u * t;
      const double d = roundedBoxDistance(card, p, radius);
      if (d < -k) return p;
      const double g = field(p, d);
      if (g >= 0) break;
      previous = t;
      t += std::max(std::min(-g, d + k), 0.5);
    }
    double inside = previous;
    double outside = t;
    for (int i = 0; i < 4; ++i) {
      const double m = (inside + outside) / 2;
      const QPointF p = c + u * m;
      (field(p, roundedBoxDistance(card, p, radius)) >= 0 ? outside : inside) = m;
    }
    return c + u * inside;
  };
  const auto cast = [&](std::size_t i) {
    const double angle = double(i) / double(n) * 2 * std::numbers::pi;
    points[i] = reach(QPointF(std::cos(angle), std::sin(angle)));
    dA[i] = roundedBoxDistance(card, *points[i], radius);
  };
  const auto reachOf = [&](std::size_t i) {
    const double d = dA[i % n];
    return d < -k ? Reach::deep : d < k ? Reach::flowing : Reach::clear;
  };
  const auto skip = [&](std::size_t a, std::size_t e) {
    for (std::size_t i = a + 1; i < e; ++i)
      if (!points[i % n]) dA[i % n] = dA[a % n];
  };
  const auto refine = [&](auto& self, std::size_t a, std::size_t e) -> void {
    if (e - a < 2) return;
    const Reach ra = reachOf(a);
    const Reach re = reachOf(e);
    if (ra == re && ra != Reach::flowing) {
      skip(a, e);
      return;
    }
    const std::size_t m = (a + e) / 2;
    cast(m);
    if (ra == re && reachOf(m) == ra && lineDistance(*points[a % n], *points[e % n], *points[m]) <= tolerance) {
      skip(a, e);
      return;
    }
    self(self, a, m);
    self(self, m, e);
  };

  for (std::size_t i = 0; i < n; i += 4) cast(i);
  for (std::size_t i = 0; i < n; i += 4) refine(refine, i, std::min(i + 4, n));

  std::vector<bool> near(n);
  bool anyNear = false;
  for (std::size_t i = 0; i < n; ++i) anyNear |= (near[i] = dA[i] < k);
  if (!anyNear) return std::nullopt;

  std::size_t start = 0;
  for (std::size_t i = 0; i < n; ++i)
    if (!near[i]) {
      start = i;
      break;
    }
  QPainterPath fans;
  fans.setFillRule(Qt::WindingFill);
  bool any = false;
  std::vector<std::size_t> run;
  const auto closeRun = [&] {
    if (run.size() >= 2) {
      std::vector<QPointF> kept;
      for (std::size_t j = 0; j < run.size(); ++j) {
        const std::size_t i = run[j];
        if (!points[i]) continue;
        const bool inner = j != 0 && j + 1 != run.size();
        if (inner && dA[i] < -k && dA[run[j - 1]] < -k && dA[run[j + 1]] < -k) continue;
        kept.push_back(*points[i]);
      }
      std::vector<QPointF> polygon{c};
      for (QPointF p : simplifyPolyline(kept, tolerance)) polygon.push_back(p);
      fans = any ? fans.united(polygonPath(polygon)) : polygonPath(polygon);
      any = true;
    }
    run.clear();
  };
  for (std::size_t j = 0; j <= n; ++j) {
    const std::size_t i = (start + j) % n;
    if (near[i]) run.push_back(i);
    else closeRun();
  }
  closeRun();
  if (!any) return std::nullopt;
  return fans;
}

QPainterPath gooMerge(const QRectF& card, const QRectF& pill, bool coarse, double cornerRadius, double blend) {
  QPainterPath cardPath = roundedSuperellipsePath(card, cornerRadius);
  const QPainterPath pillOutline = pillPath(pill);
  if (gooSwallowDepth(card, pill, cornerRadius, blend) >= 0) return cardPath;
  if (gooSwallowDepth(pill, card, shorterSide(pill) / 2, blend) >= 0) return pillOutline;
  const auto fans = gooFans(card, pill, coarse ? 64 : 128, cornerRadius, blend, coarse ? 0.15 : 0.05);
  if (fans) {
    cardPath.setFillRule(Qt::WindingFill);
    cardPath.addPath(pillOutline);
    return cardPath.united(*fans);
  }
  return cardPath.united(pillOutline);
}

std::vector<QPointF> simplifyPolyline(const std::vector<QPointF>& points, double tolerance) {
  if (points.size() < 3) return points;
  std::vector<bool> chosen(points.size(), false);
  chosen.front() = chosen.back() = true;
  // An explicit stack: long runs would nest deeply.
  std::vector<std::pair<std::size_t, std::size_t>> spans{{0, points.size() - 1}};
  while (!spans.empty()) {
    const auto [first, last] = spans.back();
    spans.pop_back();
    double largest = 0;
    std::optional<std::size_t> index;
    for (std::size_t i = first + 1; i < last; ++i) {
      const double d = lineDistance(points[first], points[last], points[i]);
      if (d > largest) {
        largest = d;
        index = i;
      }
    }
    if (index && largest > tolerance) {
      chosen[*index] = true;
      spans.emplace_back(first, *index);
      spans.emplace_back(*index, last);
    }
  }
  std::vector<QPointF> kept;
  for (std::size_t i = 0; i < points.size(); ++i)
    if (chosen[i]) kept.push_back(points[i]);
  return kept;
}

}  // namespace brisel
