#include "brisel_ui/controls/corner_ribbon.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTransform>
#include <cmath>

namespace brisel {

namespace {

constexpr CornerRibbonStyle kRibbon;

// The band's transform: from a horizontal strip centred on the origin to its place across the
// corner, 45° down from the top edge towards the side.
QTransform bandTransform(double width, bool rightToLeft) {
  const double along = kRibbon.cornerOffset / std::sqrt(2.0);
  QTransform transform;
  if (rightToLeft) {
    transform.translate(along, along);
    transform.rotate(-45);
  } else {
    transform.translate(width - along, along);
    transform.rotate(45);
  }
  return transform;
}

// A strip long enough to run off both edges of the corner.
QRectF bandStrip() {
  const double length = 2 * kRibbon.cornerOffset + 4 * kRibbon.thickness;
  return {-length / 2, -kRibbon.thickness / 2, length, kRibbon.thickness};
}

}  // namespace

CornerRibbon::CornerRibbon(QString message, TextStyle textStyle, QWidget* parent)
    : QWidget(parent), _message(std::move(message)), _textStyle(std::move(textStyle)) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  setFocusPolicy(Qt::NoFocus);
}

void CornerRibbon::setMessage(const QString& message) {
  if (message == _message) return;
  _message = message;
  update();
}

QPolygonF CornerRibbon::bandPolygon() const {
  return bandTransform(width(), layoutDirection() == Qt::RightToLeft).map(QPolygonF(bandStrip()));
}

void CornerRibbon::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setClipRect(rect());
  painter.setTransform(bandTransform(width(), layoutDirection() == Qt::RightToLeft));
  const QRectF strip = bandStrip();
  // A soft shadow: a few widening, fading copies of the band below it.
  const int steps = 4;
  for (int i = steps; i >= 1; --i) {
    const double grow = kRibbon.shadowBlur * i / steps;
    QColor shade = kRibbon.shadowColor.toQColor();
    shade.setAlphaF(shade.alphaF() / (steps + 1));
    painter.fillRect(strip.adjusted(0, -grow / 2, 0, grow / 2).translated(0, grow / 3), shade);
  }
  painter.fillRect(strip, kRibbon.color.toQColor());
  TextStyle style = _textStyle;
  if (!style.color) style.color = Color(0xffffffff);
  painter.setFont(style.toFont());
  painter.setPen(style.color->toQColor());
  painter.drawText(strip, Qt::AlignCenter, _message);
}

void CornerRibbon::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LayoutDirectionChange) update();
  QWidget::changeEvent(event);
}

}  // namespace brisel
