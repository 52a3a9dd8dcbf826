#pragma once

// The pure geometry a glass pane is drawn from, shared by a shader path (as numbers) and the
// canvas path (as paths and gradients): corner octants, the polar profile of an outline, the
// goo block of merged blobs, and the light profile of a rim.

#include <QPainterPath>
#include <QSizeF>
#include <array>
#include <utility>

#include "brisel_ui/glass/liquid_glass_style.h"

class QPainter;

namespace brisel::detail {

struct RimBand {
  double depth;
  double lit;
  double width;
};

// Nine touching bands inward from the edge, ending 5 pixels in.
inline constexpr std::array<RimBand, 9> kRimBands{{{0, 1.0, 1.0 / 3},
                                                   {1.0 / 3, 0.7, 1.0 / 3},
                                                   {2.0 / 3, 0.47, 1.0 / 3},
                                                   {1, 0.18, 2.0 / 3},
                                                   {5.0 / 3, 0.12, 2.0 / 3},
                                                   {7.0 / 3, 0.085, 2.0 / 3},
                                                   {3, 0.065, 2.0 / 3},
                                                   {11.0 / 3, 0.045, 2.0 / 3},
                                                   {13.0 / 3, 0.035, 2.0 / 3}}};

// Points of the rim light, in corner radii from the middle of the side (`along`) and the top
// (`down`).
struct RimPoint {
  double along;
  double down;
  double lit;
};
inline constexpr std::array<RimPoint, 6> kRimPoints{{{1.53, 0.0, 0.68},
                                                     {1.0, 0.0, 0.48},
                                                     {0.3, 0.3, 0.38},
                                                     {0.0, 1.0, 0.17},
                                                     {0.0, 1.5, 0.07},
                                                     {0.0, 2.0, 0.03}}};

using RimEntry = std::pair<double, double>;

// n, joint x, joint y, radius of the side along x, the same along y, then both centres.
std::array<double, 12> cornerPair(double halfWidth, double halfHeight, double r);
// `cornerPair` of each corner's radius, top-left first, clockwise.
std::array<double, 48> cornerUniforms(QSizeF size, const CornerRadii& radii);
// Distance of the outline from `centre` in each of 64 directions.
std::array<double, 64> outlineProfile(const QPainterPath& path, QPointF centre);
std::array<double, 68> gooUniforms(const LiquidGlassGoo& goo);

double rimRadius(QSizeF size, double r);
// (angle, lit) from the top edge's direction (0) to the side's (π/2).
std::array<RimEntry, 8> rimProfile(QSizeF size, double r);
// (stop, lit) around the whole pane, for a sweep gradient from angle 0.
std::array<RimEntry, 29> rimStops(QSizeF size, double r);
std::array<double, 40> rimShineUniforms(const LiquidGlassRim& rim, QSizeF size, double cornerRadius);
// The nine lit rings inside the edge, added onto what lies below.
void paintRimLight(QPainter& painter, const LiquidGlassRim& rim, const QRectF& rect, double cornerRadius);

// (stop, alpha) of the dark outline's horizontal gradient across `rect`.
std::array<RimEntry, 6> rimOutlineStops(const LiquidGlassRim& rim, const QRectF& rect, double cornerRadius);

// The rounded superellipse with every side moved in by `by` and every radius reduced by it.
QPainterPath shrunkSuperellipse(const QRectF& rect, const CornerRadii& radii, double by);

}  // namespace brisel::detail
