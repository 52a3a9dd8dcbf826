#include "brisel_ui/colour/dynamic_scheme.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <future>
#include <optional>
#include <system_error>
#include <numbers>
#include <utility>

namespace brisel {

namespace {


std::uint64_t nextSchemeId() {
  static std::uint64_t counter = 0;
  return ++counter;
}

PalettePtr palette(double hue, double chroma) { return std::make_shared<const TonalPalette>(hue, chroma); }

// Higher is warmer; a grey gives -0.5.
double rawTemperature(Argb argb) {
  const Vec3 lab = labFromArgb(argb);
  const double hue = normalizeDegrees(std::atan2(lab[2], lab[1]) * 180.0 / std::numbers::pi);
  const double chroma = std::hypot(lab[1], lab[2]);
  return -0.5 + 0.02 * std::pow(chroma, 1.07) * std::cos(normalizeDegrees(hue - 50.0) * std::numbers::pi / 180.0);
}

Hct solveAnalogousTertiary(const Hct& source);

// The tertiary being prepared for this thread. The worker only runs the pure solver and hands
// its answer back through the future.
struct PreparedTertiary {
  Argb source = 0;
  std::future<Hct> result;
};

std::optional<PreparedTertiary>& preparedTertiary() {
  thread_local std::optional<PreparedTertiary> slot;
  return slot;
}

}  // namespace

DynamicScheme::DynamicScheme(const Hct& source, Variant variant, bool isDark, Palettes palettes)
    : _source(source),
      _variant(variant),
      _isDark(isDark),
      _palettes(std::move(palettes)),
      _errorPalette(palette(25.0, 84.0)),
      _id(nextSchemeId()) {}

DynamicScheme DynamicScheme::tonalSpot(const Hct& source, bool isDark) {
  const double h = source.hue();
  return DynamicScheme(source, Variant::tonalSpot, isDark,
                       {palette(h, 36.0), palette(h, 16.0), palette(normalizeDegrees(h + 60.0), 24.0), palette(h, 6.0),
                        palette(h, 8.0)});
}

DynamicScheme DynamicScheme::content(const Hct& source, bool isDark) {
  const double h = source.hue();
  const double c = source.chroma();
  return DynamicScheme(source, Variant::content, isDark,
                       {palette(h, c), palette(h, std::max(c - 32.0, c * 0.5)),
                        std::make_shared<const TonalPalette>(TonalPalette::fromHct(fixDisliked(analogousTertiary(source)))),
                        palette(h, c / 8.0), palette(h, c / 8.0 + 4.0)});
}

DynamicScheme DynamicScheme::fidelity(const Hct& source, bool isDark) {
  DynamicScheme scheme = content(source, isDark);
  return DynamicScheme(source, Variant::fidelity, isDark, scheme.palettes());
}

DynamicScheme DynamicScheme::monochrome(const Hct& source, bool isDark) {
  const double h = source.hue();
  return DynamicScheme(source, Variant::monochrome, isDark,
                       {palette(h, 0.0), palette(h, 0.0), palette(h, 0.0), palette(h, 0.0), palette(h, 0.0)});
}

void prepareAnalogousTertiary(const Hct& source) {
  auto& slot = preparedTertiary();
  if (slot && slot->source == source.argb()) return;
  try {
    slot = PreparedTertiary{source.argb(), std::async(std::launch::async, solveAnalogousTertiary, source)};
  } catch (const std::system_error&) {
    slot.reset();  // no thread to spare: the colour is solved when it is asked for
  }
}

Hct analogousTertiary(const Hct& source) {
  auto& slot = preparedTertiary();
  if (slot && slot->source == source.argb()) {
    std::future<Hct> result = std::move(slot->result);
    slot.reset();
    return result.get();
  }
  slot.reset();
  return solveAnalogousTertiary(source);
}

namespace {

Hct solveAnalogousTertiary(const Hct& source) {
  // Only the chosen hue needs its measured HCT; the others need just their colour, so the
  // circle is solved to ARGB and measured once at the end (Hct::from does exactly that).
  std::array<Argb, 361> colors{};
  std::array<double, 361> temperatures{};
  for (int hh = 0; hh <= 360; ++hh) {
    colors[std::size_t(hh)] = solveHctToArgb(hh, source.chroma(), source.tone());
    temperatures[std::size_t(hh)] = rawTemperature(colors[std::size_t(hh)]);
  }
  const auto [minIt, maxIt] = std::minmax_element(temperatures.begin(), temperatures.end());
  const double coldest = std::min(*minIt, rawTemperature(source.argb()));
  const double warmest = *maxIt;
  const double range = warmest - coldest;
  auto relative = [&](int i) { return range == 0 ? 0.5 : (temperatures[std::size_t(i)] - coldest) / range; };

  const int start = int(std::round(source.hue()));
  double total = 0;
  double prev = relative(start);
  for (int i = 0; i < 360; ++i) {
    const int k = (start + i) % 360;
    total += std::abs(relative(k) - prev);
    prev = relative(k);
  }

  prev = relative(start);
  double sum = 0;
  for (int j = 1; j <= 360; ++j) {
    const int k = (start + j) % 360;
    sum += std::abs(relative(k) - prev);
    if (sum >= total / 6.0) return Hct::fromInt(colors[std::size_t(k)]);
    prev = relative(k);
  }
  return Hct::fromInt(colors[std::size_t(start % 360)]);
}

}  // namespace

Hct fixDisliked(const Hct& hct) {
  const double hue = std::round(hct.hue());
  const bool yellowGreen = hue >= 90.0 && hue <= 111.0;
  if (yellowGreen && std::round(hct.chroma()) > 16.0 && std::round(hct.tone()) < 65.0)
    return Hct::from(hct.hue(), hct.chroma(), 70.0);
  return hct;
}

}  // namespace brisel
