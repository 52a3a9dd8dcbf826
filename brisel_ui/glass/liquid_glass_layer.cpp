#include "brisel_ui/glass/liquid_glass_layer.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPen>
#include <algorithm>
#include <cmath>
#include <memory>

#include "brisel_ui/glass/liquid_glass_capture.h"
#include "brisel_ui/glass/liquid_glass_geometry.h"
#include "brisel_ui/colour/color_utils.h"

namespace brisel {

double BoxShadow::extent() const { return std::hypot(offset.x(), offset.y()) + spreadRadius + 2 * blurRadius; }

double shadowsExtent(const BoxShadows& shadows) {
  double extent = 0;
  for (const BoxShadow& s : shadows) extent = std::max(extent, s.extent());
  return extent;
}

const std::shared_ptr<const GlassProfile>& flatProfile() {
  static const auto block = std::make_shared<const GlassProfile>();
  return block;
}

const std::shared_ptr<const GlassGooBlock>& noGoo() {
  static const auto block = std::make_shared<const GlassGooBlock>();
  return block;
}

const GlassShineBlock& noShine() {
  static const GlassShineBlock block{};
  return block;
}

namespace detail {

namespace {

QColor fromFraction(double r, double g, double b, double a) {
  return QColor::fromRgbF(float(r), float(g), float(b), float(std::clamp(a, 0.0, 1.0)));
}

QColor whiteAt(double alpha) { return fromFraction(1, 1, 1, alpha); }

// Draws the part of the capture that a slot (offset x, offset y, scale x, scale y) puts
// under the pane.
void drawSlot(QPainter& painter, const QImage& capture, const QRectF& rect, const double* slot) {
  const double ox = slot[0], oy = slot[1], kx = slot[2], ky = slot[3];
  if (kx == 0 || ky == 0) return;
  const QRectF source(-ox / kx, -oy / ky, rect.width() / kx, rect.height() / ky);
  painter.drawImage(rect, capture, source);
}

}  // namespace

QPainterPath LiquidGlassLayer::shapePath() const { return path ? *path : roundedSuperellipsePath(rect, radii); }

std::array<double, 252> LiquidGlassLayer::shapeUniforms(const LiquidGlassStyle& s) const {
  std::array<double, 252> u{};
  // Indices below are those of the full list; the block starts at 29.
  auto at = [&u](std::size_t index) -> double& { return u[index - 29]; };
  at(29) = rect.width();
  at(30) = rect.height();
  at(31) = s.bezel;
  at(32) = s.blur;
  at(33) = radii.topLeft;
  at(34) = radii.topRight;
  at(35) = radii.bottomRight;
  at(36) = radii.bottomLeft;
  const auto corners = cornerUniforms(rect.size(), radii);
  std::copy(corners.begin(), corners.end(), &at(37));
  at(85) = s.refraction;
  at(86) = s.saturation;
  at(87) = s.brightness;
  at(88) = s.tint.red() / 255.0;
  at(89) = s.tint.green() / 255.0;
  at(90) = s.tint.blue() / 255.0;
  at(91) = s.tint.alpha() / 255.0;
  at(92) = s.highlight;
  at(93) = s.edgeWidth;
  at(94) = s.paramD;
  at(95) = glow.center.x();
  at(96) = glow.center.y();
  at(97) = glow.intensity;
  at(98) = s.tone;
  at(99) = glow.radius;
  at(100) = glow.bias;
  at(101) = s.shade;
  at(102) = s.sampleMargin;
  at(103) = s.sampleSpread;
  at(104) = s.paramA;
  at(105) = s.paramB;
  at(106) = s.paramC;
  at(107) = s.shadeEndOrShade();
  at(108) = !path ? 0 : goo == noGoo() ? 1 : 2;
  std::copy(profile->begin(), profile->end(), &at(109));
  const GlassShineBlock shine = rim ? rimShineUniforms(*rim, rect.size(), radii.topLeft) : noShine();
  std::copy(shine.begin(), shine.end(), &at(173));
  std::copy(goo->begin(), goo->end(), &at(213));
  return u;
}

GlassUniforms LiquidGlassLayer::uniforms(QSize imageSize, const GlassBackdropBlock& backdrop,
                                         const LiquidGlassStyle& s) const {
  GlassUniforms u{};
  u[0] = imageSize.width();
  u[1] = imageSize.height();
  u[2] = -rect.left();
  u[3] = -rect.top();
  u[4] = 1.0;
  u[5] = 1.0;
  std::copy(backdrop.begin(), backdrop.end(), u.begin() + 6);
  const auto shape = shapeUniforms(s);
  std::copy(shape.begin(), shape.end(), u.begin() + 29);
  return u;
}

namespace {

// Whether every radius of `a` lies within half a pixel of that of `b`.
bool sameToThePixel(const CornerRadii& a, const CornerRadii& b, double dpr) {
  const auto near = [dpr](double x, double y) { return std::abs(x - y) * dpr < 0.5; };
  return near(a.topLeft, b.topLeft) && near(a.topRight, b.topRight) && near(a.bottomRight, b.bottomRight) &&
         near(a.bottomLeft, b.bottomLeft);
}

// Brings the cached edges, rim light and mask up to date with the layer, at `dpr`.
// Returns false when the pane has no pixels.
bool refreshPaintCache(const LiquidGlassLayer& layer, double dpr, bool overCapture, GlassPaintCache& c) {
  const QSize pixels = (layer.rect.size() * dpr).toSize();
  if (pixels.isEmpty()) return false;
  // Like the size, the radii count by the pixel: a capsule whose height moves by a fraction of
  // a pixel (a lens wobbling as it follows the pointer) keeps its edges.
  const bool sameShape = c.size == pixels && c.devicePixelRatio == dpr && sameToThePixel(c.radii, layer.radii, dpr) &&
                         c.path == layer.path;
  const auto blank = [&] {
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    return image;
  };
  const auto paintOn = [&](QImage& image) {
    auto painter = std::make_unique<QPainter>(&image);
    painter->translate(-layer.rect.topLeft());
    return painter;
  };
  if (!sameShape || c.style != layer.style || c.overCapture != overCapture || c.rim != layer.rim ||
      c.textColor != layer.textColor)
    c.paneFrom.reset();
  if (!sameShape || c.style != layer.style || c.overCapture != overCapture) {
    c.edges = blank();
    layer.paintEdges(*paintOn(c.edges), overCapture, false);
  }
  // The rim light depends on the shape and the rim only, so a new tint keeps it.
  if (!sameShape || c.rim != layer.rim) {
    c.rimLight = QImage();
    if (layer.rim && !layer.path) {
      c.rimLight = blank();
      paintRimLight(*paintOn(c.rimLight), *layer.rim, layer.rect, layer.radii.topLeft);
    }
  }
  if (!sameShape) {
    c.mask = blank();
    auto mask = paintOn(c.mask);
    mask->setRenderHint(QPainter::Antialiasing);
    mask->fillPath(layer.shapePath(), Qt::black);
  }
  if (!sameShape) {
    // The radii drawn, so that small steps do not add up unseen.
    c.size = pixels;
    c.devicePixelRatio = dpr;
    c.radii = layer.radii;
    c.path = layer.path;
  }
  c.style = layer.style;
  c.rim = layer.rim;
  c.overCapture = overCapture;
  c.textColor = layer.textColor;
  return true;
}

// The pane's own image: `fill` draws what lies under the edges, then the edges, the rim
// light and the outline's mask go over it.
// `from` says what `fill` draws: a pane composed from the same is drawn again as it was.
template <class Fill>
void composePane(QPainter& painter, const LiquidGlassLayer& layer, bool overCapture, bool replaceBelow,
                 GlassPaintCache* cache, const GlassPaintCache::Source& from, Fill&& fill) {
  // The pane is put together on an image of its own and drawn once: a few plain blits cost
  // far less than clipping every layer to the curved outline on the target.
  const double dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
  GlassPaintCache local;
  GlassPaintCache& c = cache ? *cache : local;
  if (!refreshPaintCache(layer, dpr, overCapture, c)) return;
  if (c.paneFrom != from) {
    c.paneFrom = from;
    c.pane = QImage(c.size, QImage::Format_ARGB32_Premultiplied);
    c.pane.setDevicePixelRatio(dpr);
    c.pane.fill(Qt::transparent);
    QImage& pane = c.pane;
    QPainter p(&pane);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    fill(p, QRectF(QPointF(0, 0), layer.rect.size()));
    // Only a captured backdrop can be kept legible: without one the live content shows through.
    if (layer.textColor && overCapture) {
      p.end();
      keepLegible(pane, layer.style.tint, *layer.textColor);
      p.begin(&pane);
    }
    p.drawImage(QPointF(0, 0), c.edges);
    if (!c.rimLight.isNull()) {
      p.setCompositionMode(QPainter::CompositionMode_Plus);
      p.drawImage(QPointF(0, 0), c.rimLight);
    }
    p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    p.drawImage(QPointF(0, 0), c.mask);
  }
  painter.save();
  painter.setCompositionMode(replaceBelow ? QPainter::CompositionMode_Source : QPainter::CompositionMode_SourceOver);
  painter.drawImage(layer.rect.topLeft(), c.pane);
  painter.restore();
}

}  // namespace

void LiquidGlassLayer::paintFallback(QPainter& painter, const QImage& capture, const GlassBackdropBlock& backdrop,
                                     bool replaceBelow, GlassPaintCache* cache) const {
  const GlassPaintCache::Source from{capture.cacheKey(), backdrop};
  composePane(painter, *this, true, replaceBelow, cache, from, [&](QPainter& p, const QRectF& local) {
    // The colour filter was applied to `capture` by whoever prepared it (see `saturated`).
    drawSlot(p, capture, local, &backdrop[0]);
    const double haze = backdrop[18];
    if (haze > 0) {
      p.setOpacity(std::min(1.0, haze));
      drawSlot(p, capture, local, &backdrop[10]);
      p.setOpacity(1);
    }
    const double veilAlpha = backdrop[22];
    if (veilAlpha > 0) p.fillRect(local, fromFraction(backdrop[19], backdrop[20], backdrop[21], veilAlpha));
  });
}

void LiquidGlassLayer::paintStandalone(QPainter& painter, GlassPaintCache* cache) const {
  composePane(painter, *this, false, false, cache, GlassPaintCache::Source{0, GlassBackdropBlock{}},
              [](QPainter&, const QRectF&) {});
}

bool LiquidGlassLayer::sheens() const { return style.highlight > 0 && style.edgeWidth > 0; }

bool LiquidGlassLayer::drawsOverBackdrop() const {
  const QColor shade = fromFraction(0, 0, 0, 0.3 * (style.shade + style.shadeEndOrShade()) / 2);
  return style.tint.alpha() > 0 || sheens() || shade.alpha() > 0 || rim.has_value();
}

void LiquidGlassLayer::paintEdges(QPainter& painter, bool overCapture, bool withRimLight) const {
  const LiquidGlassStyle& s = style;
  QColor fill = s.tint.toQColor();
  if (!overCapture) fill.setAlphaF(std::min(1.0f, fill.alphaF() + 0.2f));
  QLinearGradient sheen(rect.topLeft(), rect.bottomRight());
  sheen.setColorAt(0, whiteAt(s.highlight));
  sheen.setColorAt(0.5, whiteAt(0.15 * s.highlight));
  sheen.setColorAt(1, whiteAt(0.5 * s.highlight));
  const QColor shadeColor = fromFraction(0, 0, 0, 0.3 * (s.shade + s.shadeEndOrShade()) / 2);

  // What would draw nothing is not drawn: a clear lens changes size every frame it moves.
  const bool filled = fill.alpha() > 0;
  const bool sheened = sheens();
  const bool shaded = shadeColor.alpha() > 0;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  if (path) {
    if (filled) painter.fillPath(*path, fill);
    if (sheened) painter.strokePath(*path, QPen(QBrush(sheen), 2 * s.edgeWidth));
    if (shaded) painter.strokePath(*path, QPen(shadeColor, 1.34));
  } else {
    if (filled) painter.fillPath(roundedSuperellipsePath(rect, radii), fill);
    if (sheened)
      painter.strokePath(shrunkSuperellipse(rect, radii, s.edgeWidth / 2), QPen(QBrush(sheen), s.edgeWidth));
    if (shaded) painter.strokePath(shrunkSuperellipse(rect, radii, 0.335), QPen(shadeColor, 0.67));
    if (rim && withRimLight) paintRimLight(painter, *rim, rect, radii.topLeft);
  }
  painter.restore();
}

namespace {

// How far a pane may grow or shrink from the size its shadows were blurred at before they are
// blurred again: a few pixels of a soft shadow's middle stretched or cut away do not show.
constexpr double kShadowStretch = 12;

// Where each pixel of a line `n` long takes its value from a line `n0` long: the halves keep
// their ends, the middle is cut away or stretched from the middle pixel.
struct StretchRuns {
  int lead, tail, middle;
};
StretchRuns stretchRuns(int n, int n0) {
  return {std::min(n / 2, n0 / 2), std::min(n - n / 2, n0 - n0 / 2), n0 / 2};
}

// The blurred mask of a shape made `size` from the mask of the same shape at another size:
// exact along straight sides, close enough around corners that change by a few pixels.
QImage stretchedMask(const QImage& mask, QSize size) {
  QImage out(size, QImage::Format_ARGB32_Premultiplied);
  const StretchRuns x = stretchRuns(size.width(), mask.width());
  const StretchRuns y = stretchRuns(size.height(), mask.height());
  const int fill = size.width() - x.lead - x.tail;
  for (int row = 0; row < size.height(); ++row) {
    const int from = row < y.lead ? row : row >= size.height() - y.tail ? row - size.height() + mask.height() : y.middle;
    const auto* in = reinterpret_cast<const QRgb*>(mask.constScanLine(from));
    auto* line = reinterpret_cast<QRgb*>(out.scanLine(row));
    std::copy_n(in, x.lead, line);
    std::fill_n(line + x.lead, std::max(0, fill), in[x.middle]);
    std::copy_n(in + mask.width() - x.tail, x.tail, line + size.width() - x.tail);
  }
  return out;
}

bool nearSize(const CornerRadii& a, const CornerRadii& b) {
  const auto near = [](double x, double y) { return std::abs(x - y) <= kShadowStretch; };
  return near(a.topLeft, b.topLeft) && near(a.topRight, b.topRight) && near(a.bottomRight, b.bottomRight) &&
         near(a.bottomLeft, b.bottomLeft);
}

}  // namespace

void paintGlassShadows(QPainter& painter, const QRectF& rect, const CornerRadii& radii, const BoxShadows& shadows,
                       GlassShadowCache* cache) {
  if (shadows.empty()) return;
  // The blurred masks serve again while the pane keeps its size and radii to the pixel, and
  // stretched while they stay within a few pixels of them (a lens's jelly moves them each frame).
  const QSize size = rect.size().toSize();
  const bool cached = cache && cache->shadows == shadows && cache->masks.size() == shadows.size();
  const bool exact = cached && cache->size == size && sameToThePixel(cache->radii, radii, 1);
  const bool stretched = cached && !exact && std::abs(cache->size.width() - size.width()) <= kShadowStretch &&
                         std::abs(cache->size.height() - size.height()) <= kShadowStretch &&
                         nearSize(cache->radii, radii);
  const bool reuse = exact || stretched;
  if (cache && !reuse) {
    cache->shadows = shadows;
    cache->size = size;
    cache->radii = radii;
    cache->masks.assign(shadows.size(), QImage());
  }
  const double extent = shadowsExtent(shadows);
  const QRectF around = rect.adjusted(-extent, -extent, extent, extent);
  QPainterPath nearby;
  nearby.addRect(around);
  nearby.addPath(roundedSuperellipsePath(rect, radii));
  nearby.setFillRule(Qt::OddEvenFill);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setClipPath(nearby, Qt::IntersectClip);
  for (std::size_t i = 0; i < shadows.size(); ++i) {
    const BoxShadow& shadow = shadows[i];
    const double spread = shadow.spreadRadius;
    const QRectF shape = rect.translated(shadow.offset).adjusted(-spread, -spread, spread, spread);
    const double sigma = shadow.sigma();
    const double pad = std::ceil(3 * sigma);
    const QRectF maskRect = shape.adjusted(-pad, -pad, pad, pad);
    const QSize maskSize = maskRect.size().toSize() + QSize(1, 1);
    if (reuse && sigma > 0) {
      // The blurred shape drawn from a mask with room for the blur on every side.
      const QImage& mask = cache->masks[i];
      painter.drawImage(maskRect.topLeft(), mask.size() == maskSize ? mask : stretchedMask(mask, maskSize));
      continue;
    }
    const auto grow = [spread](double r) { return std::max(0.0, r + spread); };
    const QPainterPath path = roundedSuperellipsePath(
        shape, CornerRadii{grow(radii.topLeft), grow(radii.topRight), grow(radii.bottomRight), grow(radii.bottomLeft)});
    if (sigma <= 0) {
      painter.fillPath(path, shadow.color.toQColor());
      continue;
    }
    QImage mask(maskSize, QImage::Format_ARGB32_Premultiplied);
    mask.fill(Qt::transparent);
    {
      QPainter maskPainter(&mask);
      maskPainter.setRenderHint(QPainter::Antialiasing);
      maskPainter.translate(-maskRect.topLeft());
      maskPainter.fillPath(path, shadow.color.toQColor());
    }
    gaussianBlur(mask, mask.rect(), sigma);
    painter.drawImage(maskRect.topLeft(), mask);
    if (cache) cache->masks[i] = mask;
  }
  painter.restore();
}

namespace {

// Relative luminance (0 … 100) of encoded channels 0 … 255, fractions included.
double luminanceOf(double red, double green, double blue) {
  static const std::array<double, 256> linear = [] {
    std::array<double, 256> table{};
    for (int i = 0; i < 256; ++i) table[std::size_t(i)] = linearize(i);
    return table;
  }();
  const auto at = [](double channel) {
    const double c = std::clamp(channel, 0.0, 255.0);
    const int i = std::min(254, int(c));
    return linear[std::size_t(i)] + (linear[std::size_t(i + 1)] - linear[std::size_t(i)]) * (c - i);
  };
  return 0.2126 * at(red) + 0.7152 * at(green) + 0.0722 * at(blue);
}

double luminanceOf(Color c) { return luminanceOf(c.red(), c.green(), c.blue()); }

double contrastOf(double y1, double y2) { return (std::max(y1, y2) + 5) / (std::min(y1, y2) + 5); }

}  // namespace

void keepLegible(QImage& backdrop, Color tint, Color text) {
  // A little above the contrast asked for: the composition rounds every channel on its way.
  constexpr double kHeadroom = 1.03;
  const double need = kGlassTextContrast * kHeadroom;
  const double textY = luminanceOf(text);
  Color scrim = tint.withAlpha(255);
  if (contrastOf(luminanceOf(scrim), textY) < need)
    scrim = contrastOf(100, textY) >= contrastOf(0, textY) ? Color(0xffffffff) : Color(0xff000000);
  const bool lighter = luminanceOf(scrim) > textY;
  const double bound = lighter ? need * (textY + 5) - 5 : (textY + 5) / need - 5;
  const double a = tint.alpha() / 255.0;
  const std::array<double, 3> over{tint.red() * a, tint.green() * a, tint.blue() * a};
  const std::array<double, 3> toward{double(scrim.red()), double(scrim.green()), double(scrim.blue())};
  const auto reads = [&](double y) { return lighter ? y >= bound : y <= bound; };
  // One scrim over the whole pane, as dense as its worst spot needs: the backdrop keeps its
  // lights and shades in order, only further behind the tint.
  double density = 0;
  const QImage pixels = backdrop.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < pixels.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
    for (int x = 0; x < pixels.width(); ++x) {
      const QRgb p = line[x];
      if (qAlpha(p) == 0) continue;
      const std::array<double, 3> c{double(qRed(p)), double(qGreen(p)), double(qBlue(p))};
      // The pixel moved k of the way to the scrim, with the tint over it.
      const auto shown = [&](double k) {
        const auto at = [&](std::size_t i) { return over[i] + (1 - a) * (c[i] + k * (toward[i] - c[i])); };
        return luminanceOf(at(0), at(1), at(2));
      };
      double lo = density, hi = 1, yLo = shown(lo), yHi = shown(hi);
      if (reads(yLo)) continue;
      // The luminance runs smoothly from one end to the other: a few steps of false position
      // find the least density that reads, approached from the side that reads.
      for (int step = 0; step < 6 && reads(yHi) && yHi != yLo && hi - lo > 1.0 / 512; ++step) {
        const double k = std::clamp(lo + (hi - lo) * (bound - yLo) / (yHi - yLo), lo, hi);
        const double yK = shown(k);
        (reads(yK) ? hi : lo) = k;
        (reads(yK) ? yHi : yLo) = yK;
      }
      density = hi;
    }
  }
  if (density <= 0) return;
  QPainter painter(&backdrop);
  painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
  painter.fillRect(backdrop.rect(), scrim.withAlpha(int(std::ceil(density * 255))).toQColor());
}

QImage saturated(const QImage& image, double s, double g) {
  QImage out = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  if (s == 1 && g == 1) return out;
  const double lr = 0.2126 * g * (1 - s), lg = 0.7152 * g * (1 - s), lb = 0.0722 * g * (1 - s);
  const double sg = s * g;
  for (int y = 0; y < out.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < out.width(); ++x) {
      const QRgb p = line[x];
      const int a = qAlpha(p);
      if (a == 0) continue;
      const double r = qRed(p), gr = qGreen(p), b = qBlue(p);
      const double luma = lr * r + lg * gr + lb * b;
      const auto channel = [a](double v) { return int(std::clamp(v + 0.5, 0.0, double(a))); };
      line[x] = qRgba(channel(luma + sg * r), channel(luma + sg * gr), channel(luma + sg * b), a);
    }
  }
  return out;
}

}  // namespace detail

}  // namespace brisel
