#include "brisel_ui/text/input_decorator.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QTextOption>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "brisel_ui/shapes/rounded_superellipse.h"
#include "brisel_ui/text/text_field_support.h"

namespace brisel {

namespace {

constexpr double kBelowGap = 4;
constexpr double kCounterGap = 16;
// The lines of `hint` wrapped at `width`, at most `maxLines` of them, the last one elided when
// more would follow.
QStringList hintLinesOf(const QString& hint, const QFont& font, double width, std::optional<int> maxLines) {
  QString text = hint;
  text.replace(QLatin1Char('\n'), QChar::LineSeparator);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  QTextLayout layout(text, font);
  layout.setTextOption(option);
  layout.beginLayout();
  std::vector<std::pair<int, int>> ranges;
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(std::max(1.0, width));
    ranges.emplace_back(line.textStart(), line.textLength());
  }
  layout.endLayout();
  const auto shown = [&](QString part) {
    part.replace(QChar::LineSeparator, QLatin1Char(' '));
    return part.trimmed();
  };
  const int limit = maxLines ? std::max(1, *maxLines) : int(ranges.size());
  QStringList lines;
  for (int i = 0; i < int(ranges.size()) && i < limit; ++i) {
    if (i == limit - 1 && int(ranges.size()) > limit) {
      lines << QFontMetricsF(font).elidedText(shown(text.mid(ranges[i].first)), Qt::ElideRight, width);
      break;
    }
    lines << shown(text.mid(ranges[i].first, ranges[i].second));
  }
  return lines;
}

const AppInputBorder* asApp(const InputBorder& border) { return std::get_if<AppInputBorder>(&border); }

bool hasSide(const InputBorder& border) {
  const AppInputBorder* app = asApp(border);
  return app && app->borderSide.width > 0;
}

}  // namespace

SizeConstraints SizeConstraints::tight(std::optional<double> width, std::optional<double> height) {
  return {width.value_or(0), width, height.value_or(0), height};
}

InputDecoration withThemeDefaults(InputDecoration d, const InputDecorationThemeData& theme) {
  if (!d.contentPadding) d.contentPadding = theme.contentPadding;
  if (!d.filled) d.filled = theme.filled;
  if (!d.fillColor) d.fillColor = theme.fillColor;
  if (!d.hoverColor) d.hoverColor = theme.hoverColor;
  if (!d.border) d.border = theme.border;
  if (!d.enabledBorder) d.enabledBorder = theme.enabledBorder;
  if (!d.disabledBorder) d.disabledBorder = theme.disabledBorder;
  if (!d.focusedBorder) d.focusedBorder = theme.focusedBorder;
  if (!d.errorBorder) d.errorBorder = theme.errorBorder;
  if (!d.focusedErrorBorder) d.focusedErrorBorder = theme.focusedErrorBorder;
  d.isDense = d.isDense.value_or(false);
  d.isCollapsed = d.isCollapsed.value_or(false);
  return d;
}

QMarginsF defaultContentPadding(bool collapsed, bool dense, bool filled, bool appBorder) {
  if (collapsed) return {};
  if (appBorder) return dense ? QMarginsF(12, 16, 12, 8) : QMarginsF(12, 20, 12, 12);
  const double v = dense ? 4 : 8;
  const double h = filled ? 12 : 0;
  return {h, v, h, v};
}

