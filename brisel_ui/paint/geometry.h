#pragma once

#include <QRectF>
#include <QSizeF>

namespace brisel {

// Exact equality of sizes. QSizeF's own == is fuzzy, and a size that moved by a hair must still
// count as a change to whoever depends on it.
inline bool sameSize(const QSizeF& a, const QSizeF& b) { return a.width() == b.width() && a.height() == b.height(); }

// `r` grown by `by` on every side.
inline QRectF grown(const QRectF& r, double by) { return r.adjusted(-by, -by, by, by); }

}  // namespace brisel
