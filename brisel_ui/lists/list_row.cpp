#include "brisel_ui/lists/list_row.h"

#include <algorithm>
#include <cmath>


namespace brisel {

namespace {

struct RowStyle {
  double leadingMinWidth = 24;
  double trailingMinSpan = 32;
  double iconHeight = 56;
};
constexpr RowStyle kListRow;

BoxConstraints withMaxHeight(BoxConstraints c, double maxHeight) {
  c.maxHeight = std::max(c.minHeight, std::min(c.maxHeight, maxHeight));
  return c;
}

BoxConstraints tightWidth(const BoxConstraints& c, double width) {
  const double w = std::clamp(width, c.minWidth, c.maxWidth);
  return {w, w, c.minHeight, c.maxHeight};
}

double verticalTotal(const QMarginsF& m) { return m.top() + m.bottom(); }
double horizontalTotal(const QMarginsF& m) { return m.left() + m.right(); }

}  // namespace

ListRowGeometry layoutListRow(const BoxConstraints& c, const ListRowParams& p, const std::optional<ListRowSlot>& leading,
                              const ListRowSlot& title, const std::optional<ListRowSlot>& subtitle,
                              const std::optional<ListRowSlot>& trailing) {
  const BoxConstraints inner = c.deflate(p.padding);
  const BoxConstraints loose = inner.loosen();
  const double W = loose.maxWidth;
  const double gap = p.titleGap + 2 * p.densityHorizontal;
  const BoxConstraints icon = withMaxHeight(loose, kListRow.iconHeight + 4 * p.densityVertical);
  const QSizeF leadingSize = leading ? leading->size(icon) : QSizeF(0, 0);
  const QSizeF trailingSize = trailing ? trailing->size(icon) : QSizeF(0, 0);
  const double titleStart = leading ? std::max(leadingSize.width(), kListRow.leadingMinWidth) + gap : 0;
  const double trailingSpan = trailing ? std::max(gap + trailingSize.width(), kListRow.trailingMinSpan) : 0;
  const BoxConstraints text = tightWidth(loose, W - titleStart - trailingSpan);
  const QSizeF titleSize = title.size(text);
  const double th = titleSize.height();
  const double textX = p.rightToLeft ? trailingSpan : titleStart;

  ListRowGeometry g;
  double rowHeight = 0;
  double titleY = 0;
  if (!subtitle) {
    rowHeight = std::max(p.minHeight, 2 * p.minVerticalPadding + th);
    titleY = (rowHeight - th) / 2;
  } else {
    const QSizeF subSize = subtitle->size(text);
    const double sh = subSize.height();
    const double titleBaseline = title.baseline ? title.baseline(text).value_or(th) : th;
    const double subBaseline = subtitle->baseline ? subtitle->baseline(text).value_or(sh) : sh;
    const double targetTitleY = 32 - titleBaseline;
    const double targetSubY = 52 + 2 * p.densityVertical - subBaseline;
    const double halfOverlap = std::max(0.0, targetTitleY + th - targetSubY) / 2;
    const double idealTitleY = targetTitleY - halfOverlap;
    const double idealSubY = targetSubY + halfOverlap;
    double subY = 0;
    if (idealTitleY < p.minVerticalPadding || idealSubY + sh + p.minVerticalPadding > p.minHeight) {
      rowHeight = 2 * p.minVerticalPadding + th + sh;
      titleY = p.minVerticalPadding;
      subY = p.minVerticalPadding + th;
    } else {
      rowHeight = p.minHeight;
      titleY = idealTitleY;
      subY = idealSubY;
    }
    g.subtitle = QRectF(textX + p.padding.left(), subY + p.padding.top(), subSize.width(), sh);
  }
  g.title = QRectF(textX + p.padding.left(), titleY + p.padding.top(), titleSize.width(), th);
  if (title.baseline)
    if (const auto b = title.baseline(text)) g.baseline = *b + titleY + p.padding.top();

  const auto sideY = [&](double h) {
    return p.alignment == ListRowAlignment::top ? p.minVerticalPadding : (rowHeight - h) / 2;
  };
  if (leading) {
    const double x = p.rightToLeft ? W - leadingSize.width() : 0;
    g.leading = QRectF(QPointF(x + p.padding.left(), sideY(leadingSize.height()) + p.padding.top()), leadingSize);
  }
  if (trailing) {
    const double x = p.rightToLeft ? 0 : W - trailingSize.width();
    g.trailing = QRectF(QPointF(x + p.padding.left(), sideY(trailingSize.height()) + p.padding.top()), trailingSize);
  }
  const QSizeF content = inner.constrain({W, rowHeight});
  g.size = c.constrain(content + QSizeF(horizontalTotal(p.padding), verticalTotal(p.padding)));
  g.content = QRectF(QPointF(0, 0), g.size).marginsRemoved(p.padding);
  return g;
}

double listRowIntrinsicWidth(double height, bool maximum, const ListRowParams& p,
                             const std::optional<ListRowSlot>& leading, const ListRowSlot& title,
                             const std::optional<ListRowSlot>& subtitle, const std::optional<ListRowSlot>& trailing) {
  const double h = std::max(0.0, height - verticalTotal(p.padding));
  const auto width = [&](const ListRowSlot& slot) {
    const auto& f = maximum ? slot.maxIntrinsicWidth : slot.minIntrinsicWidth;
    return f ? f(h) : 0.0;
  };
  const double gap = p.titleGap + 2 * p.densityHorizontal;
  const double leadingPart = leading ? std::max(width(*leading), kListRow.leadingMinWidth) + gap : 0;
  const double textPart = std::max(width(title), subtitle ? width(*subtitle) : 0.0);
  const double trailingPart = trailing && trailing->maxIntrinsicWidth ? trailing->maxIntrinsicWidth(h) : 0;
  return leadingPart + textPart + trailingPart + horizontalTotal(p.padding);
}

double listRowIntrinsicHeight(double width, const ListRowParams& p, const ListRowSlot& title,
                              const std::optional<ListRowSlot>& subtitle) {
  const double w = std::max(0.0, width - horizontalTotal(p.padding));
  const auto height = [&](const ListRowSlot& slot) { return slot.minIntrinsicHeight ? slot.minIntrinsicHeight(w) : 0.0; };
  const double text = height(title) + (subtitle ? height(*subtitle) : 0.0);
  return std::max(p.minHeight, text + 2 * p.minVerticalPadding) + verticalTotal(p.padding);
}

}  // namespace brisel
