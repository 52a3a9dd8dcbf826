#include "brisel_ui/colour/material_dynamic_colors.h"

#include <algorithm>
#include <cmath>

namespace brisel {

namespace {

using M = MaterialDynamicColors;
using Scheme = DynamicScheme;
using Options = DynamicColor::Options;

bool isMono(const Scheme& s) { return s.variant() == Variant::monochrome; }
bool isContent(const Scheme& s) { return s.variant() == Variant::content || s.variant() == Variant::fidelity; }

const TonalPalette& neutral(const Scheme& s) { return s.neutralPalette(); }
const TonalPalette& neutralVariant(const Scheme& s) { return s.neutralVariantPalette(); }
const TonalPalette& primaryP(const Scheme& s) { return s.primaryPalette(); }
const TonalPalette& secondaryP(const Scheme& s) { return s.secondaryPalette(); }
const TonalPalette& tertiaryP(const Scheme& s) { return s.tertiaryPalette(); }
const TonalPalette& errorP(const Scheme& s) { return s.errorPalette(); }

// Initial tone written "dark / light".
DynamicColor::ToneFn darkLight(double dark, double light) {
  return [dark, light](const Scheme& s) { return s.isDark() ? dark : light; };
}
DynamicColor::ToneFn fixed(double tone) {
  return [tone](const Scheme&) { return tone; };
}
// A monochrome tone (dark / light) and the tone of every other variant.
DynamicColor::ToneFn monoOr(double monoDark, double monoLight, double dark, double light) {
  return [=](const Scheme& s) {
    if (isMono(s)) return s.isDark() ? monoDark : monoLight;
    return s.isDark() ? dark : light;
  };
}

const DynamicColor& hs(const Scheme& s) { return M::highestSurface(s); }

Options surfaceRole() { return {.isBackground = true}; }

Options onHighest(double contrast) { return {.background = hs, .contrast = contrast}; }

Options on(const DynamicColor& (*background)(), double contrast) {
  return {.background = [background](const Scheme&) -> const DynamicColor& { return background(); },
          .contrast = contrast};
}

Options onFixed(const DynamicColor& (*dim)(), const DynamicColor& (*fixedRole)(), double contrast) {
  return {.background = [dim](const Scheme&) -> const DynamicColor& { return dim(); },
          .secondBackground = [fixedRole](const Scheme&) -> const DynamicColor& { return fixedRole(); },
          .contrast = contrast};
}

Options paired(double contrast, const DynamicColor& (*first)(), const DynamicColor& (*second)(), TonePolarity polarity,
               bool keepTogether) {
  return {.isBackground = true,
          .background = hs,
          .contrast = contrast,
          .toneDeltaPair = [=](const Scheme&) {
            return ToneDeltaPair{&first(), &second(), 10.0, polarity, keepTogether};
          }};
}

// The tone near the container's own that shows the secondary palette's chroma best.
double chromaSeekingTone(const Scheme& s) {
  const double h = s.secondaryPalette().hue();
  const double c = s.secondaryPalette().chroma();
  double t = s.isDark() ? 30.0 : 90.0;
  const double first = Hct::from(h, c, t).chroma();
  if (first >= c) return t;
  double closest = first;
  double peak = first;
  while (closest < c) {
    t += s.isDark() ? 1.0 : -1.0;
    const double p = Hct::from(h, c, t).chroma();
    if (p < peak) break;
    if (std::abs(p - c) < 0.4) break;
    if (std::abs(p - c) < std::abs(closest - c)) closest = p;
    peak = std::max(peak, p);
  }
  return t;
}

}  // namespace

const DynamicColor& M::highestSurface(const Scheme& scheme) {
  return scheme.isDark() ? surfaceBright() : surfaceDim();
}

#define BRISEL_ROLE(name, ...)                  \
  const DynamicColor& M::name() {               \
    static const DynamicColor role(__VA_ARGS__); \
    return role;                                \
  }

BRISEL_ROLE(surface, neutral, darkLight(6, 98), surfaceRole())
BRISEL_ROLE(surfaceDim, neutral, darkLight(6, 87), surfaceRole())
BRISEL_ROLE(surfaceBright, neutral, darkLight(24, 98), surfaceRole())
BRISEL_ROLE(surfaceContainerLowest, neutral, darkLight(4, 100), surfaceRole())
BRISEL_ROLE(surfaceContainerLow, neutral, darkLight(10, 96), surfaceRole())
BRISEL_ROLE(surfaceContainer, neutral, darkLight(12, 94), surfaceRole())
BRISEL_ROLE(surfaceContainerHigh, neutral, darkLight(17, 92), surfaceRole())
BRISEL_ROLE(surfaceContainerHighest, neutral, darkLight(22, 90), surfaceRole())
BRISEL_ROLE(onSurface, neutral, darkLight(90, 10), onHighest(7.0))
BRISEL_ROLE(onSurfaceVariant, neutralVariant, darkLight(80, 30), onHighest(4.5))
BRISEL_ROLE(outline, neutralVariant, darkLight(60, 50), onHighest(3.0))
BRISEL_ROLE(outlineVariant, neutralVariant, darkLight(30, 80), onHighest(1.0))
BRISEL_ROLE(shadow, neutral, fixed(0))
BRISEL_ROLE(scrim, neutral, fixed(0))
BRISEL_ROLE(inverseSurface, neutral, darkLight(90, 20))
BRISEL_ROLE(inverseOnSurface, neutral, darkLight(20, 95), on(&M::inverseSurface, 7.0))
BRISEL_ROLE(inversePrimary, primaryP, darkLight(40, 80), on(&M::inverseSurface, 4.5))

BRISEL_ROLE(primary, primaryP, monoOr(100, 0, 80, 40),
            paired(4.5, &M::primaryContainer, &M::primary, TonePolarity::nearer, false))
BRISEL_ROLE(onPrimary, primaryP, monoOr(10, 90, 20, 100), on(&M::primary, 7.0))
BRISEL_ROLE(primaryContainer, primaryP,
            [](const Scheme& s) {
              if (isContent(s)) return s.sourceHct().tone();
              return monoOr(85, 25, 30, 90)(s);
            },
            paired(1.0, &M::primaryContainer, &M::primary, TonePolarity::nearer, false))
BRISEL_ROLE(primaryFixed, primaryP, monoOr(40, 40, 90, 90),
            paired(1.0, &M::primaryFixed, &M::primaryFixedDim, TonePolarity::lighter, true))
BRISEL_ROLE(primaryFixedDim, primaryP, monoOr(30, 30, 80, 80),
            paired(1.0, &M::primaryFixed, &M::primaryFixedDim, TonePolarity::lighter, true))
BRISEL_ROLE(onPrimaryFixed, primaryP, monoOr(100, 100, 10, 10), onFixed(&M::primaryFixedDim, &M::primaryFixed, 7.0))
BRISEL_ROLE(onPrimaryFixedVariant, primaryP, monoOr(90, 90, 30, 30),
            onFixed(&M::primaryFixedDim, &M::primaryFixed, 4.5))

BRISEL_ROLE(secondary, secondaryP, darkLight(80, 40),
            paired(4.5, &M::secondaryContainer, &M::secondary, TonePolarity::nearer, false))
BRISEL_ROLE(onSecondary, secondaryP, monoOr(10, 100, 20, 100), on(&M::secondary, 7.0))
BRISEL_ROLE(secondaryContainer, secondaryP,
            [](const Scheme& s) {
              if (isContent(s)) return chromaSeekingTone(s);
              return monoOr(30, 85, 30, 90)(s);
            },
            paired(1.0, &M::secondaryContainer, &M::secondary, TonePolarity::nearer, false))
BRISEL_ROLE(onSecondaryContainer, secondaryP,
            [](const Scheme& s) {
              if (isContent(s)) return foregroundTone(M::secondaryContainer().initialTone(s), 4.5);
              return monoOr(90, 10, 90, 30)(s);
            },
            on(&M::secondaryContainer, 4.5))
BRISEL_ROLE(secondaryFixed, secondaryP, monoOr(80, 80, 90, 90),
            paired(1.0, &M::secondaryFixed, &M::secondaryFixedDim, TonePolarity::lighter, true))
BRISEL_ROLE(secondaryFixedDim, secondaryP, monoOr(70, 70, 80, 80),
            paired(1.0, &M::secondaryFixed, &M::secondaryFixedDim, TonePolarity::lighter, true))
BRISEL_ROLE(onSecondaryFixed, secondaryP, fixed(10), onFixed(&M::secondaryFixedDim, &M::secondaryFixed, 7.0))
BRISEL_ROLE(onSecondaryFixedVariant, secondaryP, monoOr(25, 25, 30, 30),
            onFixed(&M::secondaryFixedDim, &M::secondaryFixed, 4.5))

BRISEL_ROLE(tertiary, tertiaryP, monoOr(90, 25, 80, 40),
            paired(4.5, &M::tertiaryContainer, &M::tertiary, TonePolarity::nearer, false))
BRISEL_ROLE(onTertiary, tertiaryP, monoOr(10, 90, 20, 100), on(&M::tertiary, 7.0))
BRISEL_ROLE(tertiaryContainer, tertiaryP,
            [](const Scheme& s) {
              if (isContent(s)) return fixDisliked(s.tertiaryPalette().hctAt(s.sourceHct().tone())).tone();
              return monoOr(60, 49, 30, 90)(s);
            },
            paired(1.0, &M::tertiaryContainer, &M::tertiary, TonePolarity::nearer, false))
BRISEL_ROLE(onTertiaryContainer, tertiaryP,
            [](const Scheme& s) {
              if (isContent(s)) return foregroundTone(M::tertiaryContainer().initialTone(s), 4.5);
              return monoOr(0, 100, 90, 30)(s);
            },
            on(&M::tertiaryContainer, 4.5))
BRISEL_ROLE(tertiaryFixed, tertiaryP, monoOr(40, 40, 90, 90),
            paired(1.0, &M::tertiaryFixed, &M::tertiaryFixedDim, TonePolarity::lighter, true))
BRISEL_ROLE(tertiaryFixedDim, tertiaryP, monoOr(30, 30, 80, 80),
            paired(1.0, &M::tertiaryFixed, &M::tertiaryFixedDim, TonePolarity::lighter, true))
BRISEL_ROLE(onTertiaryFixed, tertiaryP, monoOr(100, 100, 10, 10), onFixed(&M::tertiaryFixedDim, &M::tertiaryFixed, 7.0))
BRISEL_ROLE(onTertiaryFixedVariant, tertiaryP, monoOr(90, 90, 30, 30),
            onFixed(&M::tertiaryFixedDim, &M::tertiaryFixed, 4.5))

BRISEL_ROLE(error, errorP, darkLight(80, 40), paired(4.5, &M::errorContainer, &M::error, TonePolarity::nearer, false))
BRISEL_ROLE(onError, errorP, darkLight(20, 100), on(&M::error, 7.0))
BRISEL_ROLE(errorContainer, errorP, darkLight(30, 90),
            paired(1.0, &M::errorContainer, &M::error, TonePolarity::nearer, false))
BRISEL_ROLE(onErrorContainer, errorP, monoOr(90, 10, 90, 30), on(&M::errorContainer, 4.5))

#undef BRISEL_ROLE

}  // namespace brisel
