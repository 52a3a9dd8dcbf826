#pragma once

#include "brisel_ui/colour/dynamic_color.h"

namespace brisel {

// The kit's colour roles, each made on first use and shared for the rest of the program.
class MaterialDynamicColors {
 public:
  static const DynamicColor& highestSurface(const DynamicScheme& scheme);

  static const DynamicColor& surface();
  static const DynamicColor& surfaceDim();
  static const DynamicColor& surfaceBright();
  static const DynamicColor& surfaceContainerLowest();
  static const DynamicColor& surfaceContainerLow();
  static const DynamicColor& surfaceContainer();
  static const DynamicColor& surfaceContainerHigh();
  static const DynamicColor& surfaceContainerHighest();
  static const DynamicColor& onSurface();
  static const DynamicColor& onSurfaceVariant();
  static const DynamicColor& outline();
  static const DynamicColor& outlineVariant();
  static const DynamicColor& shadow();
  static const DynamicColor& scrim();
  static const DynamicColor& inverseSurface();
  static const DynamicColor& inverseOnSurface();
  static const DynamicColor& inversePrimary();

  static const DynamicColor& primary();
  static const DynamicColor& onPrimary();
  static const DynamicColor& primaryContainer();
  static const DynamicColor& primaryFixed();
  static const DynamicColor& primaryFixedDim();
  static const DynamicColor& onPrimaryFixed();
  static const DynamicColor& onPrimaryFixedVariant();

  static const DynamicColor& secondary();
  static const DynamicColor& onSecondary();
  static const DynamicColor& secondaryContainer();
  static const DynamicColor& onSecondaryContainer();
  static const DynamicColor& secondaryFixed();
  static const DynamicColor& secondaryFixedDim();
  static const DynamicColor& onSecondaryFixed();
  static const DynamicColor& onSecondaryFixedVariant();

  static const DynamicColor& tertiary();
  static const DynamicColor& onTertiary();
  static const DynamicColor& tertiaryContainer();
  static const DynamicColor& onTertiaryContainer();
  static const DynamicColor& tertiaryFixed();
  static const DynamicColor& tertiaryFixedDim();
  static const DynamicColor& onTertiaryFixed();
  static const DynamicColor& onTertiaryFixedVariant();

  static const DynamicColor& error();
  static const DynamicColor& onError();
  static const DynamicColor& errorContainer();
  static const DynamicColor& onErrorContainer();
};

}  // namespace brisel
