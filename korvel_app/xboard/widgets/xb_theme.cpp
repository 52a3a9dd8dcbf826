#include "korvel_app/xboard/widgets/xb_theme.h"

#include "brisel_ui/theme/theme.h"

namespace korvel::xboard {

using brisel::Color;

const XbTokens XbTokens::dark{
    .background = Color(0xFF0A0C11),
    .surface = Color(0xFF13161D),
    .card = Color(0xFF13161D),
    .muted = Color(0xFF171A22),
    .textPrimary = Color(0xFFF1F3F8),
    .textSecondary = Color(0xFF9BA3B5),
    .border = Color(0xFF23262F),
    .divider = Color(0xFF1A1D25),
    .cardShadow = {{.color = Color(0x80000000), .offset = QPointF(0, 8), .blurRadius = 20, .spreadRadius = -10}},
    .raisedShadow = {{.color = Color(0x99000000), .offset = QPointF(0, 18), .blurRadius = 40, .spreadRadius = -14}},
    .warning = Color(0xFFE6B15E),
    .success = Color(0xFF5CC98A)};

const XbTokens XbTokens::light{
    .background = Color(0xFFEEEEEE),
    .surface = Color(0xFFF9F9F9),
    .card = Color(0xFFF9F9F9),
    .muted = Color(0xFFE2E2E2),
    .textPrimary = Color(0xFF11141B),
    .textSecondary = Color(0xFF565D6B),
    .border = Color(0xFFDEDEDE),
    .divider = Color(0xFFE8E8E8),
    .cardShadow = {{.color = Color(0x0A0F172A), .offset = QPointF(0, 6), .blurRadius = 16, .spreadRadius = -8}},
    .raisedShadow = {{.color = Color(0x290F172A), .offset = QPointF(0, 16), .blurRadius = 36, .spreadRadius = -14}},
    .warning = Color(0xFF8A6321),
    .success = Color(0xFF157A3A)};

const XbTokens& XbTokens::of(brisel::ScopeWatcher& watcher) {
  return brisel::Theme::colorSchemeOf(watcher).isDark() ? dark : light;
}

Color xbLightBrand(Color brand) {
  if (brand == kXbDefaultBrand) return Color(0xFFFF5A44);
  return Color::lerp(brand, Color(0xFFFFFFFF), 0.16);
}

}  // namespace korvel::xboard
