#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_map>

#include "brisel_ui/colour/dynamic_scheme.h"

namespace brisel {

class DynamicColor;

// `first` is nearer to the background tone (`nearer`), or nearer in a light scheme and
// farther in a dark one (`lighter`).
KORVEL_ENUM(TonePolarity, nearer, lighter)

// Two roles kept at least `delta` tones apart.
struct ToneDeltaPair {
  const DynamicColor* first;
  const DynamicColor* second;
  double delta;
  TonePolarity polarity;
  // Whether both move together out of the tones 50 to 59.
  bool keepTogether;
};

// A colour role: a palette and an initial tone, moved until the role contrasts enough with
// the role it is drawn on and keeps its distance from its partner. Roles are compared by
// identity and cache their colour for the last few schemes.
class DynamicColor {
 public:
  using PaletteFn = std::function<const TonalPalette&(const DynamicScheme&)>;
  using ToneFn = std::function<double(const DynamicScheme&)>;
  using BackgroundFn = std::function<const DynamicColor&(const DynamicScheme&)>;
  using PairFn = std::function<ToneDeltaPair(const DynamicScheme&)>;

  struct Options {
    bool isBackground = false;
    BackgroundFn background;
    BackgroundFn secondBackground;
    std::optional<double> contrast;
    PairFn toneDeltaPair;
  };

  DynamicColor(PaletteFn palette, ToneFn tone, Options options);
  DynamicColor(PaletteFn palette, ToneFn tone);
  DynamicColor(const DynamicColor&) = delete;
  DynamicColor& operator=(const DynamicColor&) = delete;

  Argb resolveArgb(const DynamicScheme& scheme) const { return resolveHct(scheme).argb(); }
  Hct resolveHct(const DynamicScheme& scheme) const;
  double resolveTone(const DynamicScheme& scheme) const;

  const TonalPalette& palette(const DynamicScheme& scheme) const { return _palette(scheme); }
  double initialTone(const DynamicScheme& scheme) const { return _tone(scheme); }
  bool isBackground() const { return _options.isBackground; }

 private:
  double _requiredContrast() const;

  PaletteFn _palette;
  ToneFn _tone;
  Options _options;
  mutable std::unordered_map<std::uint64_t, Hct> _cache;
};

// Contrast ratio of two tones, 1 to 21.
double contrastRatioOfTones(double a, double b);
// The tone lighter than `tone` that reaches `ratio`, or -1 when none does.
double lighterTone(double tone, double ratio);
// The tone darker than `tone` that reaches `ratio`, or -1 when none does.
double darkerTone(double tone, double ratio);
double lighterToneOrMax(double tone, double ratio);
double darkerToneOrMin(double tone, double ratio);
bool prefersLightForeground(double tone);
// The tone of a foreground on `backgroundTone` that best reaches `ratio`.
double foregroundTone(double backgroundTone, double ratio);

}  // namespace brisel
