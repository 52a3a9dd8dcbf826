#include "brisel_ui/widgets/list_row.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <utility>

#include "brisel_ui/theme/text_style.h"
#include "brisel_ui/theme/theme_data.h"
#include "brisel_ui/widgets/scope.h"
#include "brisel_ui/widgets/theme.h"

namespace brisel {

namespace {

struct RowStyle {
  double leadingMinWidth = 24;
  double trailingMinSpan = 32;
  double iconHeight = 56;
};
constexpr RowStyle kRow;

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

// Text laid out at a width: its lines, their height and the first line's baseline.
struct TextBlock {
  double width = 0;
  double height = 0;
  double baseline = 0;
};

TextBlock measureText(const QString& text, const TextStyle& style, double maxWidth) {
  const QFont font = style.toFont();
  const QFontMetricsF metrics(font);
  const double line = style.lineHeight().value_or(metrics.lineSpacing());
  QTextLayout layout(text, font);
  layout.beginLayout();
  int lines = 0;
  double widest = 0;
  for (;;) {
    QTextLine l = layout.createLine();
    if (!l.isValid()) break;
    l.setLineWidth(std::isfinite(maxWidth) ? std::max(0.0, maxWidth) : 1e6);
    widest = std::max(widest, l.naturalTextWidth());
    ++lines;
  }
  layout.endLayout();
  lines = std::max(lines, 1);
  return {widest, lines * line, (line - metrics.ascent() - metrics.descent()) / 2 + metrics.ascent()};
}

}  // namespace

ListRowGeometry layoutListRow(const BoxConstraints& c, const ListRowParams& p, const std::optional<ListRowSlot>& leading,
                              const ListRowSlot& title, const std::optional<ListRowSlot>& subtitle,
                              const std::optional<ListRowSlot>& trailing) {
  const BoxConstraints inner = c.deflate(p.padding);
  const BoxConstraints loose = inner.loosen();
  const double W = loose.maxWidth;
  const double gap = p.titleGap + 2 * p.densityHorizontal;
  const BoxConstraints icon = withMaxHeight(loose, kRow.iconHeight + 4 * p.densityVertical);
  const QSizeF leadingSize = leading ? leading->size(icon) : QSizeF(0, 0);
  const QSizeF trailingSize = trailing ? trailing->size(icon) : QSizeF(0, 0);
  const double titleStart = leading ? std::max(leadingSize.width(), kRow.leadingMinWidth) + gap : 0;
  const double trailingSpan = trailing ? std::max(gap + trailingSize.width(), kRow.trailingMinSpan) : 0;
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
  const double leadingPart = leading ? std::max(width(*leading), kRow.leadingMinWidth) + gap : 0;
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

struct ListRow::Private {
  QString title;
  QString subtitle;
  QWidget* leading = nullptr;
  QWidget* trailing = nullptr;
  ListRowParams params;
  std::optional<double> titleGap;
  ScopeWatcher* watcher = nullptr;
  ThemeDataPtr theme;
  ListRowGeometry geometry;

  TextStyle titleStyle() const {
    TextStyle s = resolveAppTextStyle(AppTextStyle::body, *theme);
    s.color = theme->colorScheme().onSurface;
    return s;
  }
  TextStyle subtitleStyle() const {
    TextStyle s = resolveAppTextStyle(AppTextStyle::subheadline, *theme);
    s.color = theme->colorScheme().onSurfaceVariant;
    return s;
  }
  static ListRowSlot textSlot(const QString& text, const TextStyle& style) {
    ListRowSlot slot;
    slot.size = [text, style](const BoxConstraints& c) {
      const TextBlock b = measureText(text, style, c.maxWidth);
      return c.constrain({c.maxWidth < BoxConstraints::kInfinity ? c.maxWidth : b.width, b.height});
    };
    slot.baseline = [text, style](const BoxConstraints& c) -> std::optional<double> {
      return measureText(text, style, c.maxWidth).baseline;
    };
    slot.minIntrinsicWidth = [text, style](double) { return measureText(text, style, 1e6).width; };
    slot.maxIntrinsicWidth = slot.minIntrinsicWidth;
    slot.minIntrinsicHeight = [text, style](double w) { return measureText(text, style, w).height; };
    return slot;
  }
  static std::optional<ListRowSlot> widgetSlot(QWidget* w) {
    if (!w) return std::nullopt;
    ListRowSlot slot;
    slot.size = [w](const BoxConstraints& c) { return c.constrain(QSizeF(w->sizeHint())); };
    slot.minIntrinsicWidth = [w](double) { return double(w->sizeHint().width()); };
    slot.maxIntrinsicWidth = slot.minIntrinsicWidth;
    return slot;
  }
  ListRowGeometry layout(const BoxConstraints& c, bool rtl) {
    ListRowParams p = params;
    p.rightToLeft = rtl;
    p.titleGap = titleGap.value_or(16);
    p.padding = QMarginsF(std::max(0.0, p.padding.left()), std::max(0.0, p.padding.top()),
                          std::max(0.0, p.padding.right()), std::max(0.0, p.padding.bottom()));
    return layoutListRow(c, p, widgetSlot(leading), textSlot(title, titleStyle()),
                         subtitle.isEmpty() ? std::nullopt : std::optional(textSlot(subtitle, subtitleStyle())),
                         widgetSlot(trailing));
  }
};

ListRow::ListRow(QWidget* parent) : QWidget(parent), d(std::make_unique<Private>()) {
  d->watcher = new ScopeWatcher(this, [this] {
    d->theme = Theme::dataOf(*d->watcher);
    updateGeometry();
    resizeEvent(nullptr);
    update();
  });
  d->watcher->refreshNow();
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

ListRow::~ListRow() = default;

void ListRow::setTitle(const QString& title) {
  if (d->title == title) return;
  d->title = title;
  updateGeometry();
  resizeEvent(nullptr);
}
void ListRow::setSubtitle(const QString& subtitle) {
  if (d->subtitle == subtitle) return;
  d->subtitle = subtitle;
  updateGeometry();
  resizeEvent(nullptr);
}
void ListRow::setLeading(QWidget* leading) {
  if (d->leading == leading) return;
  delete d->leading;
  d->leading = leading;
  if (leading) {
    leading->setParent(this);
    leading->show();
  }
  updateGeometry();
  resizeEvent(nullptr);
}
void ListRow::setTrailing(QWidget* trailing) {
  if (d->trailing == trailing) return;
  delete d->trailing;
  d->trailing = trailing;
  if (trailing) {
    trailing->setParent(this);
    trailing->show();
  }
  updateGeometry();
  resizeEvent(nullptr);
}
QWidget* ListRow::takeTrailing() {
  QWidget* taken = std::exchange(d->trailing, nullptr);
  if (taken) taken->setParent(nullptr);
  updateGeometry();
  resizeEvent(nullptr);
  return taken;
}
QWidget* ListRow::leading() const { return d->leading; }
QWidget* ListRow::trailing() const { return d->trailing; }

#define KORVEL_ROW_SETTER(name, field, type)   \
  void ListRow::name(type value) {             \
    if (d->field == value) return;             \
    d->field = value;                          \
    updateGeometry();                          \
    resizeEvent(nullptr);                      \
  }
KORVEL_ROW_SETTER(setPadding, params.padding, const QMarginsF&)
KORVEL_ROW_SETTER(setTitleGap, titleGap, std::optional<double>)
KORVEL_ROW_SETTER(setMinVerticalPadding, params.minVerticalPadding, double)
KORVEL_ROW_SETTER(setMinHeight, params.minHeight, double)
KORVEL_ROW_SETTER(setAlignment, params.alignment, ListRowAlignment)
#undef KORVEL_ROW_SETTER

const ListRowGeometry& ListRow::geometryNow() const { return d->geometry; }

bool ListRow::hitsRow(QPointF position) const {
  const QRectF& r = d->geometry.content;
  return position.x() >= r.left() && position.y() >= r.top() && position.x() < r.right() && position.y() < r.bottom();
}

QSize ListRow::sizeHint() const {
  const double w = std::max(0.0, listRowIntrinsicWidth(0, true, d->params, Private::widgetSlot(d->leading),
                                                       Private::textSlot(d->title, d->titleStyle()), std::nullopt,
                                                       Private::widgetSlot(d->trailing)));
  return {int(std::ceil(w)), heightForWidth(int(std::ceil(w)))};
}

int ListRow::heightForWidth(int width) const {
  const BoxConstraints c{0, double(width), 0, BoxConstraints::kInfinity};
  return int(std::ceil(d->layout(c, layoutDirection() == Qt::RightToLeft).size.height()));
}

void ListRow::resizeEvent(QResizeEvent*) {
  d->geometry = d->layout(BoxConstraints::tight(size()), layoutDirection() == Qt::RightToLeft);
  if (d->leading && d->geometry.leading) d->leading->setGeometry(d->geometry.leading->toAlignedRect());
  if (d->trailing && d->geometry.trailing) d->trailing->setGeometry(d->geometry.trailing->toAlignedRect());
  update();
}

bool ListRow::event(QEvent* event) {
  // A slot widget whose size hint changed asks for a new layout.
  if (event->type() == QEvent::LayoutRequest) {
    updateGeometry();
    resizeEvent(nullptr);
  }
  return QWidget::event(event);
}

void ListRow::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LayoutDirectionChange) resizeEvent(nullptr);
  QWidget::changeEvent(event);
}

void ListRow::mousePressEvent(QMouseEvent* event) {
  // Presses in the padding strip belong to whatever lies under the row.
  if (!hitsRow(event->position())) event->ignore();
  else QWidget::mousePressEvent(event);
}

void ListRow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const auto draw = [&](const QString& text, const TextStyle& style, const QRectF& rect) {
    painter.setFont(style.toFont());
    painter.setPen(style.color.value_or(Color(0xFF000000)).toQColor());
    const Qt::Alignment align = (layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop;
    painter.drawText(rect, int(align) | Qt::TextWordWrap, text);
  };
  draw(d->title, d->titleStyle(), d->geometry.title);
  if (d->geometry.subtitle) draw(d->subtitle, d->subtitleStyle(), *d->geometry.subtitle);
}

}  // namespace brisel
