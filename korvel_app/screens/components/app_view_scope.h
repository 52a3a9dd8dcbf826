#pragma once

// What the pages learn of the window: its view size, whether the layout is the mobile one, and
// the room the window's own controls take at the top left (the traffic-light buttons of newer
// macOS releases in the wide layout; none elsewhere).

#include <QSizeF>

#include "brisel_ui/core/scope.h"

namespace korvel::screens {

struct AppView {
  QSizeF viewSize;
  bool isMobile = false;
  QSizeF windowControlsClearance;
  friend bool operator==(const AppView&, const AppView&) = default;
};

// The clearance for a layout on a system of that macOS major version.
QSizeF windowControlsClearanceOf(std::int64_t systemMajorVersion, bool mobile);

class AppViewScope final : public brisel::InheritedValue<AppViewScope, AppView> {
 public:
  using InheritedValue::InheritedValue;
  // The nearest scope's value, followed; an empty wide view without one.
  static AppView of(brisel::ScopeWatcher& watcher);
  static bool isMobileOf(brisel::ScopeWatcher& watcher) { return of(watcher).isMobile; }
};

}  // namespace korvel::screens
