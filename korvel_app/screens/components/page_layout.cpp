#include "korvel_app/screens/components/page_layout.h"

#include <algorithm>

#include "brisel_ui/core/kit_scopes.h"
#include "brisel_ui/navigation/navigation_geometry.h"
#include "brisel_ui/overlays/sheet_scopes.h"

namespace korvel::screens {

namespace {

bool inBottomOrFormSheet(brisel::ScopeWatcher& watcher) {
  const std::optional<brisel::SheetType> type = brisel::SheetProvider::typeOf(watcher);
  return type == brisel::SheetType::bottomSheet || type == brisel::SheetType::formSheet;
}

std::optional<double> floatingBarOf(brisel::ScopeWatcher& watcher) {
  const double* value = brisel::FloatingBarScope::maybeOf(watcher);
  return value ? std::optional(*value) : std::nullopt;
}

}  // namespace

const brisel::Measure* measureIn(brisel::ScopeWatcher& watcher) {
  const brisel::MeasureScope* scope = watcher.dependOn<brisel::MeasureScope>();
  return scope ? scope->value().get() : nullptr;
}

double dampedTextScaleOf(brisel::ScopeWatcher& watcher) {
  return (brisel::MeasureScope::textScaleOf(watcher) - 1) * 0.5 + 1;
}

double scaleWithText(double value, double dampedTextScale) { return value * std::min(dampedTextScale, 1.0); }

double viewModeGapOf(models::ViewMode mode, double dampedTextScale) {
  double gap = 8;
  if (mode == models::ViewMode::laptop) gap = 12;
  if (mode == models::ViewMode::desktop) gap = 16;
  return scaleWithText(gap, dampedTextScale);
}

double headerExtentOf(brisel::ScopeWatcher& watcher, double mediaTopPadding) {
  return brisel::scaffoldHeaderExtent(floatingBarOf(watcher), inBottomOrFormSheet(watcher), mediaTopPadding);
}

double headerFadeReachOf(brisel::ScopeWatcher& watcher) {
  return brisel::scaffoldHeaderFadeReach(floatingBarOf(watcher), inBottomOrFormSheet(watcher));
}

double topInsetOf(brisel::ScopeWatcher& watcher, double mediaTopPadding) {
  const std::optional<double>* topInset = brisel::TopInsetScope::maybeOf(watcher);
  return brisel::scaffoldContentTop(topInset ? *topInset : std::nullopt, floatingBarOf(watcher),
                                    inBottomOrFormSheet(watcher), mediaTopPadding);
}

double bottomInsetOf(brisel::ScopeWatcher& watcher, double mediaBottomPadding) {
  return brisel::BottomInsetScope::of(watcher) + mediaBottomPadding;
}

}  // namespace korvel::screens
