#pragma once

#include <QPointF>

#include <algorithm>
#include <cmath>

// Small numeric helpers that the motion, shape and painting code share.
namespace brisel {

inline double lerp(double a, double b, double t) { return a + (b - a) * t; }
inline QPointF lerp(QPointF a, QPointF b, double t) { return a + (b - a) * t; }

inline double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

// -1, 0 or 1.
inline double sign(double v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

inline bool nearZero(double v, double tolerance) { return v == 0 || std::abs(v) < tolerance; }

}  // namespace brisel
