#include "brisel_ui/colour/color.h"

#include <QColor>
#include <algorithm>
#include <cmath>
#include <cstdio>

namespace brisel {

namespace {

int lerpChannel(int a, int b, double t) { return std::clamp(int(std::lround(a + (b - a) * t)), 0, 255); }

}  // namespace

Color Color::withOpacity(double opacity) const {
  return withAlpha(int(std::lround(std::clamp(opacity, 0.0, 1.0) * 255.0)));
}

QColor Color::toQColor() const { return QColor::fromRgba(_argb); }

Color Color::lerp(Color a, Color b, double t) {
  const int alpha = lerpChannel(a.alpha(), b.alpha(), t);
  const Argb rgb = argbFromRgb(lerpChannel(a.red(), b.red(), t), lerpChannel(a.green(), b.green(), t),
                               lerpChannel(a.blue(), b.blue(), t));
  return Color(rgb).withAlpha(alpha);
}

Color Color::alphaBlend(Color foreground, Color background) {
  const int alpha = foreground.alpha();
  if (alpha == 0) return background;
  const int inverse = 255 - alpha;
  // What of the background shows through the foreground.
  const int backAlpha = background.alpha() * inverse / 255;
  const int outAlpha = alpha + backAlpha;
  const auto channel = [&](int front, int back) { return (front * alpha + back * backAlpha) / outAlpha; };
  return Color(argbFromRgb(channel(foreground.red(), background.red()), channel(foreground.green(), background.green()),
                           channel(foreground.blue(), background.blue())))
      .withAlpha(outAlpha);
}

std::string Color::toString() const {
  char buffer[24];
  std::snprintf(buffer, sizeof buffer, "Color(0x%08x)", unsigned(_argb));
  return buffer;
}

}  // namespace brisel
