#pragma once

// The host end of the accent-colour channel: the application reads the system's accent
// colour (here the platform palette's highlight colour) to seed its colour theme. Nothing is
// cached and no change is reported by itself.

#include <cstdint>
#include <optional>

#include <QColor>
#include <qcoro/qcorotask.h>

namespace korvel::channels {
class Messenger;
}

namespace vornix {

struct DynamicColorPlugin {
  static constexpr const char* kChannel = "dynamic_color";

  // Serves "getAccentColor" on `messenger`; every other method, "getCorePalette" among them,
  // is not implemented.
  static void registerWith(korvel::channels::Messenger& messenger);
  // The colour as the channel carries it: alpha, red, green and blue in 8 bits each, from the
  // top; each component times 255, cut toward zero.
  static std::uint32_t argb(const QColor& colour);
  // The accent colour now; none when the palette has no valid one.
  static std::optional<QColor> accentColor();
};

// The application's reader of the channel: the accent colour as ARGB, none when the host has
// none. Fails as the channel fails.
QCoro::Task<std::optional<std::int64_t>> readAccentColor(korvel::channels::Messenger& messenger);

}  // namespace vornix
