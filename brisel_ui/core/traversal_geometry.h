#pragma once

// Choosing where an arrow key sends focus, from rectangles alone.

#include <QRectF>
#include <optional>
#include <span>

#include "platform/records/enums.h"

namespace brisel {

KORVEL_ENUM(TraversalDirection, up, right, down, left)

bool isVertical(TraversalDirection direction);
TraversalDirection opposite(TraversalDirection direction);

// The pick inside one focus scope: the nearest candidate beyond `target`'s edge whose span
// across the move overlaps target's (nearest centre along the move first); without one, the
// candidate beyond the edge whose nearer side is closest across the move. Returns an index
// into `candidates`.
std::optional<std::size_t> pickInScope(const QRectF& target, TraversalDirection direction,
                                       std::span<const QRectF> candidates);

// The pick of the page search, once the current scope has nothing: only candidates whose
// centre lies beyond `target`'s edge count. Those that overlap target's band win by the
// smallest gap (negative gaps count as 0), then the smallest offset of centres across the
// move. Without any in the band an up or down move picks nothing, while a left or right move
// takes the row whose centre is nearest, then the smallest gap.
std::optional<std::size_t> pickOnPage(const QRectF& target, TraversalDirection direction,
                                      std::span<const QRectF> candidates);

}  // namespace brisel
