#include "korvel_app/providers/theme_state.h"

#include <algorithm>
#include <list>
#include <unordered_map>

#include "brisel_ui/colour/hct.h"
#include "brisel_ui/colour/color_scheme.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/view_state.h"

namespace korvel::providers {

KORVEL_RECORD_IMPL(DynamicColorState)
KORVEL_RECORD_IMPL(ColorSchemeRequest)
KORVEL_RECORD_IMPL(WindowBlurRequest)
KORVEL_RECORD_IMPL(ColorSchemeKey)

using container::Lifetime;
using container::Ref;

namespace {

brisel::ColorStyle kitStyle(models::ColorStyle style) {
  switch (style) {
    case models::ColorStyle::vivid:
      return brisel::ColorStyle::vivid;
    case models::ColorStyle::tinted:
      return brisel::ColorStyle::tinted;
    case models::ColorStyle::soft:
      return brisel::ColorStyle::soft;
    case models::ColorStyle::monochrome:
      return brisel::ColorStyle::monochrome;
  }
  return brisel::ColorStyle::vivid;
}

brisel::Color lowered(brisel::Color color, double by) {
  const auto hct = brisel::Hct::fromInt(color.argb());
  return brisel::Color(brisel::Hct::from(hct.hue(), hct.chroma(), std::clamp(hct.tone() - by, 0.0, 100.0)).argb());
}

// The schemes of the process: generation is slow enough to matter on every rebuild.
ColorSchemeCache& colorSchemes() {
  static ColorSchemeCache cache;
  return cache;
}

// The settings the scheme reads.
struct ThemeChoice {
  std::optional<std::int64_t> primaryColor;
  models::ColorStyle colorStyle = models::ColorStyle::vivid;
  bool pureBlack = false;
  bool operator==(const ThemeChoice&) const = default;
};

// The seed of a request: its own colour, else the settings' colour, else the host's.
brisel::Color seedOf(const ColorSchemeRequest& request, const ThemeChoice& theme, const DynamicColorState& dynamic) {
  if (request.color) return *request.color;
  if (theme.primaryColor) return brisel::Color(static_cast<brisel::Argb>(*theme.primaryColor));
  const auto& derived = request.brightness == Brightness::dark ? dynamic.darkSeed : dynamic.lightSeed;
  return derived.value_or(dynamic.accentColor);
}

ThemeChoice themeChoice(const models::ThemeProps& t) {
  return ThemeChoice{.primaryColor = t.primaryColor, .colorStyle = t.colorStyle, .pureBlack = t.pureBlack};
}

}  // namespace

struct KeyHash {
  std::size_t operator()(const ColorSchemeKey& key) const { return key.contentHash(); }
};

struct ColorSchemeCache::Entries {
  using Order = std::list<std::pair<ColorSchemeKey, brisel::ColorScheme>>;
  Order order;  // the most recent first
  std::unordered_map<ColorSchemeKey, Order::iterator, KeyHash> index;
};

ColorSchemeCache::ColorSchemeCache(std::size_t capacity)
    : _capacity(capacity), _entries(std::make_unique<Entries>()) {}

ColorSchemeCache::~ColorSchemeCache() = default;

brisel::ColorScheme ColorSchemeCache::get(const ColorSchemeKey& key) {
  auto& e = *_entries;
  if (auto hit = e.index.find(key); hit != e.index.end()) {
    e.order.splice(e.order.begin(), e.order, hit->second);
    return hit->second->second;
  }
  e.order.emplace_front(key, generateColorScheme(key));
  e.index.emplace(key, e.order.begin());
  if (e.order.size() > _capacity) {
    e.index.erase(e.order.back().first);
    e.order.pop_back();
  }
  return e.order.front().second;
}

bool ColorSchemeCache::contains(const ColorSchemeKey& key) const { return _entries->index.contains(key); }

std::size_t ColorSchemeCache::size() const { return _entries->order.size(); }

brisel::ColorScheme generateColorScheme(const ColorSchemeKey& key) {
  const auto brightness = key.brightness == Brightness::dark ? brisel::Brightness::dark : brisel::Brightness::light;
  brisel::ColorScheme scheme = brisel::ColorScheme::fromSeed(brightness, key.seed, kitStyle(key.style));
  if (!key.pureBlack || key.brightness != Brightness::dark) return scheme;
  const double surfaceTone = brisel::Hct::fromInt(scheme.surface.argb()).tone();
  for (brisel::Color* role : {&scheme.surfaceBright, &scheme.surfaceContainerLow, &scheme.surfaceContainer,
                              &scheme.surfaceContainerHigh, &scheme.surfaceContainerHighest}) {
    *role = lowered(*role, surfaceTone);
  }
  const brisel::Color black(0xFF000000);
  scheme.surface = black;
  scheme.surfaceDim = black;
  scheme.surfaceContainerLowest = black;
  return scheme;
}

void prepareColorScheme(container::ProviderContainer& container, Brightness brightness) {
  const ThemeChoice theme = themeChoice(container.read(themeSettingProvider));
  const ColorSchemeRequest request{.brightness = brightness};
  const ColorSchemeKey key{.seed = seedOf(request, theme, container.read(dynamicColorProvider)),
                           .brightness = brightness,
                           .style = theme.colorStyle,
                           .pureBlack = theme.pureBlack};
  if (colorSchemes().contains(key)) return;
  brisel::ColorScheme::prepareFromSeed(key.seed, kitStyle(key.style));
}

const container::NotifierProvider<DynamicColor> dynamicColorProvider("dynamicColorProvider");

const container::ProviderFamily<brisel::ColorScheme, ColorSchemeRequest> genColorSchemeProvider(
    "genColorSchemeProvider",
    [](Ref ref, const ColorSchemeRequest& request) {
      const auto theme = ref.watch(themeSettingProvider.select(themeChoice));
      const auto dynamic = ref.watch(dynamicColorProvider);
      return colorSchemes().get(ColorSchemeKey{.seed = seedOf(request, theme, dynamic),
                                               .brightness = request.brightness,
                                               .style = theme.colorStyle,
                                               .pureBlack = request.pureBlack.value_or(theme.pureBlack)});
    },
    Lifetime::autoDispose);

const container::Provider<WindowBlurRequest> windowBlurRequestProvider(
    "windowBlurRequestProvider",
    [](Ref ref) {
      const auto brightness = ref.watch(currentBrightnessProvider);
      const bool enabled = ref.watch(themeSettingProvider.select([](const auto& t) { return t.sidebarBlur; }));
      const auto scheme = ref.watch(genColorSchemeProvider(ColorSchemeRequest{.brightness = brightness}));
      return WindowBlurRequest{.brightness = brightness, .enabled = enabled, .tint = scheme.surfaceContainer};
    },
    Lifetime::autoDispose);

}  // namespace korvel::providers
