#pragma once

// Where an anchored popup goes in the overlay: three placements, margins of 16 around the
// unsafe areas, and a pin that keeps a placed popup's top-right corner still while its width
// changes (menus widen and narrow as submenus open).

#include <QMarginsF>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <memory>
#include <optional>

#include "platform/records/enums.h"

namespace brisel {

// overAnchorEnd: covers the anchor, right edges aligned; overAnchorStart: covers the anchor,
// left edges aligned; belowPoint: opens below a point, flipping above it when it does not fit
// and optionally keeping clear of an avoided region.
KORVEL_ENUM(PopupPlacement, overAnchorEnd, overAnchorStart, belowPoint)

// "PopupPlacement." and the value's name.
QString popupPlacementText(PopupPlacement placement);

namespace detail {

class PopupLayoutDelegate;

// The memo of one popup route; every delegate of that route shares it.
class PopupPin {
 public:
  // The pinned top-right corner, when `delegate` lays out like the recorded one and the
  // overlay has exactly the recorded size.
  std::optional<QPointF> positionFor(const PopupLayoutDelegate& delegate, QSizeF overlay) const;
  void remember(const PopupLayoutDelegate& delegate, QSizeF overlay, QPointF corner);

 private:
  struct Recorded;
  std::shared_ptr<const Recorded> _recorded;
};

class PopupLayoutDelegate {
 public:
  // `anchorRect` is in overlay coordinates (an empty rectangle for a point).
  PopupLayoutDelegate(QRectF anchorRect, QMarginsF insets, PopupPlacement placement, std::optional<QRectF> avoid,
                      std::shared_ptr<PopupPin> pin);

  QRectF anchorRect() const { return _anchorRect; }
  QMarginsF insets() const { return _insets; }
  PopupPlacement placement() const { return _placement; }
  const std::optional<QRectF>& avoid() const { return _avoid; }
  const std::shared_ptr<PopupPin>& pin() const { return _pin; }

  // The largest size the popup may take within `overlay` (its minimum is zero).
  QSizeF maxChildSize(QSizeF overlay) const;
  // The popup's top-left corner; records the pin on a fresh placement.
  QPointF childPosition(QSizeF overlay, QSizeF child) const;
  // False only for the same layout and the very same pin.
  bool shouldRelayout(const PopupLayoutDelegate& old) const;
  bool hasSameLayout(const PopupLayoutDelegate& other) const;

 private:
  QMarginsF margins() const;

  QRectF _anchorRect;
  QMarginsF _insets;
  PopupPlacement _placement;
  std::optional<QRectF> _avoid;
  std::shared_ptr<PopupPin> _pin;
};

}  // namespace detail
}  // namespace brisel
