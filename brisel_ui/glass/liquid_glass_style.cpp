#include "brisel_ui/glass/liquid_glass_style.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPen>
#include <algorithm>
#include <cmath>
#include <map>

#include "brisel_ui/glass/liquid_glass_geometry.h"
#include "brisel_ui/colour/hct.h"
#include "brisel_ui/colour/color_scheme.h"

namespace brisel {

namespace {

Color withAlphaFraction(Color color, double alpha) { return color.withAlpha(int(std::lround(alpha * 255))); }

}  // namespace

LiquidGlassStyle LiquidGlassStyle::hazed(double newBlur, std::optional<double> newHazeBlur) const {
  LiquidGlassStyle copy = *this;
  copy.blur = newBlur;
  if (newHazeBlur) copy.hazeBlur = *newHazeBlur;
  return copy;
}

LiquidGlassStyle LiquidGlassStyle::popup(const ColorScheme& scheme) {
  const bool dark = scheme.brightness == Brightness::dark;
  LiquidGlassStyle s;
  s.tint = dark ? withAlphaFraction(detail::darkGlassTint(scheme), 0.63)
                : withAlphaFraction(scheme.surfaceBright, 0.55);
  s.tone = dark ? -0.53 : 0;
  s.blur = 12;
  s.saturation = dark ? 1.75 : 2.0;
  s.brightness = dark ? 1.8 : 1.1;
  s.refraction = 60;
  s.bezel = 20;
  s.edgeWidth = 1.3;
  s.haze = s.hazeBlur = s.highlight = 0;
  s.sampleMargin = s.sampleSpread = s.shade = 0;
  return s;
}

namespace {

// What the pane and control presets share: a light bend with a thin, lit edge.
LiquidGlassStyle controlGlass(bool dark) {
  LiquidGlassStyle s;
  s.blur = 2.5;
  s.haze = s.hazeBlur = 0;
  s.refraction = 60;
  s.bezel = 20;
  s.brightness = 1;
  s.edgeWidth = 1.2;
  s.paramA = 0.17;
  s.paramB = 1;
  s.paramC = 0.38;
  s.paramD = 0;
  s.sampleMargin = s.sampleSpread = 0;
  s.tone = dark ? -0.4 : 0.4;
  return s;
}

}  // namespace

LiquidGlassStyle LiquidGlassStyle::pane(const ColorScheme& scheme) {
  const bool dark = scheme.brightness == Brightness::dark;
  LiquidGlassStyle s = controlGlass(dark);
  s.tint = dark ? withAlphaFraction(detail::darkGlassTint(scheme), 0.62) : Color(0x8AFDFDFD);
  s.saturation = dark ? 2.84 : 2.08;
  s.highlight = 0.28;
  s.shade = dark ? 0 : 0.25;
  s.shadeEnd = 0.75;
  return s;
}

LiquidGlassStyle LiquidGlassStyle::control(const ColorScheme& scheme, Color color) {
  const bool dark = scheme.brightness == Brightness::dark;
  LiquidGlassStyle s = controlGlass(dark);
  s.tint = withAlphaFraction(color, 0.82);
  s.tone = 0;
  s.saturation = 1.2;
  s.highlight = dark ? 0.14 : 0.2;
  s.shade = dark ? 0 : 0.34;
  s.shadeEnd = dark ? 0.73 : 0.5;
  return s;
}

LiquidGlassStyle LiquidGlassStyle::dock(const ColorScheme& scheme) {
  const bool dark = scheme.brightness == Brightness::dark;
  LiquidGlassStyle s;
  s.tint = dark ? withAlphaFraction(detail::darkGlassTint(scheme), 0.48) : Color(0x93F4F4F4);
  s.tone = dark ? -0.4 : 0.4;
  s.blur = 0;
  s.haze = 0.72;
  s.hazeBlur = 15.6;
  s.refraction = 60;
  s.bezel = 20;
  s.saturation = dark ? 1.925 : 2.1;
  s.brightness = 1;
  s.highlight = dark ? 0.35 : 0.6;
  s.edgeWidth = 1.3;
  s.sampleMargin = s.sampleSpread = 0;
  s.shade = dark ? 0 : 0.35;
  return s;
}

LiquidGlassStyle LiquidGlassStyle::lerp(const LiquidGlassStyle& a, const LiquidGlassStyle& b, double t) {
  const auto mix = [t](double x, double y) { return x + (y - x) * t; };
  LiquidGlassStyle s;
  s.tint = Color::lerp(a.tint, b.tint, t);
  s.tone = mix(a.tone, b.tone);
  s.blur = mix(a.blur, b.blur);
  s.haze = mix(a.haze, b.haze);
  s.hazeBlur = mix(a.hazeBlur, b.hazeBlur);
  s.refraction = mix(a.refraction, b.refraction);
  s.bezel = mix(a.bezel, b.bezel);
  s.saturation = mix(a.saturation, b.saturation);
  s.brightness = mix(a.brightness, b.brightness);
  s.highlight = mix(a.highlight, b.highlight);
  s.edgeWidth = mix(a.edgeWidth, b.edgeWidth);
  s.paramA = mix(a.paramA, b.paramA);
  s.paramB = mix(a.paramB, b.paramB);
  s.paramC = mix(a.paramC, b.paramC);
  s.paramD = mix(a.paramD, b.paramD);
  s.sampleMargin = mix(a.sampleMargin, b.sampleMargin);
  s.sampleSpread = mix(a.sampleSpread, b.sampleSpread);
  s.shade = mix(a.shade, b.shade);
  s.shadeEnd = mix(a.shadeEndOrShade(), b.shadeEndOrShade());
  return s;
}

LiquidGlassStyle LiquidGlassStyle::dockLens(const ColorScheme& scheme) {
  LiquidGlassStyle s;
  s.tint = Color();
  s.tone = s.blur = s.haze = s.hazeBlur = 0;
  s.refraction = 14;
  s.bezel = 11.2;
  s.saturation = 1;
  s.brightness = scheme.brightness == Brightness::dark ? 1.33 : 1.0;
  s.highlight = 0;
  s.edgeWidth = 1.3;
  s.sampleMargin = 3.6;
  s.sampleSpread = 2.5;
  s.shade = 0;
  return s;
}

LiquidGlassStyle LiquidGlassStyle::lens(const ColorScheme& scheme) {
  const bool dark = scheme.brightness == Brightness::dark;
  LiquidGlassStyle s;
  s.tint = Color();
  s.tone = s.blur = s.haze = s.hazeBlur = 0;
  s.refraction = -4.3;
  s.bezel = 5.5;
  s.saturation = 1;
  s.brightness = dark ? 1.33 : 1.0;
  s.highlight = dark ? 0.3 : 0.6;
  s.edgeWidth = 1.1;
  s.paramA = s.paramB = s.paramC = 0;
  s.paramD = 0.045;
  s.sampleMargin = 6.5;
  s.sampleSpread = 1.5;
  s.shade = 0.42;
  return s;
}

LiquidGlassStyle LiquidGlassStyle::scaled(double t) const {
  const double k = std::clamp(t, 0.0, 1.0);
  LiquidGlassStyle s = *this;
  s.tint = tint.withAlpha(int(std::lround(tint.alpha() * k)));
  s.refraction = refraction * k;
  s.bezel = bezel * k;
  s.saturation = 1 + (saturation - 1) * k;
  s.brightness = 1 + (brightness - 1) * k;
  s.highlight = highlight * k;
  s.edgeWidth = edgeWidth * k;
  s.paramD = paramD * k;
  s.shade = shade * k;
  if (shadeEnd) s.shadeEnd = *shadeEnd * k;
  return s;
}

LiquidGlassRim LiquidGlassRim::scaled(double t) const {
  const double k = std::clamp(t, 0.0, 1.0);
  return {edgeShade * k, cornerShade * k, spanShade * k, light * k};
}

void LiquidGlassRim::paintOutline(QPainter& painter, const QRectF& rect, double cornerRadius) const {
  if (rect.left() >= rect.right() || rect.top() >= rect.bottom()) return;
  const double r = detail::rimRadius(rect.size(), cornerRadius);
  QLinearGradient gradient(rect.left(), rect.center().y(), rect.right(), rect.center().y());
  for (const auto& [stop, alpha] : detail::rimOutlineStops(*this, rect, cornerRadius))
    gradient.setColorAt(stop, QColor::fromRgbF(0, 0, 0, float(std::clamp(alpha, 0.0, 1.0))));
  // Grown by half the width: the line lies just outside the edge.
  const QPainterPath outline = detail::shrunkSuperellipse(rect, CornerRadii::circular(r), -0.335);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(QBrush(gradient), 0.67));
  painter.drawPath(outline);
  painter.restore();
}

Color shiftTone(Color color, double delta) {
  const Hct hct = Hct::fromInt(color.argb());
  const Hct shifted = Hct::from(hct.hue(), hct.chroma(), std::clamp(hct.tone() + delta, 0.0, 100.0));
  return Color(shifted.argb()).withAlpha(255);
}

namespace detail {

namespace {
std::map<Argb, Color>& darkGlassTints() {
  static std::map<Argb, Color> cache;
  return cache;
}
}  // namespace

Color darkGlassTint(const ColorScheme& scheme) {
  auto& cache = darkGlassTints();
  if (cache.size() > 8) cache.clear();
  const Argb key = scheme.surfaceContainer.argb();
  if (auto it = cache.find(key); it != cache.end()) return it->second;
  const Color tint = shiftTone(scheme.surfaceContainer, 7);
  cache.emplace(key, tint);
  return tint;
}

std::size_t darkGlassTintCacheSize() { return darkGlassTints().size(); }

}  // namespace detail

}  // namespace brisel
