#pragma once

#include "brisel_ui/colour/dynamic_scheme.h"
#include "brisel_ui/colour/color.h"
#include "platform/records/record.h"

namespace brisel {

KORVEL_ENUM(Brightness, light, dark)

// How a scheme treats its seed; persisted under these names.
KORVEL_ENUM(ColorStyle, vivid, tinted, soft, monochrome)

// The surfaces a component sits on, from the page inward.
KORVEL_ENUM(SurfaceLevel, page, card, block, inset)

// The colours every kit component reads, by role. Built from a seed with `fromSeed`;
// copies with members replaced come from `with`.
struct ColorScheme {
  Brightness brightness = Brightness::light;
  Color primary;
  Color onPrimary;
  Color primaryContainer;
  Color onPrimaryContainer;
  Color primaryFixed;
  Color primaryFixedDim;
  Color onPrimaryFixed;
  Color onPrimaryFixedVariant;
  Color secondary;
  Color onSecondary;
  Color secondaryContainer;
  Color onSecondaryContainer;
  Color secondaryFixed;
  Color secondaryFixedDim;
  Color onSecondaryFixed;
  Color onSecondaryFixedVariant;
  Color tertiary;
  Color onTertiary;
  Color tertiaryContainer;
  Color onTertiaryContainer;
  Color tertiaryFixed;
  Color tertiaryFixedDim;
  Color onTertiaryFixed;
  Color onTertiaryFixedVariant;
  Color error;
  Color onError;
  Color errorContainer;
  Color onErrorContainer;
  Color surface;
  Color onSurface;
  Color surfaceDim;
  Color surfaceBright;
  Color surfaceContainerLowest;
  Color surfaceContainerLow;
  Color surfaceContainer;
  Color surfaceContainerHigh;
  Color surfaceContainerHighest;
  Color onSurfaceVariant;
  Color outline;
  Color outlineVariant;
  Color shadow;
  Color scrim;
  Color inverseSurface;
  Color inverseOnSurface;
  Color inversePrimary;
  Color surfaceTint;

  KORVEL_RECORD(ColorScheme, brightness, primary, onPrimary, primaryContainer, onPrimaryContainer, primaryFixed,
                primaryFixedDim, onPrimaryFixed, onPrimaryFixedVariant, secondary, onSecondary, secondaryContainer,
                onSecondaryContainer, secondaryFixed, secondaryFixedDim, onSecondaryFixed, onSecondaryFixedVariant,
                tertiary, onTertiary, tertiaryContainer, onTertiaryContainer, tertiaryFixed, tertiaryFixedDim,
                onTertiaryFixed, onTertiaryFixedVariant, error, onError, errorContainer, onErrorContainer, surface,
                onSurface, surfaceDim, surfaceBright, surfaceContainerLowest, surfaceContainerLow, surfaceContainer,
                surfaceContainerHigh, surfaceContainerHighest, onSurfaceVariant, outline, outlineVariant, shadow,
                scrim, inverseSurface, inverseOnSurface, inversePrimary, surfaceTint)

  static ColorScheme fromSeed(Brightness brightness, Color seed, ColorStyle style = ColorStyle::vivid);
  // Every role exactly as the dynamic colours resolve it on `scheme`, without the kit's own
  // adjustments of fromSeed.
  static ColorScheme fromDynamicScheme(const DynamicScheme& scheme);
  // Starts the slow part of a later fromSeed with this seed and style on a worker thread, so
  // that it overlaps other work; fromSeed on this thread then waits for what is left of it.
  static void prepareFromSeed(Color seed, ColorStyle style = ColorStyle::vivid);

  bool isDark() const { return brightness == Brightness::dark; }

  // Success and warning tones from two fixed palettes, whatever the seed.
  Color success() const;
  Color successContainer() const;
  Color onSuccessContainer() const;
  Color warning() const;
  Color warningContainer() const;
  Color onWarningContainer() const;

  Color surfaceForLevel(SurfaceLevel level) const;

  // The accent for text meant to be read (links, accent labels, badges): the primary's hue and
  // chroma at the nearest tone that reads at 4.5:1 on every surface level, so the primary
  // itself where it already does. The primary stays the accent of fills and marks.
  Color primaryText() const;

  // The barrier behind modal routes: `scrim` at alpha 0.48 (dark) or 0.20 (light).
  Color barrierColor() const;

  // Every colour interpolated linearly; the brightness switches to b's at t = 0.5.
  static ColorScheme lerp(const ColorScheme& a, const ColorScheme& b, double t);
};

// The dynamic scheme of a seed for a style. Keeps the last one built, so that switching
// only the brightness reuses its palettes instead of searching the hue circle again.
DynamicScheme schemeForStyle(const Hct& seed, bool isDark, ColorStyle style);

struct SeedPrimaryPair {
  Color onPrimary;
  Color primary;
};

// The seed itself as primary, re-toned into the range that a primary may take and then, where
// needed, until its label reads on it at 4.5:1: white on a light scheme's primary, the seed's
// darkest tone on a dark one's.
SeedPrimaryPair seedPrimaryPair(Color seedColor, const Hct& seed, bool isDark);

}  // namespace brisel
