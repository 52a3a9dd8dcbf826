#include "brisel_ui/effects/blur.h"

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "brisel_ui/theme/box_shadow.h"

namespace brisel {

namespace {

// Box widths whose three passes approximate a Gaussian of sigma.
std::array<int, 3> boxesFor(double sigma) {
  const double ideal = std::sqrt(12 * sigma * sigma / 3 + 1);
  int lower = int(std::floor(ideal));
  if (lower % 2 == 0) --lower;
  const int upper = lower + 2;
  const double m = std::round((12 * sigma * sigma - 3 * lower * lower - 12 * lower - 9) / (-4 * lower - 4));
  std::array<int, 3> sizes{};
  for (int i = 0; i < 3; ++i) sizes[std::size_t(i)] = std::max(1, i < m ? lower : upper);
  return sizes;
}

// One running-sum box pass over `count` pixels `stride` apart, each channel separately.
void boxPass(const QRgb* in, QRgb* out, int count, int stride, int radius) {
  if (radius <= 0) {
    for (int i = 0; i < count; ++i) out[i * stride] = in[i * stride];
    return;
  }
  const int window = 2 * radius + 1;
  int sum[4] = {0, 0, 0, 0};
  const auto add = [&](int index, int sign) {
    if (index < 0 || index >= count) return;
    const QRgb p = in[index * stride];
    sum[0] += sign * qAlpha(p);
    sum[1] += sign * qRed(p);
    sum[2] += sign * qGreen(p);
    sum[3] += sign * qBlue(p);
  };
  for (int i = -radius; i < radius; ++i) add(i, 1);
  for (int i = 0; i < count; ++i) {
    add(i + radius, 1);
    out[i * stride] = qRgba(sum[1] / window, sum[2] / window, sum[3] / window, sum[0] / window);
    add(i - radius, -1);
  }
}

}  // namespace

void blurImage(QImage& image, double sigma) {
  if (!(sigma > 0) || image.isNull()) return;
  if (image.format() != QImage::Format_ARGB32_Premultiplied)
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  const int w = image.width();
  const int h = image.height();
  std::vector<QRgb> buffer(std::size_t(std::max(w, h)));
  std::vector<QRgb> scratch(std::size_t(std::max(w, h)));
  for (int box : boxesFor(sigma)) {
    const int radius = (box - 1) / 2;
    for (int y = 0; y < h; ++y) {
      auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
      boxPass(line, buffer.data(), w, 1, radius);
      std::copy(buffer.begin(), buffer.begin() + w, line);
    }
    auto* bits = reinterpret_cast<QRgb*>(image.bits());
    const int stride = int(image.bytesPerLine() / 4);
    for (int x = 0; x < w; ++x) {
      for (int y = 0; y < h; ++y) scratch[std::size_t(y)] = bits[y * stride + x];
      boxPass(scratch.data(), buffer.data(), h, 1, radius);
      for (int y = 0; y < h; ++y) bits[y * stride + x] = buffer[std::size_t(y)];
    }
  }
}

void paintBlurredPath(QPainter& painter, const QPainterPath& path, Color color, double blurRadius) {
  const double sigma = BoxShadow::blurSigma(blurRadius);
  if (sigma <= 0) {
    painter.fillPath(path, color.toQColor());
    return;
  }
  const double scale = std::max(1.0, std::sqrt(std::abs(painter.deviceTransform().determinant())));
  const double margin = std::ceil(3 * sigma);
  const QRectF area = path.boundingRect().adjusted(-margin, -margin, margin, margin);
  QImage layer(int(std::ceil(area.width() * scale)), int(std::ceil(area.height() * scale)),
               QImage::Format_ARGB32_Premultiplied);
  if (layer.isNull()) return;
  layer.fill(Qt::transparent);
  {
    QPainter lp(&layer);
    lp.setRenderHint(QPainter::Antialiasing);
    lp.scale(scale, scale);
    lp.translate(-area.topLeft());
    lp.fillPath(path, color.toQColor());
  }
  blurImage(layer, sigma * scale);
  painter.drawImage(QRectF(area.topLeft(), QSizeF(layer.width() / scale, layer.height() / scale)), layer);
}

}  // namespace brisel
