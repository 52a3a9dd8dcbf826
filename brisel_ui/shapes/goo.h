#pragma once

// Goo: outlines that melt neighbouring shapes into one, from signed distance fields (distance
// to a rounded box, negative inside) joined by a polynomial smooth minimum.
//
// A row of pills gets bridges between same-row neighbours whose reach grows with a press
// lift; a card and a pill merge by rays cast from the pill's centre.

#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <optional>
#include <vector>

namespace brisel {

// The radius is first limited to half the shorter side.
double roundedBoxDistance(const QRectF& rect, QPointF point, double radius);
// A rounded box whose radius is half its shorter side.
double pillDistance(const QRectF& rect, QPointF point);
// Polynomial smooth minimum of blend width k.
double smoothMin(double a, double b, double k);
// Distance from r to the infinite line through p and q; |r − p| when p and q coincide.
double lineDistance(QPointF p, QPointF q, QPointF r);

// Minus the largest signed distance of the corners of `inner` from `outer` (a rounded box of
// `radius`), minus `blend`: 0 or more when `inner` lies at least `blend` deep inside.
double gooSwallowDepth(const QRectF& outer, const QRectF& inner, double radius, double blend);

// One pane under a goo surface: its rectangle in the surface and how far a press lifts it.
struct GooEntry {
  double lift = 0;
  QRectF rect;
  friend bool operator==(const GooEntry&, const GooEntry&) = default;
};

// Empty rectangles dropped; rows top to bottom (an entry joins the row when its centre lies
// within half the smaller height of the row's last entry), each row left to right.
std::vector<GooEntry> orderGooRows(std::vector<GooEntry> entries);

// Reach of each adjacent pair of ordered entries: 8 + 8 × the larger lift when they share a
// row, else 0.
std::vector<double> gooReaches(const std::vector<GooEntry>& ordered);

inline constexpr double kGooRestReach = 8;

// Where the glass glow sits: on the entry with the largest lift (the first of equals),
// relative to `origin`.
struct GooGlow {
  QPointF center;
  double radius = 0;
  double intensity = 0;
};
std::optional<GooGlow> gooGlowOf(const std::vector<GooEntry>& ordered, QPointF origin);

// The bridge between pill a (left) and pill b (right) of blend width k, when their cap centres
// are in order and the gap between them is under k.
std::optional<QPainterPath> gooBridge(const QRectF& a, const QRectF& b, double k);

// Every rect as a pill, united with the bridges of adjacent pairs (reaches[j − 1] between
// rects j − 1 and j).
QPainterPath gooRowPath(const std::vector<QRectF>& rects, const std::vector<double>& reaches);

// The goo union of a card (rounded superellipse of `cornerRadius`) and a pill. Either alone
// when it swallows the other by `blend`; `coarse` casts 64 rays at tolerance 0.15, else 128
// at 0.05.
QPainterPath gooMerge(const QRectF& card, const QRectF& pill, bool coarse, double cornerRadius, double blend);

// The fans of rays from the pill's centre that reach into the blend zone of the card; none
// when no ray comes near.
std::optional<QPainterPath> gooFans(const QRectF& card, const QRectF& pill, int rays, double radius, double blend,
                                    double tolerance);

// Ramer–Douglas–Peucker: the points kept, in input order.
std::vector<QPointF> simplifyPolyline(const std::vector<QPointF>& points, double tolerance);

}  // namespace brisel
