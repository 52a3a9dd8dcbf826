#include <algorithm>

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include "codeloom/renderer.h"

namespace korvel::codeloom {

namespace detail {

struct GutterLook {
  int dimmedAlpha = 120;
  QColor dimmedFallback = QColor::fromRgba(0xFF9E9E9E);
  double markerGrowth = 4;
  double chevronSpread = 0.22;
  double markerStroke = 0.1;
};
const GutterLook kGutterLook;

}  // namespace detail

QColor CodeFieldRenderer::codeColor() const {
  return _config.textStyle.color.value_or(rootColor(_config.theme).value_or(Qt::black));
}

QColor CodeFieldRenderer::backgroundColor() const { return rootBackground(_config.theme).value_or(Qt::white); }

void CodeFieldRenderer::paintGutter(QPainter& painter) {
  const GutterStyle& gutter = _config.gutterStyle;
  painter.fillRect(QRectF(0, 0, _gutterWidth, height()), gutter.backgroundColor.value_or(backgroundColor()));
  if (_visibleLines.empty() || _controller->lineCount() == 0) return;
  TextStyle style = gutter.textStyle ? *gutter.textStyle : _config.textStyle;
  if (!style.color) style.color = rootColor(_config.theme);
  const double fontSize = gutterFontSize();
  const QFont font = fontOf(style, style.fontFamily.value_or(_config.textStyle.fontFamily.value_or(kDefaultCodeFontFamily)),
                            fontSize);
  const QFontMetricsF metrics(font);
  const QColor strong = style.color.value_or(Qt::white);
  QColor dimmed = style.color ? *style.color : detail::kGutterLook.dimmedFallback;
  if (style.color) dimmed.setAlpha(detail::kGutterLook.dimmedAlpha);

  const TextSelection selection = _controller->selection();
  const std::int64_t firstSelected = _controller->lineOf(selection.start());
  std::int64_t lastSelected = _controller->lineOf(selection.end());
  if (!selection.isCollapsed() && lastSelected > firstSelected &&
      _controller->lineStart(lastSelected) == selection.end()) {
    --lastSelected;
  }
  painter.setFont(font);
  const double markerSize = fontSize + detail::kGutterLook.markerGrowth;
  const double markerX = _gutterWidth - (fontSize + 8) / 2;
  for (const std::int64_t line : _visibleLines) {
    if (line >= _controller->lineCount() || _layout.isHidden(line)) continue;
    const double top = screenY(_layout.lineTop(line));
    const QString number = QString::number(line + 1);
    const bool selected = line >= firstSelected && line <= lastSelected;
    painter.setPen(selected ? strong : dimmed);
    const double numberWidth = metrics.horizontalAdvance(number);
    const double numberTop = top + (_lineHeight - metrics.height()) / 2;
    painter.drawText(QPointF((_gutterWidth - numberWidth) / 2, numberTop + metrics.ascent()), number);
    const auto fold = foldAt(line);
    if (!fold || fold->startLine >= fold->endLine) continue;
    const double y = top + _lineHeight / 2;
    const double g = detail::kGutterLook.chevronSpread * markerSize;
    const double h = g / 2;
    QPainterPath chevron;
    if (fold->folded) {
      chevron.moveTo(markerX - h, y - g);
      chevron.lineTo(markerX + h, y);
      chevron.lineTo(markerX - h, y + g);
    } else {
      chevron.moveTo(markerX - g, y - h);
      chevron.lineTo(markerX, y + h);
      chevron.lineTo(markerX + g, y - h);
    }
    QPen pen(gutter.markerColor.value_or(selected ? strong : dimmed), markerSize * detail::kGutterLook.markerStroke);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(chevron);
    painter.restore();
  }
}

}  // namespace korvel::codeloom
