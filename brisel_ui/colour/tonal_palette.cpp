#include "brisel_ui/colour/tonal_palette.h"

namespace brisel {

Argb TonalPalette::argbAt(int tone) const {
  if (auto it = _cache.find(tone); it != _cache.end()) return it->second;
  const Argb argb = Hct::from(_hue, _chroma, tone).argb();
  _cache.emplace(tone, argb);
  return argb;
}

Hct TonalPalette::hctAt(double tone) const { return Hct::from(_hue, _chroma, tone); }

}  // namespace brisel