InputBorder resolveInputBorder(const InputDecoration& d, InputStates states, const ColorScheme& scheme) {
  const bool hasError = d.errorText.has_value();
  const std::optional<InputBorder>& chosen = !d.enabled        ? (hasError ? d.errorBorder : d.disabledBorder)
                                             : states.focused ? (hasError ? d.focusedErrorBorder : d.focusedBorder)
                                                              : (hasError ? d.errorBorder : d.enabledBorder);
  if (chosen) return *chosen;
  const InputBorder base = d.border.value_or(InputBorder{AppInputBorder{}});
  const AppInputBorder* app = asApp(base);
  if (!app) return NoInputBorder{};
  if (app->borderSide.width <= 0) return base;

  const bool filled = d.filled.value_or(false);
  const bool focusedEnabled = states.focused && d.enabled;
  Color color;
  if (!d.enabled) {
    color = scheme.onSurface.withOpacity(filled ? 0.38 : 0.12);
  } else if (!hasError) {
    color = focusedEnabled   ? scheme.primary
            : states.hovering ? scheme.onSurface
            : filled          ? scheme.onSurfaceVariant
                              : scheme.outline;
  } else {
    color = states.hovering ? (focusedEnabled ? scheme.error : scheme.onErrorContainer) : scheme.error;
  }
  AppInputBorder result = *app;
  result.borderSide.color = color;
  result.borderSide.width = focusedEnabled ? 2 : 1;
  return result;
}

InputDecoratorMetrics inputDecoratorMetrics(const InputDecoration& d, double densityY, std::optional<bool> centred) {
  const bool collapsed = d.isCollapsed.value_or(false);
  const bool dense = d.isDense.value_or(false);
  const bool filled = d.filled.value_or(false);
  const InputBorder border = d.border.value_or(InputBorder{AppInputBorder{}});
  const bool appBorder = asApp(border) != nullptr;

  InputDecoratorMetrics m;
  m.sideExtra = collapsed || (!appBorder && !filled) ? 0 : 4;
  const QMarginsF insets = d.contentPadding.value_or(defaultContentPadding(collapsed, dense, filled, appBorder));
  m.insets = insets;
  const double dy = collapsed ? 0 : densityY * 4;
  double top = insets.top();
  double bottom = insets.bottom();
  if (centred.value_or(appBorder)) {
    top = bottom = (insets.top() + insets.bottom() + dy) / 2;
  } else {
    top += dy / 2;
    bottom += dy / 2;
  }
  m.rowPadding = QMarginsF(d.hasPrefixIcon ? 4 : insets.left() + m.sideExtra, std::max(0.0, top),
                           d.hasSuffixIcon ? 4 : insets.right() + m.sideExtra, std::max(0.0, bottom));
  m.minHeight = collapsed || dense ? 0 : 48;
  return m;
}

InputBorder lerpInputBorder(const InputBorder& a, const InputBorder& b, double t) {
  const AppInputBorder* from = asApp(a);
  const AppInputBorder* to = asApp(b);
  if (!from || !to) return b;
  AppInputBorder r = *to;
  r.borderSide.color = Color::lerp(from->borderSide.color, to->borderSide.color, t);
  r.borderSide.width = from->borderSide.width + (to->borderSide.width - from->borderSide.width) * t;
  r.borderRadius = from->borderRadius + (to->borderRadius - from->borderRadius) * t;
  return r;
}

void paintInputContainer(QPainter& painter, const QRectF& rect, const InputBorder& border, std::optional<Color> fill,
                         std::optional<Color> hover) {
  const AppInputBorder* app = asApp(border);
  const double radius = app ? app->borderRadius : 0;
  const auto outline = [&](const QRectF& r) {
    QPainterPath path;
    if (radius <= 0)
      path.addRect(r);
    else
      path = roundedSuperellipsePath(r, std::min(radius, std::min(r.width(), r.height()) / 2));
    return path;
  };
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  if (fill) {
    const Color color = hover ? Color::alphaBlend(*hover, *fill) : *fill;
    painter.fillPath(outline(rect), color.toQColor());
  }
  if (hasSide(border)) {
    const BorderSide& side = app->borderSide;
    // The stroke straddles the inset outline: -1 keeps it inside, 1 outside.
    const double shift = side.width / 2 * side.strokeAlign;
    const QRectF line = rect.adjusted(-shift, -shift, shift, shift);
    painter.setPen(QPen(side.color.toQColor(), side.width));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(outline(line));
  }
  painter.restore();
}

