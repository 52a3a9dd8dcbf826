#include "brisel_ui/text/input_decorator.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "brisel_ui/shapes/rounded_superellipse.h"

namespace brisel {

namespace {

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
