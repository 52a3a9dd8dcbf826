#include "korvel_app/xboard/html/readable_color.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace korvel::xboard::html {

namespace {

double linear(double channel) {
  return channel <= 0.03928 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

double luminance(const QColor& colour) {
  return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) + 0.0722 * linear(colour.blueF());
}

}  // namespace

QColor compositeOver(const QColor& source, const QColor& backdrop) {
  const double sa = source.alphaF();
  const double ba = backdrop.alphaF();
  const double outA = sa + ba * (1 - sa);
  if (outA <= 0) return QColor(0, 0, 0, 0);
  const auto mix = [&](double s, double b) { return (s * sa + b * ba * (1 - sa)) / outA; };
  QColor out;
  out.setRgbF(float(mix(source.redF(), backdrop.redF())), float(mix(source.greenF(), backdrop.greenF())),
              float(mix(source.blueF(), backdrop.blueF())), float(outA));
  return out;
}

double contrastRatioOver(const QColor& foreground, const QColor& background) {
  const double l1 = luminance(compositeOver(foreground, background));
  const double l2 = luminance(background);
  return (std::max(l1, l2) + 0.05) / (std::min(l1, l2) + 0.05);
}

QColor ensureReadableColor(const QColor& foreground, const QColor& background) {
  if (contrastRatioOver(foreground, background) >= 4.5) return foreground;
  const QColor composite = compositeOver(foreground, background).toHsl();
  const double hue = std::max(0.0, double(composite.hslHueF()));
  const double saturation = composite.hslSaturationF();
  const double alpha = composite.alphaF();
  const double lightness = composite.lightnessF();
  double bestDistance = std::numeric_limits<double>::infinity();
  QColor best;
  for (int i = 0; i <= 1000; ++i) {
    const double candidate = i / 1000.0;
    const double distance = std::abs(candidate - lightness);
    if (!(distance < bestDistance)) continue;
    const QColor colour = QColor::fromRgba(QColor::fromHslF(float(hue), float(saturation), float(candidate), float(alpha)).rgba());
    if (contrastRatioOver(colour, background) >= 4.6) {
      best = colour;
      bestDistance = distance;
    }
  }
  if (best.isValid()) return best;
  return contrastRatioOver(Qt::black, background) >= 4.5 ? QColor(Qt::black) : QColor(Qt::white);
}

QColor ensureShapeColor(const QColor& grey, const QColor& background) {
  constexpr double kShapeContrast = 3.4;
  QColor colour = grey.toHsl();
  const bool darker = contrastRatioOver(Qt::black, background) >= contrastRatioOver(Qt::white, background);
  for (int step = 0; step < 100 && contrastRatioOver(colour, background) < kShapeContrast; ++step) {
    const double l = std::clamp(colour.lightnessF() + (darker ? -0.01 : 0.01), 0.0, 1.0);
    colour = QColor::fromHslF(std::max(0.0f, colour.hslHueF()), colour.hslSaturationF(), float(l));
  }
  return colour.toRgb();
}

}  // namespace korvel::xboard::html