InputDecorator::InputDecorator(const InputDecoration& decoration, const InputDecorationThemeData& theme)
    : _decoration(withThemeDefaults(decoration, theme)) {}

InputBorder InputDecorator::border(const ColorScheme& scheme) const {
  return resolveInputBorder(_decoration, {.focused = isFocused, .hovering = isHovering}, scheme);
}

QStringList InputDecorator::hintLines(double width) const {
  if (!_decoration.hintText || _decoration.hintText->isEmpty()) return {};
  return hintLinesOf(*_decoration.hintText, baseFont, width, _decoration.hintMaxLines);
}

double InputDecorator::hintHeightAt(double width) const {
  if (!_decoration.hintText || _decoration.hintText->isEmpty()) return 0;
  // Laid out on every layout of the field, also while typing: one line needs no layout.
  if (_decoration.hintMaxLines == 1) return firstLineHeight;
  const qsizetype lines = hintLines(width).size();
  if (lines == 0) return 0;
  return firstLineHeight + double(lines - 1) * QFontMetricsF(baseFont).height();
}

InputDecorator::Layout InputDecorator::layout(double w) const {
  Layout l;
  const InputDecoration& d = _decoration;
  const InputDecoratorMetrics m = inputDecoratorMetrics(d, densityY, textAlignVertical);
  // The row's width comes first: how many lines the text takes depends on it.
  const double iconMin = 48 + densityY * 4;
  const auto iconWidth = [&](QWidget* icon, const std::optional<SizeConstraints>& c) {
    double width = std::max<double>(iconMin, icon->sizeHint().width());
    if (c) {
      width = std::max(c->minWidth, double(icon->sizeHint().width()));
      if (c->maxWidth) width = std::min(width, *c->maxWidth);
    }
    return width;
  };
  const QFontMetricsF affixMetrics(baseFont);
  double rowWidth = w - m.rowPadding.left() - m.rowPadding.right();
  if (prefixIcon) rowWidth -= iconWidth(prefixIcon, d.prefixIconConstraints);
  if (suffixIcon) rowWidth -= iconWidth(suffixIcon, d.suffixIconConstraints);
  if (d.prefixText) rowWidth -= std::ceil(affixMetrics.horizontalAdvance(*d.prefixText));
  if (d.suffixText) rowWidth -= std::ceil(affixMetrics.horizontalAdvance(*d.suffixText));
  const double lineHeight = childHeight(std::max(0.0, rowWidth));
  // The hint stands under the input and the row fits the taller of the two.
  const double hintHeight = hintHeightAt(std::max(0.0, rowWidth - 2 * detail::kLineMargin));
  const double stackHeight = std::max(lineHeight, hintHeight);
  double boxHeight = std::max(m.minHeight, stackHeight + m.rowPadding.top() + m.rowPadding.bottom());
  if (fixedBoxHeight) boxHeight = *fixedBoxHeight;
  if (d.constraints) {
    boxHeight = std::max(boxHeight, d.constraints->minHeight);
    if (d.constraints->maxHeight) boxHeight = std::min(boxHeight, *d.constraints->maxHeight);
  }
  l.box = QRectF(0, 0, w, boxHeight);

  double left = 0;
  double right = w;
  if (prefixIcon) {
    const double iw = iconWidth(prefixIcon, d.prefixIconConstraints);
    l.prefixIcon = QRectF(0, 0, iw, boxHeight);
    left = iw;
  }
  if (suffixIcon) {
    const double iw = iconWidth(suffixIcon, d.suffixIconConstraints);
    l.suffixIcon = QRectF(w - iw, 0, iw, boxHeight);
    right = w - iw;
  }
  left += m.rowPadding.left();
  right -= m.rowPadding.right();
  const double rowTop = m.rowPadding.top();
  const double rowHeight = std::max(0.0, boxHeight - m.rowPadding.top() - m.rowPadding.bottom());
  // A text of several lines starts at the top of the row; the affixes stay on its first line.
  const double childTop = rowTop + std::max(0.0, (rowHeight - stackHeight) / 2);
  const double firstLine = firstLineHeight;
  const QFontMetricsF& metrics = affixMetrics;
  if (d.prefixText) {
    const double tw = std::ceil(metrics.horizontalAdvance(*d.prefixText));
    l.prefixText = QRectF(left, childTop, tw, firstLine);
    left += tw;
  }
  if (d.suffixText) {
    const double tw = std::ceil(metrics.horizontalAdvance(*d.suffixText));
    l.suffixText = QRectF(right - tw, childTop, tw, firstLine);
    right -= tw;
  }
  l.child = QRectF(left, childTop, std::max(0.0, right - left), lineHeight);
  l.hint = QRectF(left + detail::kLineMargin, childTop, std::max(0.0, right - left - 2 * detail::kLineMargin), hintHeight);
  l.height = boxHeight;
  if (direction == Qt::RightToLeft) {
    // Laid out from the start edge; mirrored, so the prefix stands at the right.
    for (QRectF* r : {&l.child, &l.hint, &l.prefixIcon, &l.suffixIcon, &l.prefixText, &l.suffixText})
      if (!r->isNull()) r->moveLeft(w - r->right());
  }
  const bool counter = d.counterText && !d.counterText->isEmpty();
  if (d.errorText || counter) {
    l.below = QRectF(m.insets.left() + m.sideExtra, boxHeight + kBelowGap, 0, footnoteLineHeight);
    l.below.setRight(w - m.insets.right() - m.sideExtra);
    const qsizetype errorLines = errorLinesOf(l.below).size();
    l.below.setHeight(footnoteLineHeight * double(std::max<qsizetype>(1, errorLines)));
    l.height += kBelowGap + l.below.height();
  }
  return l;
}

