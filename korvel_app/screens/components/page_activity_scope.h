#pragma once

// Whether a page of the home page is the one shown. Pages kept alive off screen are told they
// are inactive: they poll nothing and take no focus. Readers refresh only when the flag changes.

#include "brisel_ui/core/scope.h"

namespace korvel::screens {

class PageActivityScope final : public brisel::InheritedValue<PageActivityScope, bool> {
 public:
  using InheritedValue::InheritedValue;

  // The nearest scope's flag, followed; true outside any page.
  static bool isActiveOf(brisel::ScopeWatcher& watcher);
  // The same, not followed.
  static bool isActive(const QWidget* widget);
};

}  // namespace korvel::screens
