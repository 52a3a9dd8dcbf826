#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <array>

namespace brisel {

// Exact equality of sizes. QSizeF's own == is fuzzy, and a size that moved by a hair must still
// count as a change to whoever depends on it.
inline bool sameSize(const QSizeF& a, const QSizeF& b) { return a.width() == b.width() && a.height() == b.height(); }

// `r` grown by `by` on every side.
inline QRectF grown(const QRectF& r, double by) { return r.adjusted(-by, -by, by, by); }

// The four strips of `outer` around `inner` (above, below, left, right): what lies around a
// rectangle, filled or clipped without a path.
inline std::array<QRectF, 4> stripsAround(const QRectF& outer, const QRectF& inner) {
  return {QRectF(QPointF(outer.left(), outer.top()), QPointF(outer.right(), inner.top())),
          QRectF(QPointF(outer.left(), inner.bottom()), QPointF(outer.right(), outer.bottom())),
          QRectF(QPointF(outer.left(), inner.top()), QPointF(inner.left(), inner.bottom())),
          QRectF(QPointF(inner.right(), inner.top()), QPointF(outer.right(), inner.bottom()))};
}

}  // namespace brisel
