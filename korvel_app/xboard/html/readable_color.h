#pragma once

// Text colours kept readable on the panel's backgrounds (WCAG 2 contrast).

#include <QColor>

namespace korvel::xboard::html {

// `source` drawn over `backdrop` (source-over).
QColor compositeOver(const QColor& source, const QColor& backdrop);
// The contrast of `foreground` composited over `background` against `background`.
double contrastRatioOver(const QColor& foreground, const QColor& background);
// `foreground` when it reaches 4.5; else the nearest lightness of its hue that reaches 4.6 (the
// darker on a tie); else black or white.
QColor ensureReadableColor(const QColor& foreground, const QColor& background);
// `grey` lightened or darkened along its hue until a shape drawn in it (a control's outline)
// stands out from `background`: 3:1, with a margin for its antialiased edge.
QColor ensureShapeColor(const QColor& grey, const QColor& background);

}  // namespace korvel::xboard::html
