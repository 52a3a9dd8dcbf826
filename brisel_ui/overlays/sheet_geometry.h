#pragma once

// Where the side sheet, the form sheet and the sheet handle sit. Plain geometry, shared by the
// sheet widgets and their tests.

#include <QMarginsF>
#include <QRectF>
#include <QSizeF>
#include <optional>

namespace brisel::sheet {

// The side sheet's panel width for a window `mediaWidth` wide: 0.4 of it within 360 … 560.
double sideSheetWidth(double mediaWidth);

// The panel inside an area of `size`: min(sheetWidth, width) wide, full height, entering from
// the right edge as `progress` runs from 0 to 1.
QRectF sideSheetRect(QSizeF size, double sheetWidth, double progress);

// What the panel covers, as insets of the area (right = the panel's width).
QMarginsF sideSheetOccupiedInsets(QSizeF panelSize);

// The side sheet's progress: the route value through standard-decelerate, linear while the
// user drags it.
double sideSheetProgress(double routeValue, bool gestureActive);

// The form sheet card inside a (safe) area: 40 from every edge, the bottom 40 above the
// keyboard inset, at most 440 × 720, as wide as allowed, centred in what is left.
inline constexpr double kFormSheetMargin = 40;
inline constexpr double kFormSheetMaxWidth = 440;
inline constexpr double kFormSheetMaxHeight = 720;
inline constexpr double kFormSheetRadius = 34;
// The card's height is the content's preferred height when given, else as tall as allowed.
QRectF formSheetRect(QRectF area, double bottomInset, std::optional<double> contentHeight = std::nullopt);

// The drag handle: a 28 × 4 bar of radius 2, centred, 6 below the top edge of the sheet.
inline constexpr QSizeF kHandleSize{28, 4};
inline constexpr double kHandleRadius = 2;
inline constexpr double kHandleTopGap = 6;
// The gap a sheet body keeps above its content instead of a handle, and below it.
inline constexpr double kHandleBodyGap = 10;
QRectF handleRect(double sheetWidth);

// A top corner of a bottom sheet: the display's radius (28 when it reports none), at most 38.
double sheetCornerRadius(std::optional<double> displayRadius);

// The overhang lift moves its child up by the overhang (none or no value: no lift).
inline double overhangLift(std::optional<double> overhang) { return overhang ? -*overhang : 0.0; }

}  // namespace brisel::sheet
