#include "brisel_ui/glass/liquid_glass_capture.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "brisel_ui/paint/geometry.h"

namespace brisel {

namespace {

// No capture exceeds this many pixels on its longer side.
constexpr double kMaxCapturePixels = 2048;
constexpr int kMaxDownsampling = 8;
// Band sizes round up to this, so small changes keep the atlas size.
constexpr int kBandStep = 32;

bool overlapsStrictly(const QRectF& a, const QRectF& b) {
  return a.left() < b.right() && b.left() < a.right() && a.top() < b.bottom() && b.top() < a.bottom();
}

int roundUpTo(int value, int step) { return (value + step - 1) / step * step; }

}  // namespace

LiquidGlassStyle styleForCapture(const LiquidGlassStyle& style, LiquidGlassQuality quality, bool steadyFrost,
                                 double scale) {
  LiquidGlassStyle s = style;
  if (quality == LiquidGlassQuality::standard && (s.haze != 0 || s.sampleMargin != 0)) {
    s.blur = s.haze > 0 ? s.hazeBlur : s.blur;
    s.haze = s.hazeBlur = s.sampleMargin = 0;
  }
  if (steadyFrost && scale > 0) {
    s.blur /= scale;
    s.hazeBlur /= scale;
  }
  return s;
}

bool glassSeesThrough(const LiquidGlassStyle& s, const std::optional<LiquidGlassRim>& rim) {
  return s.blur == 0 && s.haze == 0 && s.saturation == 1 && s.brightness == 1 && !rim;
}

std::optional<GlassPlanned> planGlassCapture(const GlassCaptureRequest& request,
                                             const std::optional<GlassCapturePlan>& previous) {
  const LiquidGlassStyle& style = request.style;
  double a = request.haze ? style.hazeBlur : style.blur;
  const double s = request.scale;
  const QRectF& d = request.device;
  if (s == 0 || d.isEmpty() || !overlapsStrictly(d, request.hostRect)) return std::nullopt;

  const QRectF h = request.hold ? (request.wholeHold ? *request.hold : d.intersected(*request.hold)) : d;
  const double l = std::max(0.0, -style.refraction) + style.sampleMargin;
  const double m = style.sampleSpread + a;
  const QRectF sample = grown(h, (2.5 * m + l) * s);
  const double e = (3 * m + l + 2) * s;
  const QRectF full = grown(d, e).intersected(request.hostRect);
  const QRectF limited = grown(h, e).intersected(request.hostRect);
  const double o = std::max(limited.width(), limited.height());

  const double p = request.devicePixelRatio;
  if (!request.haze && request.hold && request.hasProgram) a = std::min(a, request.holdFrost.value_or(a));
  int u = std::clamp(int(std::floor(a * s * p / 2)), 1, kMaxDownsampling);
  u = std::max(u, int(std::ceil(o * p / kMaxCapturePixels)));
  const double t = p / u;
  const double w = a * s * t;
  const double b = u >= 2 ? 0.5 : 0;
  const double c = w > b ? std::sqrt(w * w - b * b) : 0;

  if (request.hold && previous && previous->pixelScale == t && 0.9 * previous->sigma <= c && c <= previous->sigma &&
      previous->captureRect.contains(full))
    return GlassPlanned{*previous, sample};

  const double left = std::floor(limited.left() * t), top = std::floor(limited.top() * t);
  const double right = std::ceil(limited.right() * t), bottom = std::ceil(limited.bottom() * t);
  GlassCapturePlan plan{.sigma = c,
                        .captureBlur = std::max(w, b),
                        .captureRect = QRectF(QPointF(left / t, top / t), QPointF(right / t, bottom / t)),
                        .pixelSize = QSize(int(right - left), int(bottom - top)),
                        .pixelScale = t};
  return GlassPlanned{plan, sample};
}

std::vector<int> glassLevels(const std::vector<GlassLevelInput>& panes) {
  std::vector<int> levels(panes.size(), 0);
  for (std::size_t i = 0; i < panes.size(); ++i)
    for (std::size_t j = 0; j < i; ++j) {
      if (panes[i].group && panes[i].group == panes[j].group) continue;
      if (overlapsStrictly(panes[j].device, panes[i].sampleRect)) levels[i] = std::max(levels[i], levels[j] + 1);
    }
  return levels;
}

GlassAtlasLayout layoutGlassAtlas(const std::vector<GlassCapturePlan>& captures) {
  GlassAtlasLayout layout;
  layout.slotRects.resize(captures.size());
  for (std::size_t i = 0; i < captures.size(); ++i) {
    const double sigma = captures[i].sigma;
    auto band = std::find_if(layout.bands.begin(), layout.bands.end(),
                             [sigma](const GlassBand& b) { return sigma != 0 && b.sigma == sigma; });
    if (band == layout.bands.end()) {
      layout.bands.push_back({.rect = {}, .sigma = sigma, .captures = {}});
      band = std::prev(layout.bands.end());
    }
    band->captures.push_back(i);
  }
  int y = 0;
  int atlasWidth = 0;
  for (GlassBand& band : layout.bands) {
    int widest = 0;
    int height = 0;
    for (std::size_t i : band.captures) {
      const QSize size = captures[i].pixelSize;
      layout.slotRects[i] = QRect(QPoint(0, y + height), size);
      widest = std::max(widest, size.width());
      height += size.height();
    }
    band.rect = QRect(0, y, roundUpTo(widest, kBandStep), roundUpTo(height, kBandStep));
    y += band.rect.height();
    atlasWidth = std::max(atlasWidth, band.rect.width());
  }
  layout.size = QSize(atlasWidth, y);
  return layout;
}

std::array<double, 8> glassSlotOf(double sx, double sy, double tx, double ty, const QRectF& paneRect,
                                  const GlassCapturePlan& plan, const QRect& slot) {
  const double t = plan.pixelScale;
  const QRectF& r = plan.captureRect;
  // QRect's right() is the last pixel inside; the slot's right edge lies one beyond it.
  const double slotRight = slot.left() + slot.width();
  const double slotBottom = slot.top() + slot.height();
  return {-((sx * paneRect.left() + tx - r.left()) * t + slot.left()) / (sx * t),
          -((sy * paneRect.top() + ty - r.top()) * t + slot.top()) / (sy * t),
          1 / (sx * t),
          1 / (sy * t),
          slot.left() + 0.5,
          slot.top() + 0.5,
          slotRight - 0.5,
          slotBottom - 0.5};
}

GlassBackdropBlock glassBackdropBlock(const std::array<double, 8>& slot, double devicePixelRatio, double scale,
                                      double captureBlur, const std::optional<std::array<double, 8>>& hazeSlot,
                                      double haze, Color veil) {
  GlassBackdropBlock block{};
  std::copy(slot.begin(), slot.end(), block.begin());
  block[8] = 1 / (devicePixelRatio * scale);
  block[9] = captureBlur;
  const std::array<double, 8> noSlot{0, 0, 1, 1, 0, 0, 0, 0};
  const std::array<double, 8>& h = hazeSlot ? *hazeSlot : noSlot;
  std::copy(h.begin(), h.end(), block.begin() + 10);
  block[18] = hazeSlot ? haze : 0;
  block[19] = veil.red() / 255.0;
  block[20] = veil.green() / 255.0;
  block[21] = veil.blue() / 255.0;
  block[22] = veil.alpha() / 255.0;
  return block;
}

namespace {

// The alpha channel alone, four pixels at a time; each pixel summed tap by tap in kernel
// order, as for the four channels.
template <class Row>
void blurAlpha(const std::vector<float>& kernel, int w, int h, int radius, const Row& row) {
  using Four = float __attribute__((vector_size(16)));
  const int taps = 2 * radius + 1;
  const int span = (w + 3) / 4 * 4;
  const auto byte = [](float v) { return int(std::clamp(v + 0.5f, 0.0f, 255.0f)); };
  const auto four = [](const float* at) {
    Four v;
    std::memcpy(&v, at, sizeof v);
    return v;
  };
  std::vector<float> line(static_cast<std::size_t>(span + 2 * radius + 4), 0.0f);
  std::vector<float> across(static_cast<std::size_t>(span) * static_cast<std::size_t>(h), 0.0f);
  for (int y = 0; y < h; ++y) {
    const QRgb* pixels = row(y);
    for (int i = 0; i < w + 2 * radius; ++i)
      line[std::size_t(i)] = float(qAlpha(pixels[std::clamp(i - radius, 0, w - 1)]));
    float* out = &across[std::size_t(y) * std::size_t(span)];
    for (int x = 0; x < w; x += 4) {
      Four acc{0, 0, 0, 0};
      for (int k = 0; k < taps; ++k) acc += four(&line[std::size_t(x + k)]) * kernel[std::size_t(k)];
      for (int j = 0; j < 4 && x + j < w; ++j) out[x + j] = float(byte(acc[j]));
    }
  }
  std::vector<Four> sums(static_cast<std::size_t>(span / 4));
  for (int y = 0; y < h; ++y) {
    std::fill(sums.begin(), sums.end(), Four{0, 0, 0, 0});
    for (int k = 0; k < taps; ++k) {
      const float* from = &across[std::size_t(std::clamp(y + k - radius, 0, h - 1)) * std::size_t(span)];
      const float weight = kernel[std::size_t(k)];
      for (std::size_t x = 0; x < sums.size(); ++x) sums[x] += four(from + 4 * x) * weight;
    }
    QRgb* pixels = row(y);
    for (int x = 0; x < w; ++x) pixels[x] = qRgba(0, 0, 0, byte(sums[std::size_t(x / 4)][x % 4]));
  }
}

}  // namespace

void gaussianBlur(QImage& image, const QRect& region, double sigma) {
  const QRect area = region.intersected(image.rect());
  if (sigma <= 0 || area.isEmpty()) return;
  if (image.format() != QImage::Format_ARGB32_Premultiplied)
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  const int radius = std::max(1, int(std::ceil(3 * sigma)));
  std::vector<float> kernel(std::size_t(2 * radius + 1));
  float sum = 0;
  for (int i = -radius; i <= radius; ++i)
    sum += kernel[std::size_t(i + radius)] = std::exp(-0.5f * float(i * i) / float(sigma * sigma));
  for (float& k : kernel) k /= sum;

  // The four channels of a pixel (alpha, red, green, blue) in one vector; each channel is
  // summed tap by tap in kernel order, as a plain loop would.
  using Pixel = float __attribute__((vector_size(16)));
  const int w = area.width(), h = area.height();
  const int taps = 2 * radius + 1;
  const auto load = [](QRgb p) { return Pixel{float(qAlpha(p)), float(qRed(p)), float(qGreen(p)), float(qBlue(p))}; };
  const auto byte = [](float v) { return int(std::clamp(v + 0.5f, 0.0f, 255.0f)); };
  // Rounded to bytes and kept premultiplied between the passes.
  const auto store = [&](const Pixel& acc) {
    const int a = byte(acc[0]);
    return qRgba(std::min(byte(acc[1]), a), std::min(byte(acc[2]), a), std::min(byte(acc[3]), a), a);
  };
  uchar* bits = image.bits();
  const qsizetype stride = image.bytesPerLine();
  const auto row = [&](int y) { return reinterpret_cast<QRgb*>(bits + (area.top() + y) * stride) + area.left(); };

  // A shadow's mask is black at varying alpha: only the alpha channel needs summing.
  bool colourless = true;
  for (int y = 0; y < h && colourless; ++y) {
    const QRgb* pixels = row(y);
    for (int x = 0; x < w; ++x)
      if ((pixels[x] & 0x00ffffffu) != 0) {
        colourless = false;
        break;
      }
  }
  if (colourless) return blurAlpha(kernel, w, h, radius, row);

  // Across: each row with its edge pixels repeated `radius` times on both sides.
  std::vector<Pixel> line(static_cast<std::size_t>(w + 2 * radius));
  for (int y = 0; y < h; ++y) {
    QRgb* pixels = row(y);
    for (int i = 0; i < w + 2 * radius; ++i) line[std::size_t(i)] = load(pixels[std::clamp(i - radius, 0, w - 1)]);
    for (int x = 0; x < w; ++x) {
      Pixel acc{0, 0, 0, 0};
      const Pixel* from = &line[std::size_t(x)];
      for (int k = 0; k < taps; ++k) acc += from[k] * kernel[std::size_t(k)];
      pixels[x] = store(acc);
    }
  }
  // Down: rows in kernel order into one line of sums, the edge rows repeated.
  std::vector<Pixel> across(std::size_t(w) * std::size_t(h));
  for (int y = 0; y < h; ++y) {
    const QRgb* pixels = row(y);
    for (int x = 0; x < w; ++x) across[std::size_t(y) * std::size_t(w) + std::size_t(x)] = load(pixels[x]);
  }
  std::vector<Pixel> sums(static_cast<std::size_t>(w));
  for (int y = 0; y < h; ++y) {
    std::fill(sums.begin(), sums.end(), Pixel{0, 0, 0, 0});
    for (int k = 0; k < taps; ++k) {
      const Pixel* from = &across[std::size_t(std::clamp(y + k - radius, 0, h - 1)) * std::size_t(w)];
      const float weight = kernel[std::size_t(k)];
      for (int x = 0; x < w; ++x) sums[std::size_t(x)] += from[x] * weight;
    }
    QRgb* pixels = row(y);
    for (int x = 0; x < w; ++x) pixels[x] = store(sums[std::size_t(x)]);
  }
}

}  // namespace brisel
