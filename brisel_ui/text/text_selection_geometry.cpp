#include "brisel_ui/text/text_selection_geometry.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

namespace brisel {

namespace {

constexpr double kEdge = 8;
constexpr double kCaretGap = 4;
constexpr double kMaxPopup = 400;
constexpr double kHandleWidth = 16.5;
constexpr double kHandleExtra = 13.5;
constexpr double kKnobRadius = 8.25;
constexpr double kLabelPadding = 32;

}  // namespace

QSizeF CaretPopupLayout::maxChildSize(QSizeF available) const {
  const double width = std::clamp(available.width() - insets.left() - insets.right() - 2 * kEdge, 0.0, kMaxPopup);
  const double below = available.height() - insets.bottom() - kEdge - (caretRect.bottom() + kCaretGap);
  const double above = caretRect.top() - kCaretGap - (insets.top() + kEdge);
  return {width, std::clamp(std::max(below, above), 0.0, kMaxPopup)};
}

QPointF CaretPopupLayout::childPosition(QSizeF overlay, QSizeF child) const {
  const double bottomLine = overlay.height() - insets.bottom() - kEdge;
  const double topLine = insets.top() + kEdge;
  double y = caretRect.bottom() + kCaretGap;
  if (child.height() > bottomLine - y && bottomLine - y < caretRect.top() - kCaretGap - topLine)
    y = caretRect.top() - kCaretGap - child.height();
  const double left = insets.left() + kEdge;
  const double x = std::clamp(caretRect.left(), left, std::max(left, overlay.width() - insets.right() - kEdge - child.width()));
  return {x, std::clamp(y, topLine, std::max(topLine, bottomLine - child.height()))};
}

QSizeF selectionHandleSize(double lineHeight) { return {kHandleWidth, lineHeight + kHandleExtra}; }

QPointF selectionHandleAnchor(SelectionHandleType type, double lineHeight) {
  const QSizeF size = selectionHandleSize(lineHeight);
  switch (type) {
    case SelectionHandleType::left: return {size.width() / 2, size.height()};
    case SelectionHandleType::right: return {size.width() / 2, lineHeight};
    case SelectionHandleType::collapsed: break;
  }
  return {size.width() / 2, lineHeight + kHandleExtra / 2};
}

void paintSelectionHandle(QPainter& painter, SelectionHandleType type, double lineHeight, Color color) {
  if (type == SelectionHandleType::collapsed) return;
  const QSizeF size = selectionHandleSize(lineHeight);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  if (type == SelectionHandleType::right) {
    painter.translate(size.width() / 2, size.height() / 2);
    painter.rotate(180);
    painter.translate(-size.width() / 2, -size.height() / 2);
  }
  // A soft shadow under the knob: rings of falling alpha stand in for the blur.
  for (int i = 4; i >= 1; --i) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 0x4D / (i + 1)));
    painter.drawEllipse(QPointF(kKnobRadius, kKnobRadius + 2), kKnobRadius + i, kKnobRadius + i);
  }
  painter.setPen(QPen(color.toQColor(), 2, Qt::SolidLine, Qt::RoundCap));
  painter.drawLine(QPointF(kKnobRadius, kKnobRadius), QPointF(kKnobRadius, size.height() - 1));
  painter.setPen(Qt::NoPen);
  painter.setBrush(color.toQColor());
  painter.drawEllipse(QPointF(kKnobRadius, kKnobRadius), kKnobRadius, kKnobRadius);
  painter.restore();
}

double loupeTarget(double gestureX, double screenWidth) {
  constexpr double kSide = 65.5;
  return std::clamp(gestureX, kSide, std::max(screenWidth - kSide, kSide));
}

LoupeGeometry loupeGeometry(const QRectF& caret, double grow, double x) {
  constexpr QSizeF kGrown(115, 85);
  constexpr double kLift = 75;
  const double b = std::min(grow, 1.0);
  const QSizeF size(caret.width() + (kGrown.width() - caret.width()) * grow,
                    caret.height() + (kGrown.height() - caret.height()) * grow);
  const QPointF centre(caret.center().x() + (x - caret.center().x()) * b, caret.center().y() - kLift * b);
  return {QRectF(centre.x() - size.width() / 2, centre.y() - size.height() / 2, size.width(), size.height()),
          std::min(2 * grow, 1.0), QPointF(0, kLift * b)};
}

std::vector<double> editMenuLabelWidths(const QStringList& labels, const QFont& font) {
  std::vector<double> widths;
  widths.reserve(labels.size());
  for (const QString& label : labels) {
    QTextLayout layout(label, font);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    double width = 0;
    if (line.isValid()) {
      line.setLineWidth(1e7);
      width = line.naturalTextWidth();
    }
    layout.endLayout();
    widths.push_back(std::ceil(width) + kLabelPadding);
  }
  return widths;
}

}  // namespace brisel
