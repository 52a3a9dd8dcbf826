#include "brisel_ui/colour/dynamic_color.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/base/soft_assert.h"

namespace brisel {

namespace {

constexpr std::size_t kCacheLimit = 4;

double ratioOfYs(double y1, double y2) {
  const double lighter = std::max(y1, y2);
  const double darker = std::min(y1, y2);
  return (lighter + 5.0) / (darker + 5.0);
}

bool inSurfaceBand(double tone) { return tone >= 50.0 && tone < 60.0; }

}  // namespace

double contrastRatioOfTones(double a, double b) {
  return ratioOfYs(yFromTone(std::clamp(a, 0.0, 100.0)), yFromTone(std::clamp(b, 0.0, 100.0)));
}

double lighterTone(double tone, double ratio) {
  if (tone < 0.0 || tone > 100.0) return -1.0;
  const double darkY = yFromTone(tone);
  const double lightY = ratio * (darkY + 5.0) - 5.0;
  const double real = ratioOfYs(lightY, darkY);
  if (real < ratio && std::abs(real - ratio) > 0.04) return -1.0;
  const double value = toneFromY(lightY) + 0.4;
  if (value < 0.0 || value > 100.0) return -1.0;
  return value;
}

double darkerTone(double tone, double ratio) {
  if (tone < 0.0 || tone > 100.0) return -1.0;
  const double lightY = yFromTone(tone);
  const double darkY = (lightY + 5.0) / ratio - 5.0;
  const double real = ratioOfYs(lightY, darkY);
  if (real < ratio && std::abs(real - ratio) > 0.04) return -1.0;
  const double value = toneFromY(darkY) - 0.4;
  if (value < 0.0 || value > 100.0) return -1.0;
  return value;
}

double lighterToneOrMax(double tone, double ratio) {
  const double value = lighterTone(tone, ratio);
  return value < 0.0 ? 100.0 : value;
}

double darkerToneOrMin(double tone, double ratio) {
  const double value = darkerTone(tone, ratio);
  return value < 0.0 ? 0.0 : value;
}

bool prefersLightForeground(double tone) { return std::round(tone) < 60.0; }

double foregroundTone(double backgroundTone, double ratio) {
  const double light = lighterToneOrMax(backgroundTone, ratio);
  const double dark = darkerToneOrMin(backgroundTone, ratio);
  const double lightRatio = contrastRatioOfTones(light, backgroundTone);
  const double darkRatio = contrastRatioOfTones(dark, backgroundTone);
  if (prefersLightForeground(backgroundTone)) {
    const bool negligible = std::abs(lightRatio - darkRatio) < 0.1 && lightRatio < ratio && darkRatio < ratio;
    return (lightRatio >= ratio || lightRatio >= darkRatio || negligible) ? light : dark;
  }
  return (darkRatio >= ratio || darkRatio >= lightRatio) ? dark : light;
}

DynamicColor::DynamicColor(PaletteFn palette, ToneFn tone, Options options)
    : _palette(std::move(palette)), _tone(std::move(tone)), _options(std::move(options)) {}

DynamicColor::DynamicColor(PaletteFn palette, ToneFn tone) : DynamicColor(std::move(palette), std::move(tone), {}) {}

Hct DynamicColor::resolveHct(const DynamicScheme& scheme) const {
  if (auto it = _cache.find(scheme.id()); it != _cache.end()) return it->second;
  const Hct hct = _palette(scheme).hctAt(resolveTone(scheme));
  if (_cache.size() > kCacheLimit) _cache.clear();
  _cache.emplace(scheme.id(), hct);
  return hct;
}

double DynamicColor::_requiredContrast() const {
  // Every role with a background or a partner carries its contrast; a role without it is a
  // mistake in the role table.
  if (!KORVEL_SOFT_ASSERT(_options.contrast.has_value())) return 1.0;
  return *_options.contrast;
}

double DynamicColor::resolveTone(const DynamicScheme& scheme) const {
  const bool dark = scheme.isDark();

  if (_options.toneDeltaPair) {
    if (!KORVEL_SOFT_ASSERT(_options.background)) return _tone(scheme);
    const ToneDeltaPair pair = _options.toneDeltaPair(scheme);
    const double bgTone = _options.background(scheme).resolveTone(scheme);
    const bool firstIsNearer = pair.polarity == TonePolarity::nearer || !dark;
    const DynamicColor& nearer = firstIsNearer ? *pair.first : *pair.second;
    const DynamicColor& farther = firstIsNearer ? *pair.second : *pair.first;
    const double dir = dark ? 1.0 : -1.0;
    const double delta = pair.delta;

    double nTone = nearer._tone(scheme);
    const double nContrast = nearer._requiredContrast();
    if (contrastRatioOfTones(bgTone, nTone) < nContrast) nTone = foregroundTone(bgTone, nContrast);
    double fTone = farther._tone(scheme);
    const double fContrast = farther._requiredContrast();
    if (contrastRatioOfTones(bgTone, fTone) < fContrast) fTone = foregroundTone(bgTone, fContrast);

    if ((fTone - nTone) * dir < delta) {
      fTone = std::clamp(nTone + delta * dir, 0.0, 100.0);
      if ((fTone - nTone) * dir < delta) nTone = std::clamp(fTone - delta * dir, 0.0, 100.0);
    }

    auto moveBoth = [&] {
      if (dark) {
        nTone = 60.0;
        fTone = std::max(fTone, nTone + delta);
      } else {
        nTone = 49.0;
        fTone = std::min(fTone, nTone - delta);
      }
    };
    if (inSurfaceBand(nTone)) {
      moveBoth();
    } else if (inSurfaceBand(fTone)) {
      if (pair.keepTogether) moveBoth();
      else fTone = dark ? 60.0 : 49.0;
    }
    return this == &nearer ? nTone : fTone;
  }

  double answer = _tone(scheme);
  if (!_options.background) return answer;

  const double bgTone = _options.background(scheme).resolveTone(scheme);
  const double desired = _requiredContrast();
  if (contrastRatioOfTones(bgTone, answer) < desired) answer = foregroundTone(bgTone, desired);
  if (_options.isBackground && inSurfaceBand(answer))
    answer = contrastRatioOfTones(49.0, bgTone) >= desired ? 49.0 : 60.0;

  if (!_options.secondBackground) return answer;

  const double bg1 = _options.background(scheme).resolveTone(scheme);
  const double bg2 = _options.secondBackground(scheme).resolveTone(scheme);
  const double upper = std::max(bg1, bg2);
  const double lower = std::min(bg1, bg2);
  if (contrastRatioOfTones(upper, answer) >= desired && contrastRatioOfTones(lower, answer) >= desired) return answer;

  const double light = lighterTone(upper, desired);
  const double darkTone = darkerTone(lower, desired);
  if (prefersLightForeground(bg1) || prefersLightForeground(bg2)) return light < 0 ? 100.0 : light;
  const bool hasLight = light >= 0;
  const bool hasDark = darkTone >= 0;
  if (hasLight != hasDark) return hasLight ? light : darkTone;
  return darkTone < 0 ? 0.0 : darkTone;
}

}  // namespace brisel
