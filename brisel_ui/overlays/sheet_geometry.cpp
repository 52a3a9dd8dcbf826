#include "brisel_ui/overlays/sheet_geometry.h"

#include <algorithm>

#include "brisel_ui/motion/curves.h"

namespace brisel::sheet {

double sideSheetWidth(double mediaWidth) { return std::clamp(0.4 * mediaWidth, 360.0, 560.0); }

QRectF sideSheetRect(QSizeF size, double sheetWidth, double progress) {
  const double w = std::max(0.0, std::min(sheetWidth, size.width()));
  return {size.width() - w * progress, 0, w, size.height()};
}

QMarginsF sideSheetOccupiedInsets(QSizeF panelSize) { return {0, 0, panelSize.width(), 0}; }

double sideSheetProgress(double routeValue, bool gestureActive) {
  return gestureActive ? routeValue : curves::kStandardDecelerate.transform(routeValue);
}

QRectF formSheetRect(QRectF area, double bottomInset, std::optional<double> contentHeight) {
  const QRectF room = area.adjusted(kFormSheetMargin, kFormSheetMargin, -kFormSheetMargin,
                                    -(kFormSheetMargin + std::max(0.0, bottomInset)));
  const double w = std::clamp(room.width(), 0.0, kFormSheetMaxWidth);
  const double maxH = std::clamp(room.height(), 0.0, kFormSheetMaxHeight);
  const double h = contentHeight ? std::clamp(*contentHeight, 0.0, maxH) : maxH;
  const QPointF c = room.center();
  return {c.x() - w / 2, c.y() - h / 2, w, h};
}

QRectF handleRect(double sheetWidth) {
  return {(sheetWidth - kHandleSize.width()) / 2, kHandleTopGap, kHandleSize.width(), kHandleSize.height()};
}

double sheetCornerRadius(std::optional<double> displayRadius) {
  return std::min(displayRadius.value_or(28.0), 38.0);
}

}  // namespace brisel::sheet
