#pragma once

#include "brisel_ui/theme/theme_data.h"
#include "brisel_ui/core/scope.h"

namespace brisel {

// The kit theme of a subtree. Theme data compares by identity: readers refresh whenever the
// scope is given another object, even an equal one, so whoever sets it keeps the object
// while its inputs are unchanged.
class Theme final : public InheritedValue<Theme, ThemeDataPtr> {
 public:
  using InheritedValue::InheritedValue;

  // The nearest theme, followed; the process-wide fallback theme without one.
  static const ThemeData& of(ScopeWatcher& watcher);
  static ThemeDataPtr dataOf(ScopeWatcher& watcher);
  static const ColorScheme& colorSchemeOf(ScopeWatcher& watcher) { return of(watcher).colorScheme(); }
  // The colour of icons that set none, under the nearest theme.
  static Color iconColorOf(ScopeWatcher& watcher) { return defaultIconColor(colorSchemeOf(watcher)); }
};

}  // namespace brisel
