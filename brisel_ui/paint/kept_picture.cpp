#include "brisel_ui/paint/kept_picture.h"

#include <QPainter>
#include <cmath>

namespace brisel::detail {

namespace {

// Pictures up to this many device pixels are kept; larger ones (cards, sheets) would hold more
// memory than their few repaints save.
constexpr qint64 kKeptPixels = 512 * 512;

}  // namespace

bool drawKeptPicture(QPainter& painter, QSize size, bool fresh, QImage& image,
                     const std::function<void(QPainter&)>& paint) {
  const QTransform& world = painter.worldTransform();
  if (!painter.device() || world.type() > QTransform::TxTranslate || world.dx() != std::round(world.dx()) ||
      world.dy() != std::round(world.dy()))
    return false;
  const double dpr = painter.device()->devicePixelRatioF();
  const QSize pixels = (QSizeF(size) * dpr).toSize();
  if (pixels.isEmpty() || qint64(pixels.width()) * pixels.height() > kKeptPixels) return false;
  if (!fresh || image.size() != pixels || image.devicePixelRatio() != dpr) {
    image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHints(painter.renderHints());
    paint(p);
  }
  painter.drawImage(QPointF(0, 0), image);
  return true;
}

}  // namespace brisel::detail
