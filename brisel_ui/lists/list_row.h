#pragma once

#include <QMarginsF>
#include <QRectF>
#include <functional>
#include <optional>

#include "brisel_ui/controls/card_surface.h"
#include "platform/records/enums.h"

namespace brisel {

KORVEL_ENUM(ListRowAlignment, center, top)

// One slot of a row as the layout sees it: its size under constraints and, for text, the
// distance of its baseline from its top.
struct ListRowSlot {
  std::function<QSizeF(const BoxConstraints&)> size;
  std::function<std::optional<double>(const BoxConstraints&)> baseline;
  // Intrinsic widths at a height, for the row's own intrinsic width.
  std::function<double(double height)> minIntrinsicWidth;
  std::function<double(double height)> maxIntrinsicWidth;
  std::function<double(double width)> minIntrinsicHeight;
};

struct ListRowParams {
  QMarginsF padding;
  double densityHorizontal = 0;
  double densityVertical = 0;
  bool rightToLeft = false;
  double titleGap = 16;
  double minVerticalPadding = 0;
  double minHeight = 0;
  ListRowAlignment alignment = ListRowAlignment::center;
};

// Where the slots of a row go, in the row's coordinates (padding included).
struct ListRowGeometry {
  QSizeF size;
  QRectF content;
  std::optional<QRectF> leading;
  QRectF title;
  std::optional<QRectF> subtitle;
  std::optional<QRectF> trailing;
  // From the row's top; none when the title has no baseline.
  std::optional<double> baseline;
};

// The four-slot row: the title (and subtitle) on fixed baselines when they fit the minimum
// height, stacked compactly when they do not; leading and trailing at the ends, centred or
// at the top; mirrored right to left.
ListRowGeometry layoutListRow(const BoxConstraints& constraints, const ListRowParams& params,
                              const std::optional<ListRowSlot>& leading, const ListRowSlot& title,
                              const std::optional<ListRowSlot>& subtitle, const std::optional<ListRowSlot>& trailing);
double listRowIntrinsicWidth(double height, bool maximum, const ListRowParams& params,
                             const std::optional<ListRowSlot>& leading, const ListRowSlot& title,
                             const std::optional<ListRowSlot>& subtitle, const std::optional<ListRowSlot>& trailing);
double listRowIntrinsicHeight(double width, const ListRowParams& params, const ListRowSlot& title,
                              const std::optional<ListRowSlot>& subtitle);

}  // namespace brisel
