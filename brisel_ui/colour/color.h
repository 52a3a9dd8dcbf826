#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "brisel_ui/colour/color_utils.h"

class QColor;

namespace brisel {

// A 32-bit ARGB colour value, as every kit component takes it from the colour scheme.
class Color {
 public:
  constexpr Color() = default;
  constexpr explicit Color(Argb argb) : _argb(argb) {}

  constexpr Argb argb() const { return _argb; }
  constexpr int alpha() const { return alphaOf(_argb); }
  constexpr int red() const { return redOf(_argb); }
  constexpr int green() const { return greenOf(_argb); }
  constexpr int blue() const { return blueOf(_argb); }

  // The same colour channels with another alpha (0..255).
  constexpr Color withAlpha(int alpha) const { return Color((_argb & 0x00FFFFFFu) | (Argb(alpha & 0xFF) << 24)); }
  // The same colour channels with an alpha of `opacity` (0..1, clamped) of full.
  Color withOpacity(double opacity) const;

  QColor toQColor() const;

  // Each channel interpolated linearly; t is not clamped, channels are.
  static Color lerp(Color a, Color b, double t);
  // `foreground` painted over `background`; over an opaque background the result is opaque.
  static Color alphaBlend(Color foreground, Color background);

  friend constexpr bool operator==(Color a, Color b) { return a._argb == b._argb; }
  std::size_t contentHash() const { return std::hash<Argb>{}(_argb); }
  // "Color(0xff6750a4)".
  std::string toString() const;

 private:
  Argb _argb = 0;
};

}  // namespace brisel
