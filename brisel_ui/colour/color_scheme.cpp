#include "brisel_ui/colour/color_scheme.h"

#include <algorithm>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>

#include "brisel_ui/colour/material_dynamic_colors.h"

namespace brisel {

KORVEL_RECORD_IMPL(ColorScheme)

namespace {

using M = MaterialDynamicColors;

const TonalPalette& successPalette() {
  static const TonalPalette palette = TonalPalette::fromHct(Hct::fromInt(0xFF4CAF50));
  return palette;
}

const TonalPalette& warningPalette() {
  static const TonalPalette palette = TonalPalette::fromHct(Hct::fromInt(0xFFFF9800));
  return palette;
}

std::optional<DynamicScheme>& lastScheme() {
  static std::optional<DynamicScheme> slot;
  return slot;
}

Variant variantOf(ColorStyle style) {
  switch (style) {
    case ColorStyle::vivid:
    case ColorStyle::tinted:
      return Variant::content;
    case ColorStyle::soft:
      return Variant::tonalSpot;
    case ColorStyle::monochrome:
      return Variant::monochrome;
  }
  return Variant::content;
}

// Text meant to be read reaches this ratio against what is behind it.
constexpr double kReadableText = 4.5;
// The tone of the dark label on a dark scheme's primary.
constexpr int kLabelTone = 10;

Color tone(const TonalPalette& palette, bool isDark, int light, int dark) {
  return Color(palette.argbAt(isDark ? dark : light));
}

}  // namespace

DynamicScheme schemeForStyle(const Hct& seed, bool isDark, ColorStyle style) {
  const Variant variant = variantOf(style);
  auto& last = lastScheme();
  if (last && last->sourceArgb() == seed.argb() && last->variant() == variant) {
    DynamicScheme::Palettes shared = last->palettes();
    last.emplace(seed, variant, isDark, std::move(shared));
    return *last;
  }
  switch (variant) {
    case Variant::content:
      last.emplace(DynamicScheme::content(seed, isDark));
      break;
    case Variant::tonalSpot:
      last.emplace(DynamicScheme::tonalSpot(seed, isDark));
      break;
    case Variant::monochrome:
      last.emplace(DynamicScheme::monochrome(seed, isDark));
      break;
    case Variant::fidelity:
      last.emplace(DynamicScheme::fidelity(seed, isDark));
      break;
  }
  return *last;
}

void ColorScheme::prepareFromSeed(Color seed, ColorStyle style) {
  // Only the content variant has a slow part; a seed whose palettes are kept needs none.
  const Variant variant = variantOf(style);
  if (variant != Variant::content) return;
  const auto& last = lastScheme();
  if (last && last->sourceArgb() == seed.argb() && last->variant() == variant) return;
  prepareAnalogousTertiary(Hct::fromInt(seed.argb()));
}

SeedPrimaryPair seedPrimaryPair(Color seedColor, const Hct& seed, bool isDark) {
  const double t = seed.tone();
  double target = isDark ? std::clamp(t + 3.0, 50.0, 75.0) : std::clamp(t, 35.0, 60.0);
  // A label on a filled button is text to read: a light primary darkens under its white label,
  // a dark one keeps its brightness and takes the dark label (white would need it dimmer than
  // the dark surfaces let an accent be).
  if (isDark)
    target = std::max(target, lighterToneOrMax(kLabelTone, kReadableText));
  else
    target = std::min(target, darkerToneOrMin(100.0, kReadableText));
  const Color primary = target == t ? seedColor : Color(Hct::from(seed.hue(), seed.chroma(), target).argb());
  const Color onPrimary =
      isDark ? Color(TonalPalette(seed.hue(), seed.chroma()).argbAt(kLabelTone)) : Color(0xFFFFFFFF);
  return {onPrimary, primary};
}

ColorScheme ColorScheme::fromSeed(Brightness brightness, Color seedColor, ColorStyle style) {
  const bool isDark = brightness == Brightness::dark;
  const Hct seed = Hct::fromInt(seedColor.argb());
  const DynamicScheme scheme = schemeForStyle(seed, isDark, style);
  const TonalPalette container(scheme.primaryPalette().hue(), std::min(scheme.primaryPalette().chroma(), 48.0));
  // A flag and a value rather than an optional: GCC cannot follow the optional into the lambda.
  const bool tinted = style == ColorStyle::tinted;
  const double tintedChroma = std::min(seed.chroma() / 6.0, 10.0);

  auto role = [&](const DynamicColor& color) { return Color(color.resolveArgb(scheme)); };
  auto neutralSurface = [&](const DynamicColor& color, double cap, std::optional<double> darkTone = std::nullopt) {
    const TonalPalette& p = color.palette(scheme);
    const double chroma = tinted ? tintedChroma : std::min(p.chroma(), cap);
    const double t = isDark && darkTone ? *darkTone : color.resolveTone(scheme);
    return Color(Hct::from(p.hue(), chroma, t).argb());
  };

  ColorScheme out;
  out.brightness = brightness;
  if (style == ColorStyle::vivid || style == ColorStyle::tinted) {
    const SeedPrimaryPair pair = seedPrimaryPair(seedColor, seed, isDark);
    out.primary = pair.primary;
    out.onPrimary = pair.onPrimary;
  } else {
    out.primary = role(M::primary());
    out.onPrimary = role(M::onPrimary());
  }
  out.primaryContainer = Color(container.argbAt(isDark ? 30 : 90));
  out.onPrimaryContainer = Color(container.argbAt(isDark ? 90 : 30));
  out.primaryFixed = role(M::primaryFixed());
  out.primaryFixedDim = role(M::primaryFixedDim());
  out.onPrimaryFixed = role(M::onPrimaryFixed());
  out.onPrimaryFixedVariant = role(M::onPrimaryFixedVariant());
  out.secondary = role(M::secondary());
  out.onSecondary = role(M::onSecondary());
  out.secondaryContainer = role(M::secondaryContainer());
  out.onSecondaryContainer = role(M::onSecondaryContainer());
  out.secondaryFixed = role(M::secondaryFixed());
  out.secondaryFixedDim = role(M::secondaryFixedDim());
  out.onSecondaryFixed = role(M::onSecondaryFixed());
  out.onSecondaryFixedVariant = role(M::onSecondaryFixedVariant());
  out.tertiary = role(M::tertiary());
  out.onTertiary = role(M::onTertiary());
  out.tertiaryContainer = role(M::tertiaryContainer());
  out.onTertiaryContainer = role(M::onTertiaryContainer());
  out.tertiaryFixed = role(M::tertiaryFixed());
  out.tertiaryFixedDim = role(M::tertiaryFixedDim());
  out.onTertiaryFixed = role(M::onTertiaryFixed());
  out.onTertiaryFixedVariant = role(M::onTertiaryFixedVariant());
  out.error = role(M::error());
  out.onError = role(M::onError());
  out.errorContainer = role(M::errorContainer());
  out.onErrorContainer = role(M::onErrorContainer());
  out.surface = neutralSurface(M::surface(), isDark ? 3.0 : 1.5);
  out.onSurface = isDark ? Color(M::onSurface().palette(scheme).argbAt(97)) : role(M::onSurface());
  out.surfaceDim = neutralSurface(M::surfaceDim(), 3.0);
  out.surfaceBright = neutralSurface(M::surfaceBright(), isDark ? 3.0 : 1.5);
  out.surfaceContainerLowest = neutralSurface(M::surfaceContainerLowest(), 3.0);
  out.surfaceContainerLow = neutralSurface(M::surfaceContainerLow(), 3.0);
  out.surfaceContainer = neutralSurface(M::surfaceContainer(), 3.0, 15.0);
  out.surfaceContainerHigh = neutralSurface(M::surfaceContainerHigh(), 3.0, 21.0);
  out.surfaceContainerHighest = neutralSurface(M::surfaceContainerHighest(), 3.0, 27.0);
  out.onSurfaceVariant = role(M::onSurfaceVariant());
  out.outline = role(M::outline());
  out.outlineVariant = neutralSurface(M::outlineVariant(), 4.0);
  out.shadow = role(M::shadow());
  out.scrim = role(M::scrim());
  out.inverseSurface = role(M::inverseSurface());
  out.inverseOnSurface = role(M::inverseOnSurface());
  out.inversePrimary = role(M::inversePrimary());
  out.surfaceTint = out.primary;
  return out;
}

ColorScheme ColorScheme::fromDynamicScheme(const DynamicScheme& scheme) {
  auto role = [&](const DynamicColor& color) { return Color(color.resolveArgb(scheme)); };
  ColorScheme out;
  out.brightness = scheme.isDark() ? Brightness::dark : Brightness::light;
  out.primary = role(M::primary());
  out.onPrimary = role(M::onPrimary());
  out.primaryContainer = role(M::primaryContainer());
  // The label on the container: the primary palette's far end from the container's tone.
  out.onPrimaryContainer =
      Color(scheme.primaryPalette().argbAt(M::primaryContainer().resolveTone(scheme) < 50 ? 90 : 10));
  out.primaryFixed = role(M::primaryFixed());
  out.primaryFixedDim = role(M::primaryFixedDim());
  out.onPrimaryFixed = role(M::onPrimaryFixed());
  out.onPrimaryFixedVariant = role(M::onPrimaryFixedVariant());
  out.secondary = role(M::secondary());
  out.onSecondary = role(M::onSecondary());
  out.secondaryContainer = role(M::secondaryContainer());
  out.onSecondaryContainer = role(M::onSecondaryContainer());
  out.secondaryFixed = role(M::secondaryFixed());
  out.secondaryFixedDim = role(M::secondaryFixedDim());
  out.onSecondaryFixed = role(M::onSecondaryFixed());
  out.onSecondaryFixedVariant = role(M::onSecondaryFixedVariant());
  out.tertiary = role(M::tertiary());
  out.onTertiary = role(M::onTertiary());
  out.tertiaryContainer = role(M::tertiaryContainer());
  out.onTertiaryContainer = role(M::onTertiaryContainer());
  out.tertiaryFixed = role(M::tertiaryFixed());
  out.tertiaryFixedDim = role(M::tertiaryFixedDim());
  out.onTertiaryFixed = role(M::onTertiaryFixed());
  out.onTertiaryFixedVariant = role(M::onTertiaryFixedVariant());
  out.error = role(M::error());
  out.onError = role(M::onError());
  out.errorContainer = role(M::errorContainer());
  out.onErrorContainer = role(M::onErrorContainer());
  out.surface = role(M::surface());
  out.onSurface = role(M::onSurface());
  out.surfaceDim = role(M::surfaceDim());
  out.surfaceBright = role(M::surfaceBright());
  out.surfaceContainerLowest = role(M::surfaceContainerLowest());
  out.surfaceContainerLow = role(M::surfaceContainerLow());
  out.surfaceContainer = role(M::surfaceContainer());
  out.surfaceContainerHigh = role(M::surfaceContainerHigh());
  out.surfaceContainerHighest = role(M::surfaceContainerHighest());
  out.onSurfaceVariant = role(M::onSurfaceVariant());
  out.outline = role(M::outline());
  out.outlineVariant = role(M::outlineVariant());
  out.shadow = role(M::shadow());
  out.scrim = role(M::scrim());
  out.inverseSurface = role(M::inverseSurface());
  out.inverseOnSurface = role(M::inverseOnSurface());
  out.inversePrimary = role(M::inversePrimary());
  out.surfaceTint = out.primary;
  return out;
}

Color ColorScheme::success() const { return tone(successPalette(), isDark(), 40, 80); }
Color ColorScheme::successContainer() const { return tone(successPalette(), isDark(), 90, 30); }
Color ColorScheme::onSuccessContainer() const { return tone(successPalette(), isDark(), 30, 90); }
Color ColorScheme::warning() const { return tone(warningPalette(), isDark(), 40, 80); }
Color ColorScheme::warningContainer() const { return tone(warningPalette(), isDark(), 90, 30); }
Color ColorScheme::onWarningContainer() const { return tone(warningPalette(), isDark(), 30, 90); }

Color ColorScheme::surfaceForLevel(SurfaceLevel level) const {
  switch (level) {
    case SurfaceLevel::page:
      return isDark() ? surface : surfaceContainer;
    case SurfaceLevel::card:
      return isDark() ? surfaceContainer : surfaceBright;
    case SurfaceLevel::block:
      return isDark() ? surfaceContainerHigh : surfaceContainer;
    case SurfaceLevel::inset:
      return surfaceContainerHighest;
  }
  return surface;
}

Color ColorScheme::primaryText() const {
  // Painting asks for it often; the last answer is kept for the colours it came from.
  struct Kept {
    Argb primary = 0;
    Argb surfaces[4] = {};
    bool dark = false;
    Color text;
  };
  thread_local std::optional<Kept> kept;
  const SurfaceLevel levels[] = {SurfaceLevel::page, SurfaceLevel::card, SurfaceLevel::block, SurfaceLevel::inset};
  Kept now{.primary = primary.argb(), .dark = isDark()};
  for (int i = 0; i < 4; ++i) now.surfaces[i] = surfaceForLevel(levels[i]).argb();
  if (kept && kept->primary == now.primary && kept->dark == now.dark &&
      std::equal(std::begin(now.surfaces), std::end(now.surfaces), std::begin(kept->surfaces)))
    return kept->text;
  const Hct accent = Hct::fromInt(primary.argb());
  // Light text backgrounds ask for a darker tone, dark ones for a lighter: the surface nearest
  // the accent in tone decides.
  double surfaceTone = isDark() ? 0.0 : 100.0;
  for (const Argb s : now.surfaces) {
    const double t = Hct::fromInt(s).tone();
    surfaceTone = isDark() ? std::max(surfaceTone, t) : std::min(surfaceTone, t);
  }
  double target = accent.tone();
  if (contrastRatioOfTones(target, surfaceTone) < kReadableText)
    target = isDark() ? lighterToneOrMax(surfaceTone, kReadableText) : darkerToneOrMin(surfaceTone, kReadableText);
  now.text = target == accent.tone() ? primary
                                     : Color(Hct::from(accent.hue(), accent.chroma(), target).argb()).withAlpha(primary.alpha());
  kept = now;
  return now.text;
}

Color ColorScheme::barrierColor() const { return scrim.withOpacity(isDark() ? 0.48 : 0.20); }

ColorScheme ColorScheme::lerp(const ColorScheme& a, const ColorScheme& b, double t) {
  if (a == b) return a;
  ColorScheme out = a;
  out.brightness = t < 0.5 ? a.brightness : b.brightness;
  applyFields([&](const auto&... field) {
    auto blend = [&](const auto& f) {
      if constexpr (std::is_same_v<typename std::remove_cvref_t<decltype(f)>::Type, Color>)
        out.*(f.member) = Color::lerp(a.*(f.member), b.*(f.member), t);
    };
    (blend(field), ...);
  });
  return out;
}

}  // namespace brisel
