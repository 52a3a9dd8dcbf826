#include "brisel_ui/navigation/scaffold_frame.h"

#include <algorithm>

namespace brisel {

double scaffoldBarHeight(bool compact) { return compact ? 48 : 72; }

ScaffoldFrameLayout scaffoldFrameLayout(QSizeF size, const ViewPadding& view, std::optional<double> barHeight,
                                        std::optional<bool> avoidsKeyboard) {
  const bool avoids = avoidsKeyboard.value_or(true);
  ScaffoldFrameLayout layout;
  layout.barArea = barHeight ? view.top + *barHeight : 0;
  layout.body = view;
  if (barHeight) layout.body.top = 0;
  if (avoids) {
    layout.body.bottom = std::max(0.0, view.bottom - view.bottomInset);
    layout.body.bottomInset = 0;
  }
  if (barHeight) layout.body.top = layout.barArea;
  const double bottom = avoids ? size.height() - view.bottomInset : size.height();
  layout.bodyRect = QRectF(0, 0, size.width(), std::max(0.0, bottom));
  if (barHeight) layout.barRect = QRectF(0, 0, size.width(), std::min(layout.barArea, size.height()));
  return layout;
}

double windowControlsClearance(QSizeF controls, double leftPadding, bool opaqueRoute, bool firstRoute,
                               bool rootNavigator) {
  if (!(controls.width() > 0) || !(controls.height() > 0)) return leftPadding;
  if (opaqueRoute && !firstRoute && rootNavigator) return std::max(leftPadding, controls.width());
  return leftPadding;
}

std::optional<double> focusClearOffset(double offset, double minExtent, double maxExtent, double barBottom,
                                       double focusedTop, double scrollableTop, bool reversed) {
  const double overlap = barBottom - focusedTop;
  if (!(overlap > 0) || scrollableTop >= barBottom) return std::nullopt;
  return std::clamp(reversed ? offset + overlap : offset - overlap, minExtent, maxExtent);
}

}  // namespace brisel
