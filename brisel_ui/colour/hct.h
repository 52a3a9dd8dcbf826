#pragma once

#include "brisel_ui/colour/color_utils.h"

namespace brisel {

// A colour in the HCT space: CAM16 hue and chroma with L* tone, always the values measured
// from `argb`, never the ones that were asked for.
class Hct {
 public:
  // Measures a colour; the colour, alpha included, is kept as `argb`.
  static Hct fromInt(Argb argb);
  // The displayable colour with this hue and tone whose chroma is nearest to the request.
  static Hct from(double hue, double chroma, double tone);

  Argb argb() const { return _argb; }
  double hue() const { return _hue; }
  double chroma() const { return _chroma; }
  double tone() const { return _tone; }

  friend bool operator==(const Hct& a, const Hct& b) { return a._argb == b._argb; }

 private:
  Hct(Argb argb, double hue, double chroma, double tone) : _argb(argb), _hue(hue), _chroma(chroma), _tone(tone) {}

  Argb _argb;
  double _hue;
  double _chroma;
  double _tone;
};

// The sRGB colour with the given hue and tone and the chroma nearest to the request.
Argb solveHctToArgb(double hue, double chroma, double tone);

}  // namespace brisel
