#include "brisel_ui/core/snapshot.h"

#include <QMetaObject>
#include <QPainter>
#include <QWidget>
#include <utility>

namespace brisel {

QPixmap snapshotOf(QWidget& widget) {
  const QSize size = widget.size();
  if (size.isEmpty()) return {};
  widget.ensurePolished();
  const qreal ratio = widget.devicePixelRatioF();
  QPixmap picture(size * ratio);
  picture.setDevicePixelRatio(ratio);
  picture.fill(Qt::transparent);
  widget.render(&picture, {}, {}, QWidget::DrawChildren);
  return picture;
}

DeferredSnapshot::DeferredSnapshot(QWidget* owner, std::function<void()> take)
    : _owner(owner), _take(std::move(take)) {}

void DeferredSnapshot::request() {
  if (_pending || !_owner) return;
  _pending = true;
  QMetaObject::invokeMethod(
      _owner.data(),
      [this] {
        _pending = false;
        _take();
      },
      Qt::QueuedConnection);
}

}  // namespace brisel