QRectF InputDecorator::errorRectOf(const QRectF& below) const {
  const InputDecoration& d = _decoration;
  QRectF rect = below;
  if (!d.counterText || d.counterText->isEmpty()) return rect;
  const double cw = std::ceil(QFontMetricsF(footnoteFont).horizontalAdvance(*d.counterText));
  if (direction == Qt::RightToLeft) {
    rect.setLeft(rect.left() + cw + kCounterGap);
  } else {
    rect.setRight(rect.right() - cw - kCounterGap);
  }
  return rect;
}

// One line with an ellipsis unless the decoration allows more.
QStringList InputDecorator::errorLinesOf(const QRectF& below) const {
  const InputDecoration& d = _decoration;
  if (!d.errorText || d.errorText->isEmpty()) return {};
  const double width = std::max(1.0, errorRectOf(below).width());
  return hintLinesOf(*d.errorText, footnoteFont, width, d.errorMaxLines.value_or(1));
}


void InputDecorator::paint(QPainter& painter, const Layout& l, const Motion& motion, const ColorScheme& s) const {
  const InputDecoration& d = _decoration;
  const bool enabled = d.enabled;
  const bool filled = d.filled.value_or(false);
  std::optional<Color> fill;
  std::optional<Color> hover;
  if (filled) {
    fill = d.fillColor.value_or(s.surfaceContainerHighest);
    if (isHovering && enabled) hover = d.hoverColor.value_or(s.onSurface.withOpacity(0.08));
  }
  painter.save();
  painter.setRenderHint(QPainter::TextAntialiasing);
  paintInputContainer(painter, l.box, motion.border, fill, hover);

  const QColor inputColor = (enabled ? s.onSurfaceVariant : s.onSurface.withOpacity(0.38)).toQColor();
  const QFont& font = baseFont;
  painter.setFont(font);
  painter.setPen(inputColor);
  // The hint shows while there is no text, the prefix and suffix once there is; each fades.
  if (const double hint = motion.hint; hint > 0 && d.hintText && !d.hintText->isEmpty()) {
    // Where the editors start their text: the first line where theirs stands, the others at
    // their line pitch.
    painter.setOpacity(hint);
    const double pitch = QFontMetricsF(font).height();
    const double padding = std::floor(std::max(0.0, firstLineHeight - pitch) / 2);
    const QStringList lines = hintLines(l.hint.width());
    for (int i = 0; i < int(lines.size()); ++i) {
      const QRectF line = i == 0 ? QRectF(l.hint.left(), l.hint.top(), l.hint.width(), firstLineHeight)
                                 : QRectF(l.hint.left(), l.hint.top() + padding + i * pitch, l.hint.width(), pitch);
      painter.drawText(line, Qt::AlignVCenter | (textAlign & Qt::AlignHorizontal_Mask), lines[i]);
    }
  }
  if (const double affix = motion.affix; affix > 0) {
    painter.setOpacity(affix);
    if (d.prefixText) painter.drawText(l.prefixText, Qt::AlignVCenter | Qt::AlignLeading, *d.prefixText);
    if (d.suffixText) painter.drawText(l.suffixText, Qt::AlignVCenter | Qt::AlignTrailing, *d.suffixText);
  }
  painter.setOpacity(1);

  if (l.below.isEmpty()) return painter.restore();
  painter.setFont(footnoteFont);
  const QFontMetricsF metrics(footnoteFont);
  if (d.counterText && !d.counterText->isEmpty()) {
    const double cw = std::ceil(metrics.horizontalAdvance(*d.counterText));
    const bool rtl = direction == Qt::RightToLeft;
    const QRectF counterRect(rtl ? l.below.left() : l.below.right() - cw, l.below.top(), cw, footnoteLineHeight);
    painter.setPen(d.counterColor.value_or(enabled ? s.onSurfaceVariant : s.onSurface.withOpacity(0.38)).toQColor());
    painter.drawText(counterRect, Qt::AlignTop | Qt::AlignTrailing, *d.counterText);
  }
  if (const QStringList lines = errorLinesOf(l.below); !lines.isEmpty()) {
    const double v = motion.error;
    const QRectF errorRect = errorRectOf(l.below).translated(0, -(1 - v) * footnoteLineHeight / 4);
    painter.setOpacity(v);
    painter.setPen(s.error.toQColor());
    for (qsizetype i = 0; i < lines.size(); ++i) {
      const QRectF line(errorRect.left(), errorRect.top() + footnoteLineHeight * double(i), errorRect.width(),
                        footnoteLineHeight);
      painter.drawText(line, Qt::AlignTop | Qt::AlignLeading, lines[i]);
    }
    painter.setOpacity(1);
  }
  painter.restore();
}

InputDecorationThemeData filledInputThemeData(const ColorScheme& scheme, double borderRadius,
                                              std::optional<QMarginsF> contentPadding,
                                              std::optional<Color> fillColor, SurfaceLevel enclosing) {
  AppInputBorder quiet{.borderSide = {.width = 0}, .borderRadius = borderRadius};
  AppInputBorder focused{.borderSide = {.color = scheme.primary, .width = 2}, .borderRadius = borderRadius};
  AppInputBorder focusedError{.borderSide = {.color = scheme.error, .width = 2}, .borderRadius = borderRadius};
  const SurfaceLevel nested = enclosing == SurfaceLevel::page   ? SurfaceLevel::card
                              : enclosing == SurfaceLevel::card ? SurfaceLevel::block
                                                                : SurfaceLevel::inset;
  return {.contentPadding = contentPadding,
          .filled = true,
          .fillColor = fillColor.value_or(scheme.surfaceForLevel(nested)),
          .hoverColor = Color(0x00000000),
          .border = quiet,
          .enabledBorder = quiet,
          .disabledBorder = quiet,
          .focusedBorder = focused,
          .errorBorder = quiet,
          .focusedErrorBorder = focusedError};
}

}  // namespace brisel
