#pragma once

// Geometry of the pieces around selected text: a popup placed at the caret, the selection
// handles, and the widths of the edit menu's labels.

#include <QMarginsF>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QStringList>
#include <vector>

#include "brisel_ui/colour/color.h"

class QFont;
class QPainter;

namespace brisel {

// A popup (the code editor's completion list) placed at the caret: below it when it fits or
// there is more room below, else above; 8 from every inset edge, 4 from the caret, at most
// 400 × 400.
struct CaretPopupLayout {
  QRectF caretRect;
  QMarginsF insets;

  // The most the popup may take inside an overlay of `available`.
  QSizeF maxChildSize(QSizeF available) const;
  QPointF childPosition(QSizeF overlay, QSizeF child) const;
  bool operator==(const CaretPopupLayout&) const = default;
};

enum class SelectionHandleType { left, right, collapsed };

// The box of a selection handle for a line of height `lineHeight`.
QSizeF selectionHandleSize(double lineHeight);
// The point of that box placed on the selection point.
QPointF selectionHandleAnchor(SelectionHandleType type, double lineHeight);
// Paints a handle into its box: a knob at the top with a stem down, turned upside down for the
// right handle; nothing for a collapsed one.
void paintSelectionHandle(QPainter& painter, SelectionHandleType type, double lineHeight, Color color);

// The loupe over text being dragged (the code editor's; desktop text fields show none).
struct LoupeGeometry {
  QRectF lens;
  double opacity = 1;
  // Where the lens looks, from its centre: the text around the caret while it floats above.
  QPointF focalOffset;
};
inline constexpr double kLoupeMagnification = 1.25;
// The loupe's horizontal target: the gesture's x kept 65.5 from the screen's sides.
double loupeTarget(double gestureX, double screenWidth);
// The lens at growth `grow` (0 on the caret, 1 grown, briefly above 1 when it overshoots) and
// horizontal position `x`.
LoupeGeometry loupeGeometry(const QRectF& caret, double grow, double x);

// The width of each edit menu row: its label's width rounded up, plus 32.
std::vector<double> editMenuLabelWidths(const QStringList& labels, const QFont& font);

}  // namespace brisel
