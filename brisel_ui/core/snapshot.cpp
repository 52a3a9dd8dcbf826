#include "brisel_ui/core/snapshot.h"

#include <QPainter>
#include <QWidget>

namespace brisel {

QPixmap snapshotOf(QWidget& widget, QSize size) {
  if (size.isEmpty()) return {};
  if (widget.size() != size) widget.resize(size);
  widget.ensurePolished();
  const qreal ratio = widget.devicePixelRatioF();
  QPixmap picture(size * ratio);
  picture.setDevicePixelRatio(ratio);
  picture.fill(Qt::transparent);
  widget.render(&picture, {}, {}, QWidget::DrawChildren);
  return picture;
}

}  // namespace brisel
