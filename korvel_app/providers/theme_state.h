#pragma once

// The colours the interface is painted with: the host's accent and seed colours, the colour
// scheme of a brightness (built from the seed the settings choose, cached by seed), and the
// window blur request of the sidebar.

#include <cstddef>
#include <memory>
#include <optional>
#include <utility>

#include "brisel_ui/colour/color.h"
#include "korvel_app/models/enums.h"
#include "korvel_app/providers/app.h"
#include "platform/container/providers.h"
#include "platform/records/record.h"

namespace brisel {
struct ColorScheme;
}

namespace korvel::providers {

// The host's accent colour and the seeds it derives for each brightness.
struct DynamicColorState {
  brisel::Color accentColor{0xFF007AFF};
  std::optional<brisel::Color> darkSeed;
  std::optional<brisel::Color> lightSeed;
  KORVEL_RECORD(DynamicColorState, accentColor, darkSeed, lightSeed)
};

class DynamicColor : public container::Notifier<DynamicColorState> {
 public:
  DynamicColorState build() override { return {}; }
  void setValue(DynamicColorState value) { setState(std::move(value)); }
};

// The scheme asked for: a brightness, and optionally a seed and the pure-black choice in
// place of the settings'.
struct ColorSchemeRequest {
  Brightness brightness = Brightness::light;
  std::optional<brisel::Color> color;
  std::optional<bool> pureBlack;
  KORVEL_RECORD(ColorSchemeRequest, brightness, color, pureBlack)
};

struct WindowBlurRequest {
  Brightness brightness = Brightness::light;
  bool enabled = false;
  brisel::Color tint;
  KORVEL_RECORD(WindowBlurRequest, brightness, enabled, tint)
};

// What a generated scheme depends on.
struct ColorSchemeKey {
  brisel::Color seed;
  Brightness brightness = Brightness::light;
  models::ColorStyle style = models::ColorStyle::vivid;
  bool pureBlack = false;
  KORVEL_RECORD(ColorSchemeKey, seed, brightness, style, pureBlack)
};

// Generated schemes by key, the least recently used dropped past `capacity`.
class ColorSchemeCache {
 public:
  static constexpr std::size_t kCapacity = 64;
  explicit ColorSchemeCache(std::size_t capacity = kCapacity);
  ~ColorSchemeCache();

  // The cached scheme, now the most recent, or a new one built and cached.
  brisel::ColorScheme get(const ColorSchemeKey& key);
  bool contains(const ColorSchemeKey& key) const;
  std::size_t size() const;

 private:
  struct Entries;
  std::size_t _capacity;
  std::unique_ptr<Entries> _entries;
};

// The scheme of a key: generated from seed, brightness and style, then, for pure black in
// the dark, with the surfaces lowered by the surface's tone and the deepest ones black.
brisel::ColorScheme generateColorScheme(const ColorSchemeKey& key);

// Starts the slow part of the scheme that genColorSchemeProvider will give for `brightness`
// with the container's current settings on a worker thread (start-up overlaps it with its
// other steps). Event-loop thread only.
void prepareColorScheme(container::ProviderContainer& container, Brightness brightness);

// Kept; start-up writes the host's colours into it.
extern const container::NotifierProvider<DynamicColor> dynamicColorProvider;
extern const container::ProviderFamily<brisel::ColorScheme, ColorSchemeRequest> genColorSchemeProvider;
extern const container::Provider<WindowBlurRequest> windowBlurRequestProvider;

}  // namespace korvel::providers
