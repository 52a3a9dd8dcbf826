#pragma once

// The panel's design tokens: its screens do not follow the application's colour scheme but
// these two sets, light and dark, chosen by the brightness of the theme around them.

#include "brisel_ui/colour/color.h"
#include "brisel_ui/theme/box_shadow.h"

namespace brisel {
class ScopeWatcher;
}

namespace korvel::xboard {

struct XbTokens {
  // Page background, app bar, scaffold.
  brisel::Color background;
  // Sheets and dialogs, neutral badge fill.
  brisel::Color surface;
  brisel::Color card;
  // Muted fill: inputs, chips, icon boxes, inner boxes.
  brisel::Color muted;
  brisel::Color textPrimary;
  brisel::Color textSecondary;
  // Outlines of cards, inputs, options.
  brisel::Color border;
  brisel::Color divider;
  brisel::BoxShadows cardShadow;
  brisel::BoxShadows raisedShadow;
  brisel::Color warning;
  brisel::Color success;

  static const XbTokens dark;
  static const XbTokens light;

  // The set for the brightness of the nearest theme's colour scheme, followed.
  static const XbTokens& of(brisel::ScopeWatcher& watcher);
};

// Colours of the panel outside the token sets, the same in both brightnesses.
inline constexpr brisel::Color kXbAmber{0xFFE08A1E};
inline constexpr brisel::Color kXbRed{0xFFDC3B2C};
inline constexpr brisel::Color kXbGreen{0xFF16A34A};
inline constexpr brisel::Color kXbBlue{0xFF2563EB};

// The brand colour the panel ships with.
inline constexpr brisel::Color kXbDefaultBrand{0xFFD92E1A};

// The lighter end of the brand gradients: a tuned tone for the default brand, else the brand
// mixed 16 % towards white.
brisel::Color xbLightBrand(brisel::Color brand);

}  // namespace korvel::xboard
