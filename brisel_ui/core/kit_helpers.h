#pragma once

// Small pieces the kit's larger components lean on.

#include <QObject>
#include <QPointF>
#include <QSize>
#include <functional>
#include <optional>
#include <QPointer>
#include <QRect>

#include "brisel_ui/shapes/rounded_superellipse.h"
#include "brisel_ui/core/kit_scopes.h"
#include "brisel_ui/core/scope.h"

class QColor;
class QImage;
class QPainter;
class QPainterPath;
class QWidget;

namespace brisel {

// The height `widget` asks for at `width`: its height for that width when it has one, else its
// size hint's; 0 without a widget.
int heightForWidthOf(const QWidget* widget, int width);

// Makes `child` the only content of `owner` held in `slot`: the old content is deleted, the new
// one reparented, placed over `geometry` when given, and shown or hidden. Setting the content it
// already holds does nothing and answers false.
bool adoptChild(QWidget* owner, QPointer<QWidget>& slot, QWidget* child, std::optional<QRect> geometry,
                bool visible = true);

// Qt hands a hidden widget its pending resize, as when it is grabbed, with its updates switched
// off, and switches only that widget back on: children made during that event would never
// paint. Lifts that passing switch from `parent` while children are made under it.
class ChildrenPaintGuard final {
 public:
  explicit ChildrenPaintGuard(QWidget* parent);
  ~ChildrenPaintGuard();
  ChildrenPaintGuard(const ChildrenPaintGuard&) = delete;
  ChildrenPaintGuard& operator=(const ChildrenPaintGuard&) = delete;

 private:
  QWidget* _lifted = nullptr;
};

// `path` filled in `color` and softened by about `blur` at its edge, in an image that covers
// the path grown by the blur; `origin` receives where the image's top left lies in the path's
// coordinates.
QImage softShape(const QPainterPath& path, double blur, const QColor& color, QPointF* origin);

// The shadow under the frame of a container transform at route progress `value`: black at
// 0.4 × value, softened by `blur`, moved down by `offset`, and only outside the frame's
// rounded superellipse. Nothing at a value of 0 or less.
void paintZoomFrameShadow(QPainter& painter, const QRectF& frame, double cornerRadius, double blur, double offset,
                          double value);

// Where a label's top goes in a box `height` tall so that the middle of its capitals sits at
// the box's centre: (height + capHeight) / 2 − its alphabetic baseline.
inline double capCenteredTop(double height, double capHeight, double baseline) {
  return (height + capHeight) / 2 - baseline;
}

// Tells `onChange` the size of a widget once after the frame in which it changed; equal sizes
// report nothing. A child object of the widget.
class SizeReporter final : public QObject {
 public:
  SizeReporter(QWidget* widget, std::function<void(QSize)> onChange);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* _widget;
  std::function<void(QSize)> _onChange;
  std::optional<QSize> _reported;
  bool _pending = false;
};

// Marks the subtree of a raised surface (a sheet, a side sheet): popups opened in it know
// they open over an elevated surface. Its readers never refresh because of it.
class ElevatedSurfaceScope final : public InheritedValue<ElevatedSurfaceScope, bool, NeverNotify> {
 public:
  explicit ElevatedSurfaceScope(QWidget* host) : InheritedValue(host, true) {}
};

// Looked up without following it.
inline bool inElevatedSurface(const QWidget* widget) {
  return ScopeBase::nearest<ElevatedSurfaceScope>(widget) != nullptr;
}

// The corners of a decorated list row: rounded by 24 at the top of the first row of a group
// and at the bottom of the last, square elsewhere.
CornerRadii decorationRowRadii(std::optional<ItemPosition> position);
// A separator goes under every row but the last of its group and a dragged copy.
bool decorationRowShowsSeparator(std::optional<ItemPosition> position, bool isDragProxy);

}  // namespace brisel
