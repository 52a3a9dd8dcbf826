#include "brisel_ui/overlays/popup_layout.h"

#include <algorithm>

namespace brisel {

namespace {

constexpr double kMargin = 16;
// How far an over-anchor popup starts above its anchor, and the gap a below-point popup
// keeps from an avoided region.
constexpr double kGap = 8;

}  // namespace

QString popupPlacementText(PopupPlacement placement) {
  return QStringLiteral("PopupPlacement.") + QLatin1String(korvel::records::enumName(placement).data(), qsizetype(korvel::records::enumName(placement).size()));
}

namespace detail {

struct PopupPin::Recorded {
  QRectF anchorRect;
  QMarginsF insets;
  PopupPlacement placement;
  std::optional<QRectF> avoid;
  QSizeF overlay;
  QPointF corner;
};

std::optional<QPointF> PopupPin::positionFor(const PopupLayoutDelegate& delegate, QSizeF overlay) const {
  if (!_recorded || _recorded->overlay != overlay) return std::nullopt;
  const Recorded& r = *_recorded;
  const bool same = r.anchorRect == delegate.anchorRect() && r.insets == delegate.insets() &&
                    r.placement == delegate.placement() && r.avoid == delegate.avoid();
  return same ? std::optional(r.corner) : std::nullopt;
}

void PopupPin::remember(const PopupLayoutDelegate& delegate, QSizeF overlay, QPointF corner) {
  // Only the layout of the delegate matters to later look-ups, so a copy of it is kept.
  _recorded = std::make_shared<Recorded>(Recorded{delegate.anchorRect(), delegate.insets(), delegate.placement(),
                                                  delegate.avoid(), overlay, corner});
}

PopupLayoutDelegate::PopupLayoutDelegate(QRectF anchorRect, QMarginsF insets, PopupPlacement placement,
                                         std::optional<QRectF> avoid, std::shared_ptr<PopupPin> pin)
    : _anchorRect(anchorRect),
      _insets(insets),
      _placement(placement),
      _avoid(avoid),
      _pin(pin ? std::move(pin) : std::make_shared<PopupPin>()) {}

QMarginsF PopupLayoutDelegate::margins() const { return _insets + QMarginsF(kMargin, kMargin, kMargin, kMargin); }

QSizeF PopupLayoutDelegate::maxChildSize(QSizeF overlay) const {
  const QMarginsF m = margins();
  return {std::max(0.0, overlay.width() - m.left() - m.right()),
          std::max(0.0, overlay.height() - m.top() - m.bottom())};
}

QPointF PopupLayoutDelegate::childPosition(QSizeF overlay, QSizeF child) const {
  const QMarginsF m = margins();
  const double bottomLimit = overlay.height() - m.bottom() - child.height();
  const std::optional<QPointF> pinned = _pin->positionFor(*this, overlay);

  double x0 = 0;
  double y0 = 0;
  if (pinned) {
    x0 = pinned->x() - child.width();
    y0 = pinned->y();
  } else {
    switch (_placement) {
      case PopupPlacement::overAnchorEnd:
        x0 = _anchorRect.right() - child.width();
        y0 = _anchorRect.top() - kGap;
        break;
      case PopupPlacement::overAnchorStart:
        x0 = _anchorRect.left();
        y0 = _anchorRect.top() - kGap;
        break;
      case PopupPlacement::belowPoint:
        x0 = _anchorRect.left();
        if (_avoid && _avoid->top() - kGap - child.height() >= m.top()) {
          y0 = _avoid->top() - kGap - child.height();
        } else if (_avoid && _avoid->bottom() + kGap <= bottomLimit) {
          y0 = _avoid->bottom() + kGap;
        } else {
          y0 = _anchorRect.bottom();
          if (_anchorRect.bottom() > bottomLimit && _anchorRect.top() - child.height() >= m.top())
            y0 = _anchorRect.top() - child.height();
        }
        break;
    }
  }

  // An over-anchor popup whose anchor sits high may rise into the margin, never above the insets.
  const double topLimit = _placement == PopupPlacement::belowPoint
                              ? m.top()
                              : std::max(_insets.top(), std::min(m.top(), y0));
  const double x = std::clamp(x0, m.left(), std::max(m.left(), overlay.width() - m.right() - child.width()));
  const double y = std::clamp(y0, topLimit, std::max(topLimit, bottomLimit));
  if (!pinned) _pin->remember(*this, overlay, {x + child.width(), y});
  return {x, y};
}

bool PopupLayoutDelegate::hasSameLayout(const PopupLayoutDelegate& other) const {
  return _anchorRect == other._anchorRect && _insets == other._insets && _placement == other._placement &&
         _avoid == other._avoid;
}

bool PopupLayoutDelegate::shouldRelayout(const PopupLayoutDelegate& old) const {
  return !(hasSameLayout(old) && _pin == old._pin);
}

}  // namespace detail
}  // namespace brisel
