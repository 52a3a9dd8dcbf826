#pragma once

#include <cstdint>
#include <memory>

#include "brisel_ui/colour/hct.h"
#include "brisel_ui/colour/tonal_palette.h"
#include "platform/records/enums.h"

namespace brisel {

// Fidelity is content's palettes with the primary kept nearest the source; the roles treat
// the two alike.
KORVEL_ENUM(Variant, tonalSpot, content, monochrome, fidelity)

using PalettePtr = std::shared_ptr<const TonalPalette>;

// The six palettes that one source colour yields for one brightness and variant. Palettes
// may be shared with another scheme (the other brightness); their tone caches then are too.
class DynamicScheme {
 public:
  struct Palettes {
    PalettePtr primary;
    PalettePtr secondary;
    PalettePtr tertiary;
    PalettePtr neutral;
    PalettePtr neutralVariant;
  };

  DynamicScheme(const Hct& source, Variant variant, bool isDark, Palettes palettes);

  static DynamicScheme tonalSpot(const Hct& source, bool isDark);
  static DynamicScheme content(const Hct& source, bool isDark);
  static DynamicScheme monochrome(const Hct& source, bool isDark);
  static DynamicScheme fidelity(const Hct& source, bool isDark);

  Argb sourceArgb() const { return _source.argb(); }
  const Hct& sourceHct() const { return _source; }
  Variant variant() const { return _variant; }
  bool isDark() const { return _isDark; }
  const Palettes& palettes() const { return _palettes; }
  const TonalPalette& primaryPalette() const { return *_palettes.primary; }
  const TonalPalette& secondaryPalette() const { return *_palettes.secondary; }
  const TonalPalette& tertiaryPalette() const { return *_palettes.tertiary; }
  const TonalPalette& neutralPalette() const { return *_palettes.neutral; }
  const TonalPalette& neutralVariantPalette() const { return *_palettes.neutralVariant; }
  const TonalPalette& errorPalette() const { return *_errorPalette; }

  // Identifies this scheme (and its copies) in the colour roles' caches. Unlike an address
  // it is never reused by a later scheme.
  std::uint64_t id() const { return _id; }

 private:
  Hct _source;
  Variant _variant;
  bool _isDark;
  Palettes _palettes;
  PalettePtr _errorPalette;
  std::uint64_t _id;
};

// The colour a sixth of the way round the hue circle in relative temperature.
Hct analogousTertiary(const Hct& source);
// Starts analogousTertiary of `source` on a worker thread: it solves 361 colours. The next
// analogousTertiary of the same colour on the calling thread takes that result, waiting for
// it when it is not done yet; a call for another colour discards it.
void prepareAnalogousTertiary(const Hct& source);
// Lifts dark yellow-greens to tone 70; other colours pass unchanged.
Hct fixDisliked(const Hct& hct);

}  // namespace brisel
