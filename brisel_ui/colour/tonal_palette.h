#pragma once

#include <unordered_map>

#include "brisel_ui/colour/hct.h"

namespace brisel {

// One hue and one chroma at every tone. The chroma is used as given: where a tone cannot
// show it, the solver returns the most chromatic colour there. Tone lookups are memoised;
// the cache is not synchronised (interface thread only).
class TonalPalette {
 public:
  TonalPalette(double hue, double chroma) : _hue(hue), _chroma(chroma) {}
  static TonalPalette fromHct(const Hct& hct) { return TonalPalette(hct.hue(), hct.chroma()); }

  double hue() const { return _hue; }
  double chroma() const { return _chroma; }

  Argb argbAt(int tone) const;
  Hct hctAt(double tone) const;

  // How many tones have been solved so far.
  std::size_t cachedToneCount() const { return _cache.size(); }

 private:
  double _hue;
  double _chroma;
  mutable std::unordered_map<int, Argb> _cache;
};

}  // namespace brisel
