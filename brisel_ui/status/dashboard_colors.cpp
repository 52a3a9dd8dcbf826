#include "brisel_ui/status/dashboard_colors.h"

#include "brisel_ui/theme/theme.h"

namespace brisel {

KORVEL_RECORD_IMPL(DashboardColors)

namespace {

constexpr double kPrimaryTintOpacity = 0.45;

}  // namespace

DashboardColors DashboardColors::fromScheme(const ColorScheme& scheme) {
  const Color card = scheme.surfaceForLevel(SurfaceLevel::card);
  return {
      .page = scheme.surfaceForLevel(SurfaceLevel::page),
      .card = card,
      .block = scheme.surfaceForLevel(SurfaceLevel::block),
      .inset = scheme.surfaceForLevel(SurfaceLevel::inset),
      .primaryTint = Color::alphaBlend(scheme.primary.withOpacity(kPrimaryTintOpacity), card),
      .successContainer = scheme.successContainer(),
      .onSuccessContainer = scheme.onSuccessContainer(),
      .warning = scheme.warning(),
      .warningContainer = scheme.warningContainer(),
      .onWarningContainer = scheme.onWarningContainer(),
  };
}

DashboardColors DashboardColors::of(ScopeWatcher& watcher) { return fromScheme(Theme::colorSchemeOf(watcher)); }

}  // namespace brisel
